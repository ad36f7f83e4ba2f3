// Find, Find Next, Replace, Go to Line and Select All in the main window, with real keys.

#include "uShellTestUtil.h"

#include "workbench/core/uEditBuffer.h"
#include "workbench/shell/uEditorWidget.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uWorkbench.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace shelltest;
using workbench::DisplayToBuffer;
using workbench::TEditorWidget;

// Mixed case and words that hold the one looked for.
const char* const Source = "unit Counting;\r\n"               // 1
                           "interface\r\n"                    // 2
                           "var Count, Counter: Integer;\r\n" // 3
                           "implementation\r\n"               // 4
                           "begin\r\n"                        // 5
                           "  count := COUNT + Counter;\r\n"  // 6
                           "end.\r\n";                        // 7

// Each test starts from the same state: Source written to a temporary directory, opened through
// the workbench core, its editor shown and focused, and the cursor at 1:1. The positions the tests
// expect are counted from there.
class EditorSearchTest : public ::testing::Test {
protected:
    EditorSearchTest() : FBench(Plain()), FWindow(*FBench.Window()) {}
    void SetUp() override
    {
        FWindow.show();
        FWindow.activateWindow();
        // Shortcuts need an active window. A fatal failure in SetUp also keeps the test body from
        // running with FPage still null.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
        auto module = FBench.Core().OpenFile(FDir.Write("Counting.pas", Source));
        ASSERT_TRUE(module);
        FPage = FWindow.EditorPage(module->GetModuleFileEditor(0).Get());
        ASSERT_NE(FPage, nullptr);
        FWindow.ShowEditor(FPage->Editor());
        FPage->setFocus();
        FPage->GoTo(1, 1);
    }
    // Presses `key` in the editor; `answer` fills in the dialog it opens, and closes it.
    void Press(int key, Qt::KeyboardModifiers modifiers,
               std::function<void(QWidget* dialog)> answer = {})
    {
        // A dialog closed leaves no window active on a screen without a window manager: the
        // keys would reach no shortcut.
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
        // Starts true when no answer is given, so a key that opens no dialog passes the check at
        // the end.
        bool answered = !answer;
        // The timer has to be armed before the key, because a modal dialog holds keyClick until it
        // closes and the answer runs inside the dialog's own event loop. It must also come after
        // the wait above, which processes events and would fire it before any dialog exists.
        if (answer)
            QTimer::singleShot(0, [&] {
                QWidget* dialog = QApplication::activeModalWidget();
                // A fatal assertion leaves just this lambda. `answered` then stays false and the
                // check after the key fails as well.
                ASSERT_NE(dialog, nullptr);
                answer(dialog);
                answered = true;
            });
        QTest::keyClick(FPage, Qt::Key(key), modifiers);
        EXPECT_TRUE(answered);
    }
    // The selection as "line:column+length" (1-based line and column).
    std::string Selection() const
    {
        // The range is in buffer offsets, so a line end inside it counts as two characters, CR and
        // LF. With nothing selected the length is 0 and the position is the cursor's, as in
        // "3:14+0".
        const auto [start, end] = FPage->SelectedRange();
        const ota::TOTACharPos pos = FPage->Buffer()->OffsetToCharPos(start);
        return std::to_string(pos.Line) + ":" + std::to_string(pos.CharIndex + 1) + "+" +
               std::to_string(end - start);
    }
    static void Fill(QWidget* dialog, const char* field, const QString& text)
    {
        // A missing field fails the test but returns from this helper alone; the calling answer
        // carries on and can still close the dialog.
        auto* edit = dialog->findChild<QLineEdit*>(field);
        ASSERT_NE(edit, nullptr) << field;
        edit->setText(text);
    }
    static void Click(QWidget* dialog, const char* button)
    {
        auto* b = dialog->findChild<QAbstractButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        // click() runs the button's handler before it returns, so a caller can check the selection
        // or a label on the next line while the dialog is still open.
        b->click();
    }

    TTempDir FDir;
    TRecordedBoxes FBoxes;
    workbench::TWorkbench FBench;
    // Bound to the window FBench owns, so FBench must stay declared above it.
    workbench::TMainWindow& FWindow;
    TEditorWidget* FPage = nullptr;
};

TEST_F(EditorSearchTest, FindAndFindNextFollowCaseWholeWordsAndDirection)
{
    // In the first row the dialog finds "Count" in "Counting" at 1:6, two F3 go to 3:5 and to the
    // start of "Counter" at 3:12, and Shift+F3 steps back to 3:5. In the backward row F3 keeps
    // going up, 6:12, 6:3, 3:5, and Shift+F3 turns down to 6:3.
    struct TRow {
        const char* name;
        bool matchCase, wholeWords, backward;
        // Where Ctrl+F's search, then each F3, then Shift+F3 selects.
        std::vector<std::string> stops;
    } const rows[] = {
        {"any case, any place", false, false, false, {"1:6+5", "3:5+5", "3:12+5", "3:5+5"}},
        {"case kept", true, false, false, {"6:3+5", "6:3+5"}},
        {"whole words", false, true, false, {"3:5+5", "6:3+5", "6:12+5", "6:3+5"}},
        {"case and whole words", true, true, false, {"6:3+5", "6:3+5"}},
        {"backward from the top wraps to the end",
         false,
         true,
         true,
         {"6:12+5", "6:3+5", "3:5+5", "6:3+5"}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row leaves its last match selected, and a search starts from the cursor.
        FPage->GoTo(1, 1);
        Press(Qt::Key_F, Qt::ControlModifier, [&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle().toStdString(), "Find Text");
            Fill(dialog, "edFind", "count");
            dialog->findChild<QCheckBox*>("cbCaseSensitive")->setChecked(row.matchCase);
            dialog->findChild<QCheckBox*>("cbWholeWords")->setChecked(row.wholeWords);
            dialog->findChild<QRadioButton*>(row.backward ? "rbBackward" : "rbForward")
                ->setChecked(true);
            Click(dialog, "btnOK");
        });
        EXPECT_EQ(Selection(), row.stops[0]);
        // Skips the first stop, made by the dialog, and the last, kept for Shift+F3. A row with
        // two stops presses no plain F3; its single match at 6:3 is found again by wrapping round.
        for (size_t i = 1; i + 1 < row.stops.size(); ++i) {
            Press(Qt::Key_F3, Qt::NoModifier);
            EXPECT_EQ(Selection(), row.stops[i]) << "F3 number " << i;
        }
        Press(Qt::Key_F3, Qt::ShiftModifier);
        EXPECT_EQ(Selection(), row.stops.back()) << "Shift+F3";
    }
    // Wrapping past either end of the text asks and reports nothing.
    EXPECT_TRUE(FBoxes.Asked.empty());
}

TEST_F(EditorSearchTest, FindOffersTheWordAtTheCursorAndSaysWhatItDidNotFind)
{
    FPage->GoTo(3, 14); // inside "Counter"
    Press(Qt::Key_F, Qt::ControlModifier, [&](QWidget* dialog) {
        EXPECT_EQ(dialog->findChild<QLineEdit*>("edFind")->text().toStdString(), "Counter");
        Fill(dialog, "edFind", "Counted");
        Click(dialog, "btnOK");
    });
    // Fatal, because the next lines index the first recorded box.
    ASSERT_EQ(FBoxes.Asked.size(), 1u);
    EXPECT_EQ(FBoxes.Asked[0].Text, "Search string 'Counted' not found");
    EXPECT_EQ(FBoxes.Asked[0].Caption, "Find Text");
    EXPECT_EQ(Selection(), "3:14+0") << "the cursor stays where it was";
}

TEST_F(EditorSearchTest, ReplaceStepsThroughMatchesAndReplaceAllIsOneUndoStep)
{
    Press(Qt::Key_R, Qt::ControlModifier, [&](QWidget* dialog) {
        Fill(dialog, "edFind", "count");
        Fill(dialog, "edReplace", "Total");
        dialog->findChild<QCheckBox*>("cbWholeWords")->setChecked(true);
        Click(dialog, "btnOK"); // Find Next: shows the first, changes nothing
        EXPECT_EQ(Selection(), "3:5+5");
        // "Count" and "Total" are both five letters, so the columns of later matches do not shift.
        Click(dialog, "btnReplace"); // replaces it, shows the next
        EXPECT_EQ(Selection(), "6:3+5");
        Click(dialog, "btnOK"); // passes over one
        EXPECT_EQ(Selection(), "6:12+5");
        Click(dialog, "btnReplace");
        EXPECT_EQ(Selection(), "6:3+5") << "wrapped round to the one passed over";
        Click(dialog, "btnCancel");
    });
    const std::string once = "var Total, Counter: Integer;\r\n";
    const std::string twice = "  count := Total + Counter;\r\n";
    EXPECT_NE(FPage->Buffer()->Text().find(once), std::string::npos);
    EXPECT_NE(FPage->Buffer()->Text().find(twice), std::string::npos);
    // The widget's text has bare LF line ends, which DisplayToBuffer turns into the buffer's CR LF
    // before comparing.
    EXPECT_EQ(DisplayToBuffer(FPage->toPlainText()), FPage->Buffer()->Text())
        << "the editor shows the buffer";

    Press(Qt::Key_R, Qt::ControlModifier, [&](QWidget* dialog) {
        // Upper case on purpose: with case not asked for, it still matches "Counter" at 3:12 and
        // 6:20.
        Fill(dialog, "edFind", "COUNTER");
        Fill(dialog, "edReplace", "Limit");
        dialog->findChild<QCheckBox*>("cbWholeWords")->setChecked(false);
        Click(dialog, "btnReplaceAll");
        EXPECT_EQ(dialog->findChild<QLabel*>("lblStatus")->text().toStdString(),
                  "2 occurrences replaced");
        Click(dialog, "btnCancel");
    });
    const std::string all = "unit Counting;\r\ninterface\r\nvar Total, Limit: Integer;\r\n"
                            "implementation\r\nbegin\r\n  count := Total + Limit;\r\nend.\r\n";
    EXPECT_EQ(FPage->Buffer()->Text(), all);
    EXPECT_EQ(DisplayToBuffer(FPage->toPlainText()), all);
    QTest::keyClick(FPage, Qt::Key_Z, Qt::ControlModifier);
    // Both lines are checked, since undoing one replacement at a time would bring back just one of
    // them. "Total" stays, as the earlier replacements are separate steps.
    EXPECT_NE(FPage->Buffer()->Text().find("var Total, Counter: Integer;"), std::string::npos)
        << "one undo takes back the whole Replace All";
    EXPECT_NE(FPage->Buffer()->Text().find("Total + Counter"), std::string::npos);
}

TEST_F(EditorSearchTest, GoToLineAndSelectAll)
{
    Press(Qt::Key_G, Qt::ControlModifier, [&](QWidget* dialog) {
        auto* line = dialog->findChild<QSpinBox*>("seLine");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->maximum(), 8) << "the lines of the unit, the empty last one included";
        line->setValue(6);
        Click(dialog, "btnOK");
    });
    EXPECT_EQ(FPage->CursorPos().Line, 6);
    EXPECT_EQ(FPage->CursorPos().Col, 1);

    // Cancel must leave the cursor on the line reached above.
    Press(Qt::Key_G, Qt::ControlModifier, [&](QWidget* dialog) { Click(dialog, "btnCancel"); });
    EXPECT_EQ(FPage->CursorPos().Line, 6);

    Press(Qt::Key_A, Qt::ControlModifier);
    const auto [start, end] = FPage->SelectedRange();
    EXPECT_EQ(start, 0);
    // The end is the buffer's length, with both characters of each line end counted; an offset
    // into the displayed text would fall 7 short.
    EXPECT_EQ(end, FPage->Buffer()->Length());
}

} // namespace

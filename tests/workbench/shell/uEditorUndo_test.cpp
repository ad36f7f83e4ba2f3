// The editor's undo as the user meets it: typing grouped as Qt groups it, the context menu's Undo
// and Redo, and an add-in's writer kept one step among typed ones.
#include "uShellTestUtil.h"

#include "workbench/core/uEditBuffer.h"
#include "workbench/shell/uEditorWidget.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uWorkbench.h"

#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace shelltest;
using workbench::TEditorWidget;

class EditorUndoTest : public ::testing::Test {
protected:
    EditorUndoTest() : FBench(Plain()), FWindow(*FBench.Window()) {}
    void SetUp() override
    {
        FWindow.show();
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    }
    static workbench::TWorkbenchOptions Plain()
    {
        workbench::TWorkbenchOptions options;
        options.LoadExpertsFromSettings = false;
        options.InstallQtSeams = false;
        return options;
    }
    TEditorWidget* OpenEmpty()
    {
        auto module = FBench.Core().OpenFile(FDir.Write("Unit1.pas", ""));
        if (!module)
            return nullptr;
        TEditorWidget* page = FWindow.EditorPage(module->GetModuleFileEditor(0).Get());
        FWindow.ShowEditor(page->Editor());
        page->setFocus();
        return page;
    }
    // The text, then the text after each Ctrl+Z until nothing changes: "a b|a|".
    static std::string UndoTrail(QPlainTextEdit* edit)
    {
        std::string trail = edit->toPlainText().toStdString();
        for (int i = 0; i < 20; ++i) {
            const QString before = edit->toPlainText();
            QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
            if (edit->toPlainText() == before)
                break;
            trail += "|" + edit->toPlainText().toStdString();
        }
        return trail;
    }
    // Opens the editor's context menu with a right click on its window and hands it to `use`
    // while it is open.
    void WithContextMenu(TEditorWidget* page, const std::function<void(QMenu*)>& use)
    {
        bool used = false;
        QTimer timer; // dies with the call, so a menu that never opened leaves nothing behind
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr) << "no context menu is open";
            used = true;
            use(menu);
            if (menu->isVisible())
                menu->close();
        });
        timer.start(0);
        QTest::mouseClick(FWindow.windowHandle(), Qt::RightButton, {},
                          page->viewport()->mapTo(&FWindow, QPoint(20, 10)));
        EXPECT_TRUE(used) << "the right click opened no menu";
    }
    // The menu's Undo and Redo as "Undo+ Redo-" (+ enabled, - greyed).
    static std::string UndoItems(QMenu* menu)
    {
        QString out;
        for (QAction* action : menu->actions()) {
            const QString caption = action->text().section('\t', 0, 0).remove('&');
            if (caption == "Undo" || caption == "Redo")
                out += (out.isEmpty() ? "" : " ") + caption + (action->isEnabled() ? "+" : "-");
        }
        return out.toStdString();
    }
    static void Click(QMenu* menu, const char* caption)
    {
        for (QAction* action : menu->actions())
            if (action->text().section('\t', 0, 0).remove('&') == caption) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        ADD_FAILURE() << "no item " << caption;
    }

    TTempDir FDir;
    TRecordedBoxes FBoxes;
    workbench::TWorkbench FBench;
    workbench::TMainWindow& FWindow;
};

TEST_F(EditorUndoTest, TypingIsUndoneInTheStepsOfAPlainTextEdit)
{
    struct {
        const char* name;
        std::function<void(QWidget*)> keys;
        const char* trail;
    } rows[] = {
        {"a typed run, space included", [](QWidget* w) { QTest::keyClicks(w, "hello world"); },
         "hello world|"},
        {"a run resumed after moving away and back",
         [](QWidget* w) {
             QTest::keyClicks(w, "ab");
             QTest::keyClick(w, Qt::Key_Left);
             QTest::keyClick(w, Qt::Key_Right);
             QTest::keyClicks(w, "cd");
         },
         "abcd|"},
        {"typing elsewhere begins a step",
         [](QWidget* w) {
             QTest::keyClicks(w, "ab");
             QTest::keyClick(w, Qt::Key_Left);
             QTest::keyClicks(w, "cd");
         },
         "acdb|ab|"},
        {"a line end is a step of its own",
         [](QWidget* w) {
             QTest::keyClicks(w, "x := 1;");
             QTest::keyClick(w, Qt::Key_Return);
             QTest::keyClicks(w, "end");
         },
         "x := 1;\nend|x := 1;\n|x := 1;|"},
        {"a run of backspaces",
         [](QWidget* w) {
             QTest::keyClicks(w, "abcd");
             QTest::keyClick(w, Qt::Key_Backspace);
             QTest::keyClick(w, Qt::Key_Backspace);
             QTest::keyClicks(w, "x");
         },
         "abx|ab|abcd|"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QPlainTextEdit plain;
        plain.show();
        plain.setFocus();
        row.keys(&plain);
        const std::string expected = UndoTrail(&plain);

        TEditorWidget* page = OpenEmpty();
        ASSERT_NE(page, nullptr);
        row.keys(page);
        EXPECT_EQ(UndoTrail(page), expected);
        EXPECT_EQ(expected, row.trail) << "Qt's own grouping";
        EXPECT_EQ(page->Buffer()->Text(), "");
        EXPECT_FALSE(page->Buffer()->Modified());
        FBench.Core().CloseAll();
    }
}

TEST_F(EditorUndoTest, TheContextMenuOffersTheBuffersUndoAndRedo)
{
    TEditorWidget* page = OpenEmpty();
    ASSERT_NE(page, nullptr);
    WithContextMenu(page, [](QMenu* menu) { EXPECT_EQ(UndoItems(menu), "Undo- Redo-"); });
    QTest::keyClicks(page, "hello world");
    WithContextMenu(page, [](QMenu* menu) {
        EXPECT_EQ(UndoItems(menu), "Undo+ Redo-");
        Click(menu, "Undo");
    });
    EXPECT_EQ(page->Buffer()->Text(), "");
    EXPECT_EQ(page->toPlainText().toStdString(), "");
    WithContextMenu(page, [](QMenu* menu) {
        EXPECT_EQ(UndoItems(menu), "Undo- Redo+");
        Click(menu, "Redo");
    });
    EXPECT_EQ(page->Buffer()->Text(), "hello world");
    EXPECT_EQ(page->toPlainText().toStdString(), "hello world");
}

TEST_F(EditorUndoTest, AWritersChangeStaysOneStepBetweenTypedRuns)
{
    TEditorWidget* page = OpenEmpty();
    ASSERT_NE(page, nullptr);
    QTest::keyClicks(page, "begin");
    {
        auto writer = ota::As<ota::IOTASourceEditor>(page->Editor())->CreateUndoableWriter();
        writer->CopyTo(5);
        writer->Insert(" x");
        writer->Insert(" := 1;");
    }
    QTest::keyClicks(page, " end");
    EXPECT_EQ(UndoTrail(page), "begin x := 1; end|begin x := 1;|begin|");
}

} // namespace

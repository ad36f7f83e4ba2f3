// The editor as the user types in it: what each change puts into the buffer, typing undone in
// the steps Qt groups it in, the context menu's Undo and Redo, and an add-in's writer kept one
// step among typed ones.
#include "uShellTestUtil.h"

#include "workbench/core/uEditBuffer.h"
#include "workbench/shell/uEditorWidget.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uPasHighlighter.h"
#include "workbench/shell/uWorkbench.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QRegion>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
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
        std::fprintf(stderr, "row %s\n", row.name);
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

namespace {

TEST_F(EditorUndoTest, WhatIsTypedAnywhereIsWhatTheBufferHolds)
{
    // The same keys go to the editor and to a plain QPlainTextEdit holding the same text: after
    // each, the buffer must hold what the plain editor shows, and the editor show the buffer's
    // lines, whatever the change (in a line, across lines, line breaks, a paste, a character
    // the 8-bit buffer cannot hold).
    using TKeys = std::function<void(QPlainTextEdit*)>;
    // Keys without text (arrows, Home, End) given as a text editor receives them.
    const auto click = [](QPlainTextEdit* edit, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::sendKeyEvent(QTest::Click, edit, key, QString(), mods);
    };
    const auto keys = [click](std::vector<Qt::Key> list, Qt::KeyboardModifiers mods = {}) {
        return TKeys([click, list, mods](QPlainTextEdit* edit) {
            for (Qt::Key key : list)
                click(edit, key, mods);
        });
    };
    const struct {
        const char* name;
        TKeys press;
    } rows[] = {
        {"letters at a line's end",
         [click](QPlainTextEdit* e) {
             click(e, Qt::Key_Down);
             click(e, Qt::Key_End);
             QTest::keyClicks(e, "abc");
         }},
        {"Return splits the line", keys({Qt::Key_Left, Qt::Key_Return})},
        {"Backspace at a line's start joins", keys({Qt::Key_Home, Qt::Key_Backspace})},
        {"a selection over lines deleted",
         [click](QPlainTextEdit* e) {
             click(e, Qt::Key_Home, Qt::ControlModifier);
             click(e, Qt::Key_Down, Qt::ShiftModifier);
             click(e, Qt::Key_Down, Qt::ShiftModifier);
             click(e, Qt::Key_Right, Qt::ShiftModifier);
             QTest::keyClick(e, Qt::Key_Delete);
         }},
        {"lines pasted", [](QPlainTextEdit* e) { e->insertPlainText("x := 1;\ny := 2;\n"); }},
        {"Shift+Return", keys({Qt::Key_Return}, Qt::ShiftModifier)},
        {"a character beyond Latin-1",
         [click](QPlainTextEdit* e) { e->insertPlainText(QString::fromUtf8("\xE2\x82\xAC")); }},
        {"typing at the very end",
         [click](QPlainTextEdit* e) {
             click(e, Qt::Key_End, Qt::ControlModifier);
             QTest::keyClicks(e, "z");
             QTest::keyClick(e, Qt::Key_Return);
         }},
    };
    const std::string unit = "unit Unit1;\n\ninterface\n\nimplementation\n\nend.\n";
    auto module = FBench.Core().OpenFile(FDir.Write("Unit1.pas", unit));
    ASSERT_TRUE(module);
    TEditorWidget* page = FWindow.EditorPage(module->GetModuleFileEditor(0).Get());
    FWindow.ShowEditor(page->Editor());
    QPlainTextEdit plain;
    plain.setPlainText(QString::fromStdString(unit));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.press(page);
        row.press(&plain);
        // The plain editor keeps what the 8-bit buffer turns into '?'.
        const std::string expected =
            workbench::DisplayToBuffer(plain.toPlainText().replace(QChar(0x20AC), '?'));
        EXPECT_EQ(page->Buffer()->Text(), expected);
        EXPECT_EQ(workbench::DisplayToBuffer(page->toPlainText()), expected);
        EXPECT_EQ(page->document()->blockCount(), page->Buffer()->LineCount());
    }
}

} // namespace

namespace {

// What the editor draws a line with: "b" when a bold (reserved word) range is in it, "c" when an
// italic (comment) range covers its start, "-" when it has no colours at all.
std::string Colours(const QTextBlock& block)
{
    std::string out;
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (range.format.fontWeight() == QFont::Bold && out.find('b') == std::string::npos)
            out += 'b';
        if (range.format.fontItalic() && range.start == 0 && out.find('c') == std::string::npos)
            out += 'c';
    }
    return out.empty() ? "-" : out;
}

TEST_F(EditorUndoTest, ColoursFollowWhatIsShownAndTyped)
{
    // A long unit: the lines in view are coloured, the far end only once it is shown; a comment
    // opened by a keystroke colours the lines after it, and taking it back uncolours them.
    std::string unit = "unit Long;\n";
    for (int i = 0; i < 3000; ++i)
        unit += "  Sum := Count;\n";
    unit += "end.\n";
    auto module = FBench.Core().OpenFile(FDir.Write("Long.pas", unit));
    ASSERT_TRUE(module);
    TEditorWidget* page = FWindow.EditorPage(module->GetModuleFileEditor(0).Get());
    FWindow.ShowEditor(page->Editor());
    QApplication::processEvents();
    QTextDocument& document = *page->document();
    const QTextBlock last = document.findBlockByNumber(3001);
    ASSERT_EQ(last.text().toStdString(), "end.");
    EXPECT_EQ(Colours(document.firstBlock()), "b");
    EXPECT_EQ(Colours(last), "-") << "a line far out of view is coloured when shown";

    page->GoTo(3002, 1);
    QApplication::processEvents();
    EXPECT_EQ(Colours(last), "b");

    page->GoTo(3, 1);
    QApplication::processEvents();
    QTest::keyClick(page, Qt::Key_BraceLeft);
    QApplication::processEvents();
    EXPECT_EQ(Colours(document.findBlockByNumber(2)), "c");
    EXPECT_EQ(Colours(document.findBlockByNumber(5)), "c") << "the open comment carries on";
    QTest::keyClick(page, Qt::Key_Backspace);
    QApplication::processEvents();
    EXPECT_EQ(Colours(document.findBlockByNumber(5)), "-");
    EXPECT_EQ(Colours(document.firstBlock()), "b");
}

TEST_F(EditorUndoTest, AFarJumpColoursTheViewAtOnceAndTheLinesBetweenLater)
{
    // A comment opened at line 201 and closed at line 6202: the state carried into a view far
    // down depends on lines that were never shown.
    std::string unit = "unit Far;\n";
    for (int i = 0; i < 199; ++i)
        unit += "  begin Sum := Count; end;\n";
    unit += "{ opened far up\n";
    for (int i = 0; i < 6000; ++i)
        unit += "  begin Sum := Count; end;\n";
    unit += "}\n";
    for (int i = 0; i < 6000; ++i)
        unit += "  begin Sum := Count; end;\n";
    unit += "end.\n";
    auto module = FBench.Core().OpenFile(FDir.Write("Far.pas", unit));
    ASSERT_TRUE(module);
    TEditorWidget* page = FWindow.EditorPage(module->GetModuleFileEditor(0).Get());
    FWindow.ShowEditor(page->Editor());
    page->setFocus();
    QApplication::processEvents();
    QTextDocument& document = *page->document();
    const QTextBlock last = document.findBlockByNumber(12202);
    const QTextBlock inComment = document.findBlockByNumber(4000);
    const QTextBlock between = document.findBlockByNumber(9000);
    ASSERT_EQ(last.text().toStdString(), "end.");

    page->GoTo(4001, 1);
    QApplication::processEvents();
    EXPECT_EQ(Colours(inComment), "c") << "inside the comment opened 3,800 lines up";
    QTest::keyClick(page, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(Colours(last), "b") << "after the comment closed";
    EXPECT_EQ(Colours(between), "-") << "the key did not wait for the lines between";

    // Typed in the view: the change colours on from there at once.
    page->GoTo(12202, 1);
    QTest::keyClick(page, Qt::Key_BraceLeft);
    QApplication::processEvents();
    EXPECT_EQ(Colours(last), "c");
    QTest::keyClick(page, Qt::Key_Backspace);
    QApplication::processEvents();
    EXPECT_EQ(Colours(last), "b");

    // The background reaches the view; then every line has the colours that colouring the
    // lines one after the other from the top gives.
    const auto firstUncoloured = [&] {
        QTextBlock block = document.firstBlock();
        while (block.isValid() && (Colours(block) != "-" || block.text().isEmpty()))
            block = block.next();
        return block.blockNumber();
    };
    for (int turn = 0; turn < 100000 && firstUncoloured() != -1; ++turn)
        QApplication::processEvents();
    EXPECT_EQ(firstUncoloured(), -1);
    EXPECT_EQ(Colours(between), "b");
    // Coloured in the background, never shown: not laid out (a layout of every line of a large
    // unit would take the time and memory that colouring in the background is meant to spare).
    EXPECT_EQ(between.layout()->lineCount(), 0);
    const workbench::TPasHighlighter reference(nullptr);
    int state = -1;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        QList<QTextLayout::FormatRange> expected;
        state = reference.ColourLine(block.text(), state, expected);
        ASSERT_TRUE(block.layout()->formats() == expected)
            << "line " << block.blockNumber() + 1 << ": " << block.text().toStdString();
    }
}

TEST_F(EditorUndoTest, OnlyTheLinesAroundTheTypedOneKeepTheirShapes)
{
    // The lines keeping their shaped text follow the typing: the line typed in and those beside
    // it, and no line typed in before.
    std::string unit;
    for (int i = 0; i < 60; ++i)
        unit += "  if Sum > 0 then Exit;\n";
    auto module = FBench.Core().OpenFile(FDir.Write("Lines.pas", unit));
    ASSERT_TRUE(module);
    TEditorWidget* page = FWindow.EditorPage(module->GetModuleFileEditor(0).Get());
    FWindow.ShowEditor(page->Editor());
    QApplication::processEvents();
    QTextDocument& document = *page->document();
    const auto keeping = [&] {
        std::string lines;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            if (block.layout()->cacheEnabled())
                lines += std::to_string(block.blockNumber() + 1) + " ";
        return lines;
    };
    const struct {
        int line;
        const char* kept; // 1-based line numbers
    } rows[] = {{5, "4 5 6 "}, {30, "29 30 31 "}, {31, "30 31 32 "}, {1, "1 2 "}, {5, "4 5 6 "}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        page->GoTo(row.line, 3);
        QTest::keyClick(page, Qt::Key_X);
        QApplication::processEvents();
        EXPECT_EQ(keeping(), row.kept);
        EXPECT_EQ(Colours(document.findBlockByNumber(row.line - 1)), "b");
        QTest::keyClick(page, Qt::Key_Backspace);
    }
}

// Records what a widget repaints: the union of the regions of its paint events.
class TRepaints : public QObject {
public:
    explicit TRepaints(QWidget* widget) : FWidget(widget) { widget->installEventFilter(this); }
    ~TRepaints() override { FWidget->removeEventFilter(this); }
    QRegion Painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            Painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QWidget* FWidget;
};

// The first pixel that differs between the two images and lies outside `painted`, as "x,y";
// empty when every changed pixel was repainted.
std::string StalePixel(const QImage& before, const QImage& after, const QRegion& painted)
{
    if (before.size() != after.size())
        return painted.boundingRect().contains(after.rect()) ? "" : "the view changed size";
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y) && !painted.contains(QPoint(x, y)))
                return std::to_string(x) + "," + std::to_string(y);
    return {};
}

void ProcessPending()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// A unit whose widest line ends in a comment, with shorter lines around it.
std::string UnitWithWidestLine()
{
    std::string unit = "unit Wide;\n\ninterface\n\nimplementation\n\nprocedure Run;\nbegin\n";
    for (int i = 0; i < 8; ++i)
        unit += "  Sum := Sum + " + std::to_string(i) + ";\n";
    unit += "  WriteLn('Total ', Sum); // the widest line of them all\n";
    for (int i = 0; i < 8; ++i)
        unit += "  Sum := Sum - " + std::to_string(i) + ";\n";
    return unit + "end;\n\nend.\n";
}

TEST_F(EditorUndoTest, EveryPixelAKeyChangesIsRepaintedInItsColours)
{
    // Keys on the widest line (its width changes with each), on a short line, and one that opens
    // a comment over the lines after it: no pixel that a key changes keeps what it showed before,
    // and each line ends coloured as in the same text opened afresh.
    auto module = FBench.Core().OpenFile(FDir.Write("Wide.pas", UnitWithWidestLine()));
    ASSERT_TRUE(module);
    TEditorWidget* page = FWindow.EditorPage(module->GetModuleFileEditor(0).Get());
    FWindow.ShowEditor(page->Editor());
    page->setFocus();
    ProcessPending();
    const struct {
        int line, column; // 1-based; 0 = the line's end
        Qt::Key key;
    } rows[] = {{17, 0, Qt::Key_A},         {17, 0, Qt::Key_Backspace}, {17, 0, Qt::Key_Backspace},
                {17, 0, Qt::Key_Space},     {10, 0, Qt::Key_B},         {12, 3, Qt::Key_BraceLeft},
                {12, 4, Qt::Key_Backspace}, {18, 1, Qt::Key_Delete},    {17, 3, Qt::Key_Slash}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.line) + ":" + std::to_string(row.column));
        const QTextBlock block = page->document()->findBlockByNumber(row.line - 1);
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + (row.column ? row.column - 1 : block.length() - 1));
        page->setTextCursor(cursor);
        ProcessPending();
        const QImage before = page->viewport()->grab().toImage();
        QRegion painted;
        {
            TRepaints repaints(page->viewport());
            QTest::keyClick(page, row.key);
            ProcessPending();
            painted = repaints.Painted; // not the grab's own painting below
        }
        EXPECT_EQ(StalePixel(before, page->viewport()->grab().toImage(), painted), "");
    }
    auto fresh = FBench.Core().OpenFile(FDir.Write("Fresh.pas", page->Buffer()->Text()));
    ASSERT_TRUE(fresh);
    TEditorWidget* again = FWindow.EditorPage(fresh->GetModuleFileEditor(0).Get());
    FWindow.ShowEditor(again->Editor());
    ProcessPending();
    for (QTextBlock typed = page->document()->firstBlock(), shown = again->document()->firstBlock();
         typed.isValid() && shown.isValid(); typed = typed.next(), shown = shown.next())
        EXPECT_TRUE(typed.layout()->formats() == shown.layout()->formats())
            << "line " << typed.blockNumber() + 1 << ": " << typed.text().toStdString();
}

TEST_F(EditorUndoTest, TheHorizontalScrollRangeFollowsTheWidestLine)
{
    // Typing the widest line out past the view's edge and back: at each step the scroll range
    // is the one of the same text opened afresh.
    auto module = FBench.Core().OpenFile(FDir.Write("Wide.pas", UnitWithWidestLine()));
    ASSERT_TRUE(module);
    TEditorWidget* page = FWindow.EditorPage(module->GetModuleFileEditor(0).Get());
    FWindow.ShowEditor(page->Editor());
    page->setFocus();
    page->GoTo(17, 60);
    ProcessPending();
    int opened = 0;
    const auto freshRange = [&] {
        const std::string name = "Fresh" + std::to_string(++opened) + ".pas";
        auto fresh = FBench.Core().OpenFile(FDir.Write(name, page->Buffer()->Text()));
        if (!fresh)
            return -1;
        TEditorWidget* again = FWindow.EditorPage(fresh->GetModuleFileEditor(0).Get());
        FWindow.ShowEditor(again->Editor());
        ProcessPending();
        const int range = again->horizontalScrollBar()->maximum();
        FBench.Core().CloseModule(fresh.Get());
        FWindow.ShowEditor(page->Editor());
        page->setFocus();
        ProcessPending();
        return range;
    };
    const QScrollBar& bar = *page->horizontalScrollBar();
    const int start = bar.maximum();
    EXPECT_EQ(start, freshRange());
    int typed = 0;
    for (; typed < 400 && bar.maximum() == start; ++typed) {
        QTest::keyClick(page, Qt::Key_W);
        ProcessPending();
    }
    EXPECT_EQ(bar.maximum(), freshRange());
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(page, Qt::Key_W);
    ProcessPending();
    EXPECT_EQ(bar.maximum(), freshRange());
    for (int i = 0; i < typed + 20; ++i)
        QTest::keyClick(page, Qt::Key_Backspace);
    ProcessPending();
    EXPECT_EQ(bar.maximum(), start);
    EXPECT_EQ(page->Buffer()->Text(),
              workbench::DisplayToBuffer(QString::fromStdString(UnitWithWidestLine())));
}

} // namespace

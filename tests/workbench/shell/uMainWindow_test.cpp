/*
 * Drives a workbench and its main window through Qt widgets, menu items and key events, then
 * compares three views of the result: the page on screen, the edit buffer behind it and the files
 * on disk. A fixture builds a fresh workbench per test around a temporary folder and a recorder
 * that answers message boxes. Tests typically write a file, open it as an editor page, act on it
 * and read the outcome back. A second fixture also shows and activates the window, for tests that
 * rely on shortcuts and visible marks. Settings are stored outside the workbench object, so tests
 * that save options or closed files put them back at the end.
 */
#include "uDemoGroupTree.h"
#include "uShellTestUtil.h"

#include "workbench/core/uSettings.h"
#include "workbench/shell/uEditorWidget.h"
#include "workbench/shell/uFileKinds.h"
#include "workbench/shell/uKeyboardServices.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uMessageView.h"
#include "workbench/shell/uPasHighlighter.h"
#include "workbench/shell/uProjectManager.h"
#include "workbench/shell/uWorkbench.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

using namespace shelltest;
using workbench::TEditorWidget;
using workbench::TWorkbench;

const char* const UnitText = "unit Unit1;\r\n\r\ninterface\r\n\r\nuses\r\n  SysUtils;\r\n\r\n"
                             "implementation\r\n\r\nend.\r\n";

// Member order matters here: the folder and the message box recorder are built before the
// workbench and destroyed after it, so both exist for its whole life. FWindow is only a reference
// to the workbench's own window and has to be initialised after FBench.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : FBench(Plain()), FWindow(*FBench.Window()) {}

    // Goes from the path to the module, to its first file editor, to the page showing that editor.
    // Returns null when the file does not open, so callers assert on the result before using it.
    TEditorWidget* Open(const std::string& path)
    {
        auto module = FBench.Core().OpenFile(path);
        if (!module)
            return nullptr;
        return FWindow.EditorPage(module->GetModuleFileEditor(0).Get());
    }
    // Runs a main-menu item the way a click does, after the refresh a menu gets when it opens.
    void Choose(const char* name)
    {
        // Enabled states are brought up to date first; otherwise the check below could judge an
        // item by the state it had before the test's last step. A failed assertion leaves this
        // function only, and the calling test runs on.
        FBench.UpdateActions();
        QAction* item = workbench::TKeyboardServices::FindMenuItem(FWindow.menuBar(), name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(item->isEnabled()) << name;
        item->trigger();
    }
    // Qt returns the page's text with bare line feeds, so it is converted back to the buffer's
    // form. That lets tests compare it directly with UnitText or with the buffer, CRLF included.
    static std::string Shown(TEditorWidget* page)
    {
        return workbench::DisplayToBuffer(page->toPlainText());
    }

    TTempDir FDir;
    TRecordedBoxes FBoxes;
    TWorkbench FBench;
    workbench::TMainWindow& FWindow;
};

// Checks the menus through object names rather than captions, since those names are what
// FindMenuItem is given in the other tests.
TEST_F(MainWindowTest, MenusBeginWithFileAndNameTheirItems)
{
    std::string top;
    for (QAction* menu : FWindow.menuBar()->actions())
        top += menu->objectName().toStdString() + " ";
    // The order counts as well as the names, and the trailing blank comes from the loop adding one
    // after each name.
    EXPECT_EQ(top, "FileMenu EditMenu ViewMenu ToolsMenu ");
    QAction* reopen =
        workbench::TKeyboardServices::FindMenuItem(FWindow.menuBar(), "FileClosedFilesItem");
    ASSERT_NE(reopen, nullptr);
    ASSERT_NE(reopen->menu(), nullptr) << "Reopen is a submenu";
    // Index 3 makes the reopen submenu the fourth entry of the File menu, separators counted if
    // there are any before it.
    EXPECT_EQ(FWindow.menuBar()->actions().first()->menu()->actions().indexOf(reopen), 3);
    for (const char* name :
         {"EditUndoItem", "EditRedoItem", "EditCutItem", "EditCopyItem", "EditPasteItem",
          "ViewPrjMgrItem", "ViewMessagesItem", "ToolsOptionsItem"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(workbench::TKeyboardServices::FindMenuItem(FWindow.menuBar(), name), nullptr);
    }
    // The host's commands are in the action list the add-ins join.
    EXPECT_NE(FWindow.ActionList()->FindAction("FileSaveItem"), nullptr);
}

// The writer lives in an inner block so that it is released before the page is examined. Both
// insertions then have to be visible without further action, and one undo has to remove the two
// together.
TEST_F(MainWindowTest, WritersChangeShowsAtOnceAndUndoesInOneStep)
{
    TEditorWidget* page = Open(FDir.Write("Unit1.pas", UnitText));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(Shown(page), UnitText);
    auto editor = ota::As<ota::IOTASourceEditor>(page->Editor());
    {
        // Two changes through one writer: " Classes," after "uses" and a comment at the end.
        auto writer = editor->CreateUndoableWriter();
        // Positions passed to CopyTo refer to the text as it was before the writer's changes: 28 +
        // 4 = 32 is just after "uses". The later CopyTo can therefore use the original size
        // without adding the nine characters of " Classes,".
        writer->CopyTo(int32_t(std::string(UnitText).find("uses") + 4));
        writer->Insert(" Classes,");
        writer->CopyTo(int32_t(std::string(UnitText).size()));
        writer->Insert("{ done }\n");
    }
    EXPECT_NE(Shown(page).find("uses Classes,"), std::string::npos) << Shown(page);
    // The inserted comment ended in a bare line feed but is expected with CRLF: eight characters
    // of "{ done }" plus two for the line end give the 10 taken from the tail.
    EXPECT_EQ(Shown(page).substr(Shown(page).size() - 10), "{ done }\r\n");
    Choose("EditUndoItem");
    EXPECT_EQ(Shown(page), UnitText) << "both changes were one step";
    Choose("EditRedoItem");
    EXPECT_NE(Shown(page).find("uses Classes,"), std::string::npos);
}

// Keys typed into the page must reach the buffer, and undo must bring both back together. The
// typed run and the line end are separate undo steps, so it takes two undos to return to the
// original text, where the buffer counts as unmodified again.
TEST_F(MainWindowTest, TypingGoesThroughTheBufferAndItsUndo)
{
    TEditorWidget* page = Open(FDir.Write("Unit1.pas", UnitText));
    ASSERT_NE(page, nullptr);
    workbench::TEditBuffer* buffer = page->Buffer();
    page->GoTo(6, 11); // after "SysUtils"
    QTest::keyClicks(page, ", Ab");
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_EQ(buffer->Text().substr(34, 25), "  SysUtils, Ab\r\n;\r\n\r\nimpl");
    EXPECT_EQ(Shown(page), buffer->Text());
    EXPECT_TRUE(buffer->Modified());

    QTest::keyClick(page, Qt::Key_Z, Qt::ControlModifier); // the line end
    EXPECT_EQ(buffer->Text().substr(34, 17), "  SysUtils, Ab;\r\n");
    EXPECT_EQ(Shown(page), buffer->Text());
    Choose("EditUndoItem"); // the typed run
    EXPECT_EQ(buffer->Text(), UnitText);
    EXPECT_FALSE(buffer->Modified());
    EXPECT_EQ(Shown(page), UnitText);
}

// Runs copy, cut and paste in sequence on one selection. The cut leaves the cursor in the gap, so
// the paste needs no positioning and must restore the text exactly.
TEST_F(MainWindowTest, EditItemsCutCopyAndPasteOnTheFrontPage)
{
    TEditorWidget* page = Open(FDir.Write("Unit1.pas", UnitText));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(FWindow.CurrentEditor(), page);
    workbench::TEditBuffer* buffer = page->Buffer();
    page->GoTo(6, 3); // before "SysUtils"
    QTextCursor selection = page->textCursor();
    // Eight steps to the right with the anchor kept select the eight letters of "SysUtils".
    selection.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 8);
    page->setTextCursor(selection);

    // Emptied first, so that the text found afterwards can only have come from the copy.
    QApplication::clipboard()->clear();
    Choose("EditCopyItem");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "SysUtils");
    EXPECT_EQ(buffer->Text(), UnitText);

    Choose("EditCutItem");
    EXPECT_EQ(buffer->Text().find("SysUtils"), std::string::npos);
    EXPECT_EQ(Shown(page), buffer->Text());

    Choose("EditPasteItem");
    EXPECT_EQ(buffer->Text(), UnitText);
    EXPECT_EQ(Shown(page), UnitText);
}

TEST_F(MainWindowTest, TheViewsCursorFollowsTheWidget)
{
    TEditorWidget* page = Open(FDir.Write("Unit1.pas", "unit Unit1;\r\n\tx := 1;\r\nend.\r\n"));
    ASSERT_NE(page, nullptr);
    auto view = ota::As<ota::IOTAEditBuffer>(page->Editor())->GetTopView();
    QTextCursor cursor = page->textCursor();
    cursor.setPosition(12 + 3); // line 2, after the tab and "x "
    page->setTextCursor(cursor);
    const ota::TOTAEditPos pos = view->GetCursorPos();
    EXPECT_EQ(pos.Line, 2);
    // Columns are counted on screen from 1: the tab fills 1 to 8, "x" is at 9, the blank at 10,
    // and the cursor stands at 11.
    EXPECT_EQ(pos.Col, 11) << "a tab is 8 columns wide";
    EXPECT_EQ(FWindow.CursorLabel()->text().toStdString(), "2: 11");
}

// The view's position must be right as soon as the keys are handled, while the label is given up
// to a second to follow. The rows build on each other, each starting where the previous one left
// the cursor, so they cannot be reordered or run alone.
TEST_F(MainWindowTest, TheCursorLabelCatchesUpWithABurstOfKeys)
{
    TEditorWidget* page = Open(FDir.Write("Unit1.pas", "unit Unit1;\r\n\r\nend.\r\n"));
    ASSERT_NE(page, nullptr);
    auto view = ota::As<ota::IOTAEditBuffer>(page->Editor())->GetTopView();
    const auto label = [&] { return FWindow.CursorLabel()->text().toStdString(); };
    page->GoTo(2, 1);
    const struct {
        const char* name;
        std::function<void()> keys;
        int32_t line, column;
    } rows[] = {
        {"typed, a tab among the keys",
         [&] {
             QTest::keyClicks(page, "x :=");
             QTest::keyClick(page, Qt::Key_Tab);
             QTest::keyClicks(page, "1;");
         },
         2, 11},
        {"a new line typed", [&] { QTest::keyClicks(page, "\ry"); }, 3, 2},
        {"moved by keys",
         [&] {
             QTest::keyClick(page, Qt::Key_Left);
             QTest::keyClick(page, Qt::Key_Up);
             QTest::keyClick(page, Qt::Key_End);
         },
         2, 11},
    };
    for (const auto& row : rows) {
        row.keys();
        const ota::TOTAEditPos pos = view->GetCursorPos();
        EXPECT_EQ(pos.Line, row.line) << row.name;
        EXPECT_EQ(pos.Col, row.column) << row.name;
        const std::string expected = std::to_string(row.line) + ": " + std::to_string(row.column);
        // Waits for the text instead of comparing at once, because the label may be refreshed only
        // when the event loop runs again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return label() == expected; }, 1000))
            << row.name << ": the label shows " << label();
    }
}

// Follows the options from the dialog to the running core, the service that add-ins query, the
// settings file and finally a second workbench.
TEST_F(MainWindowTest, EnvironmentOptionsArePersisted)
{
    // Queued before the menu item is chosen, because the modal dialog holds up Choose until it
    // closes. The timer fires inside the dialog's own event loop, fills in the fields and presses
    // OK.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("edLibraryPath")->setText("/opt/lib;$(BDS)/lib");
        dialog->findChild<QLineEdit*>("edBrowsingPath")->setText("/opt/src");
        dialog->findChild<QSpinBox*>("seRightMargin")->setValue(100);
        dialog->findChild<QPushButton*>("btnOK")->click();
    });
    Choose("ToolsOptionsItem");
    EXPECT_EQ(FBench.Core().OptionsSnapshot().RightMargin, 100);
    auto env = ota::Service<ota::IOTAServices>()->GetEnvironmentOptions();
    EXPECT_EQ(env->GetOptionValue("BrowsingPath"), "/opt/src");

    // A later workbench starts with them.
    FBench.Shutdown();
    TWorkbench next(Plain());
    const workbench::TCoreOptions options = next.Core().OptionsSnapshot();
    EXPECT_EQ(options.LibraryPath, "/opt/lib;$(BDS)/lib");
    EXPECT_EQ(options.BrowsingPath, "/opt/src");
    EXPECT_EQ(options.RightMargin, 100);
    EXPECT_NE(ReadFile(workbench::SettingsFileName()).find("RightMargin=100"), std::string::npos);
    // The settings path is expected under this variable, so the test needs it set in the
    // environment.
    const char* config = getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(workbench::SettingsFileName(), std::string(config) + "/Tessaly/workbench.conf");
    // The settings file outlives this test, so the defaults are written back for the tests that
    // follow.
    workbench::SaveEnvironmentOptions(workbench::TCoreOptions{});
}

// Opens the same demo through two group formats in one workbench. The second row therefore also
// checks that opening a group replaces the tree of the one before it.
TEST_F(MainWindowTest, DemoGroupShowsItsProjectsAndFiles)
{
    CopyDemo(FDir.Path());
    const std::string demo = (FDir.Path() / "Demo").string();
    struct {
        const char* group;
        std::string tree;
        std::string unitDir; // of the active project; only a .dproj gives one
    } rows[] = {
        // The make-file group names the programs; each opens as the .dproj beside it.
        {"Demo.bpg", DemoGroupTree("Demo.bpg"), (FDir.Path() / "lib").string()},
        {"Demo.groupproj", DemoGroupTree("Demo.groupproj"), (FDir.Path() / "lib").string()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.group);
        ASSERT_TRUE(FBench.Core().OpenProject(demo + "/" + row.group, true));
        EXPECT_EQ(FWindow.ProjectManager()->Render().toStdString(), row.tree);
        auto group =
            ota::As<ota::IOTAProjectGroup>(FBench.Core().FindModule(demo + "/" + row.group));
        if (row.unitDir != "-") {
            EXPECT_EQ(group->GetActiveProject()->GetProjectOptions()->GetOptionValue("UnitDir"),
                      row.unitDir);
        }

        // Double-clicking a file opens it in front.
        QTreeWidgetItem* orders = FWindow.ProjectManager()->topLevelItem(0)->child(0)->child(1);
        // Emitting the signal takes the place of a real double click, so the window need not be
        // shown or the item scrolled into view.
        emit FWindow.ProjectManager()->itemDoubleClicked(orders, 0);
        ASSERT_NE(FWindow.CurrentEditor(), nullptr);
        EXPECT_EQ(FWindow.CurrentEditor()->Editor()->GetFileName(), demo + "/uOrders.pas");
    }
}

// A line of 0 drops the whole place and a column of 0 drops just the column. The path is cut down
// to its file name, and an empty prefix takes its brackets with it. The last two numbers in each
// message are line and column.
TEST(MessageViewLine, ShowsPrefixFileAndPlace)
{
    struct Row {
        const char* name;
        workbench::TToolMessage message;
        const char* shown;
    } rows[] = {
        {"file, line and column",
         {"/src/Main.pas", "Replaced Unit1 with Main", "Rename Unit", 6, 3},
         "[Rename Unit] Main.pas(6,3): Replaced Unit1 with Main"},
        {"file without a place",
         {"/src/Gone.pas", "Cannot open file", "Rename Unit", 0, 0},
         "[Rename Unit] Gone.pas: Cannot open file"},
        {"line without a column", {"/src/A.pas", "x", "P", 4, 0}, "[P] A.pas(4): x"},
        {"no file", {"", "Command ran", "Test Add-in", 0, 0}, "[Test Add-in] Command ran"},
        {"no prefix", {"", "plain", "", 0, 0}, "plain"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(workbench::TMessageView::LineOf(row.message).toStdString(), row.shown);
    }
}

// The unit is written to disk but not opened beforehand, so the double click has to open it as
// well as place the cursor.
TEST_F(MainWindowTest, MessageDoubleClickGoesToFileLineAndColumn)
{
    const std::string unit = FDir.Write("Main.pas", UnitText);
    ota::Service<ota::IOTAMessageServices>()->AddToolMessage(unit, "Replaced Unit1 with Main",
                                                             "Rename Unit", 6, 3);
    workbench::TMessageView* view = FWindow.MessageView();
    ASSERT_EQ(view->count(), 1);
    EXPECT_EQ(view->item(0)->text().toStdString(),
              "[Rename Unit] Main.pas(6,3): Replaced Unit1 with Main");
    emit view->itemDoubleClicked(view->item(0));
    TEditorWidget* page = FWindow.CurrentEditor();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Editor()->GetFileName(), unit);
    EXPECT_EQ(page->CursorPos().Line, 6);
    EXPECT_EQ(page->CursorPos().Col, 3);
    EXPECT_EQ(page->textCursor().block().text().toStdString(), "  SysUtils;");
}

// Each answer gets its own file, named after the row, so the content on disk and the reopen list
// can be checked separately. Cancel keeps the module open, No closes it and leaves the file alone,
// Yes writes the change first.
TEST_F(MainWindowTest, ClosingAsksAboutChangesAndFillsReopen)
{
    struct {
        const char* name;
        int answer;
        bool staysOpen;
        bool savedText;
    } rows[] = {
        {"cancel", platform::IDCANCEL, true, false},
        {"no", platform::IDNO, false, false},
        {"yes", platform::IDYES, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string unit = FDir.Write(std::string(row.name) + ".pas", UnitText);
        TEditorWidget* page = Open(unit);
        ASSERT_NE(page, nullptr);
        // The cursor of a freshly opened page is at the start, so the letter lands before "unit".
        // That is why the saved text is expected to be "x" followed by UnitText.
        QTest::keyClicks(page, "x");
        FBoxes.Asked.clear();
        FBoxes.Answer = row.answer;
        Choose("FileCloseItem");
        ASSERT_EQ(FBoxes.Asked.size(), 1u);
        EXPECT_EQ(FBoxes.Asked[0].Text, "Save changes to " + std::string(row.name) + ".pas?");
        EXPECT_EQ(FBoxes.Asked[0].Flags, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
        EXPECT_EQ(bool(FBench.Core().FindModule(unit)), row.staysOpen);
        EXPECT_EQ(ReadFile(unit), row.savedText ? "x" + std::string(UnitText) : UnitText);
        if (!row.staysOpen) {
            ASSERT_FALSE(FWindow.ClosedFiles().empty());
            // The file closed last comes first in the list.
            EXPECT_EQ(FWindow.ClosedFiles().front(), unit);
        } else {
            // After Cancel the module is still there, so it is closed through the core rather than
            // the menu before the next row.
            FBench.Core().CloseModule(FBench.Core().FindModule(unit).Get());
        }
    }
    // The list survives the workbench, and its entries reopen the files.
    EXPECT_EQ(workbench::LoadClosedFiles().front(), (FDir.Path() / "yes.pas").string());
    QMenu* reopen =
        workbench::TKeyboardServices::FindMenuItem(FWindow.menuBar(), "FileClosedFilesItem")
            ->menu();
    // Announces the submenu as Qt does just before showing one, giving it the chance to fill its
    // entries before they are read.
    emit reopen->aboutToShow();
    ASSERT_GE(reopen->actions().size(), 3);
    reopen->actions().first()->trigger();
    EXPECT_TRUE(FBench.Core().FindModule((FDir.Path() / "yes.pas").string()));
    // The stored list outlives the workbench, so it is emptied for later tests.
    workbench::SaveClosedFiles({});
}

// Closing a group closes several modules. The list of closed files may be written only after the
// last of them, and must be on disk by the time CloseModule returns.
TEST_F(MainWindowTest, ClosingAGroupWritesTheClosedFilesOnceItIsClosed)
{
    const std::string group = FDir.Write("G.bpg", "PROJECTS = A.exe B.exe\n\nA.exe: A.dpr\n  "
                                                  "$(DCC)\n\nB.exe: B.dpr\n  $(DCC)\n");
    const std::string a = FDir.Write("A.dpr", "program A;\nbegin\nend.\n");
    const std::string b = FDir.Write("B.dpr", "program B;\nbegin\nend.\n");
    ASSERT_TRUE(FWindow.OpenPath(group));
    ASSERT_TRUE(FBench.Core().FindModule(a) && FBench.Core().FindModule(b));
    // Starts the stored list empty, so that anything an observer finds there was written during
    // this close.
    workbench::SaveClosedFiles({});
    // What the settings hold each time a module of the group has closed, the window told first.
    struct TOnDisk : workbench::TWorkbenchCore::TObserver {
        // One copy of the stored list per closed module. Each must be empty, since a filled one
        // means the list was written partway through.
        std::vector<std::vector<std::string>> Seen;
        void ModuleClosed(ota::IOTAModule*) override
        {
            Seen.push_back(workbench::LoadClosedFiles());
        }
    } onDisk;
    FBench.Core().AddObserver(&onDisk);
    FBench.Core().CloseModule(FBench.Core().FindModule(group).Get());
    // The observer is a local object registered by address, so it is taken out again while it
    // still exists.
    FBench.Core().RemoveObserver(&onDisk);

    ASSERT_FALSE(onDisk.Seen.empty());
    for (const auto& seen : onDisk.Seen)
        EXPECT_TRUE(seen.empty()) << "written while the group was closing";
    const std::vector<std::string> written = workbench::LoadClosedFiles();
    // Compares order as well as content with the list the window holds in memory.
    EXPECT_EQ(written, FWindow.ClosedFiles()) << "on disk right after the close";
    for (const std::string& file : {group, a, b})
        EXPECT_NE(std::find(written.begin(), written.end(), file), written.end()) << file;
    workbench::SaveClosedFiles({});
}

// Three closes in one session: unmodified, answered Cancel, answered No. The page is typed into
// after the first close, so an accepted close must leave the window and its pages alive, and the
// test shows the window again to carry on.
TEST_F(MainWindowTest, ClosingTheWindowAsksAboutUnsavedModules)
{
    const std::string unit = FDir.Write("Unit1.pas", UnitText);
    TEditorWidget* page = Open(unit);
    ASSERT_NE(page, nullptr);
    FWindow.show();
    EXPECT_TRUE(FWindow.close()) << "nothing to save, nothing asked";
    EXPECT_TRUE(FBoxes.Asked.empty());

    FWindow.show();
    QTest::keyClicks(page, "x");
    FBoxes.Answer = platform::IDCANCEL;
    EXPECT_FALSE(FWindow.close());
    EXPECT_TRUE(FWindow.isVisible());
    FBoxes.Answer = platform::IDNO;
    EXPECT_TRUE(FWindow.close());
    // One question for the Cancel attempt and one for No; the first close added none.
    EXPECT_EQ(FBoxes.Asked.size(), 2u);
    EXPECT_EQ(ReadFile(unit), UnitText);
}

// A new unit has a proposed path from the start but no file yet, so the first save asks for a name
// and later saves do not.
TEST_F(MainWindowTest, NewUnitGetsItsNameOnTheFirstSave)
{
    ASSERT_NE(Open(FDir.Write("Other.pas", UnitText)), nullptr); // new units go beside it
    Choose("FileNewUnitItem");
    TEditorWidget* page = FWindow.CurrentEditor();
    ASSERT_NE(page, nullptr);
    const std::string unit1 = (FDir.Path() / "Unit1.pas").string();
    EXPECT_EQ(page->Editor()->GetFileName(), unit1);
    EXPECT_EQ(Shown(page), "unit Unit1;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n");

    std::vector<std::string> asked;
    const std::string main = (FDir.Path() / "Main.pas").string();
    // The prompt receives the proposed path and returns the chosen one; an empty optional would
    // mean the user cancelled. Recording each proposal lets the test count how often it was asked.
    FBench.Core().SetSaveAsPrompt([&](const std::string& fileName) -> std::optional<std::string> {
        asked.push_back(fileName);
        return main;
    });
    Choose("FileSaveItem");
    EXPECT_EQ(asked, std::vector<std::string>{unit1});
    // Saving under another name also rewrites the unit clause: "unit Main;" is 10 characters and
    // the carriage return the 11th.
    EXPECT_EQ(ReadFile(main).substr(0, 11), "unit Main;\r");
    EXPECT_EQ(FWindow.Editors()->tabText(FWindow.Editors()->currentIndex()).toStdString(),
              "Main.pas");
    EXPECT_EQ(FWindow.windowTitle().toStdString(), "Workbench - Main.pas");

    // Saved once, it is saved in place without asking.
    QTest::keyClicks(page, "{x}");
    Choose("FileSaveItem");
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(ReadFile(main).substr(0, 3), "{x}");
    EXPECT_TRUE(FBoxes.Asked.empty());
}

// With a project open, a new unit is the project's: it and its first Save As start in the
// project's folder, whatever unit is in front.
TEST_F(MainWindowTest, ANewUnitOfAProjectStartsInTheProjectsFolder)
{
    CopyDemo(FDir.Path());
    ASSERT_TRUE(FBench.Core().OpenFile((FDir.Path() / "Demo" / "Demo.bpg").string()));
    // Puts a unit from a different folder in front, so that a path taken from the front page would
    // show up as a wrong result.
    ASSERT_NE(Open((FDir.Path() / "lib" / "Demo.Money.pas").string()), nullptr);
    Choose("FileNewUnitItem");
    TEditorWidget* page = FWindow.CurrentEditor();
    ASSERT_NE(page, nullptr);
    const std::string unit1 = (FDir.Path() / "Demo" / "Unit1.pas").string();
    EXPECT_EQ(page->Editor()->GetFileName(), unit1);
    std::vector<std::string> asked;
    FBench.Core().SetSaveAsPrompt([&](const std::string& fileName) -> std::optional<std::string> {
        asked.push_back(fileName);
        // Answers as a cancelled dialog. The proposed path is all this test needs, and cancelling
        // must raise no message box.
        return std::nullopt;
    });
    Choose("FileSaveItem");
    EXPECT_EQ(asked, std::vector<std::string>{unit1});
    EXPECT_TRUE(FBoxes.Asked.empty());
}

} // namespace

namespace {

// Adds a shown, active window to the base fixture. Qt delivers shortcuts such as Ctrl+S only in
// the active window, so without the wait in SetUp the key events could go unanswered.
class MainWindowShownTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        FWindow.show();
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    }
    // The tab's title and the status bar's marker, as the user sees them.
    std::string Marks(TEditorWidget* page) const
    {
        // Joins both marks into one string, for example "Unit1.pas * [Modified]" for a changed
        // page and "Unit1.pas []" for a saved one. The label belongs to the window rather than a
        // page, so the page asked about should be the one in front.
        return FWindow.Editors()->tabText(FWindow.Editors()->indexOf(page)).toStdString() + " [" +
               FWindow.findChild<QLabel*>("ModifiedLabel")->text().toStdString() + "]";
    }
};

// Three ways to save must have the same effect on the marks, including a save that goes through
// the module without any command of the window. Nothing moves the cursor between saving and
// checking, so the marks cannot be refreshed by a cursor move.
TEST_F(MainWindowShownTest, SavingClearsTheModifiedMarkAtOnce)
{
    struct {
        const char* name;
        std::function<void(TEditorWidget* page)> save;
    } rows[] = {
        {"Ctrl+S",
         [](TEditorWidget* page) { QTest::keyClick(page, Qt::Key_S, Qt::ControlModifier); }},
        {"Save All",
         [](TEditorWidget* page) {
             QTest::keyClick(page, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
         }},
        {"an add-in's save",
         [this](TEditorWidget* page) {
             auto module = FBench.Core().FindModule(page->Editor()->GetFileName());
             ASSERT_TRUE(module);
             EXPECT_TRUE(module->Save(false, true));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Rewrites the same file for each row. The close at the end of the row makes the next Open
        // read it from disk again instead of finding the old module.
        const std::string unit = FDir.Write("Unit1.pas", UnitText);
        TEditorWidget* page = Open(unit);
        ASSERT_NE(page, nullptr);
        FWindow.ShowEditor(page->Editor());
        page->GoTo(1, 1);
        EXPECT_EQ(Marks(page), "Unit1.pas []");
        QTest::keyClicks(page, "x");
        EXPECT_EQ(Marks(page), "Unit1.pas * [Modified]");
        row.save(page);
        EXPECT_EQ(ReadFile(unit), "x" + std::string(UnitText));
        EXPECT_EQ(Marks(page), "Unit1.pas []") << "without a move of the cursor";
        FBoxes.Asked.clear();
        Choose("FileCloseItem");
        EXPECT_TRUE(FBoxes.Asked.empty()) << "a saved buffer asks nothing on close";
        EXPECT_FALSE(FBench.Core().FindModule(unit));
    }
}

// The modified mark depends on the distance from the saved state, not on whether anything was
// undone. The save falls between "a" and "b" and keeps them separate undo steps: one undo returns
// to the saved text, a second goes past it and sets the mark again, and redo clears it.
TEST_F(MainWindowShownTest, UndoingBackToTheSavedTextClearsTheMark)
{
    const std::string unit = FDir.Write("Unit1.pas", UnitText);
    TEditorWidget* page = Open(unit);
    ASSERT_NE(page, nullptr);
    FWindow.ShowEditor(page->Editor());
    page->GoTo(1, 1);
    QTest::keyClicks(page, "a");
    QTest::keyClick(page, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClicks(page, "b");
    EXPECT_EQ(Marks(page), "Unit1.pas * [Modified]");
    QTest::keyClick(page, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Marks(page), "Unit1.pas []") << "back at the saved text";
    QTest::keyClick(page, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Marks(page), "Unit1.pas * [Modified]") << "before the saved text";
    QTest::keyClick(page, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Marks(page), "Unit1.pas []");
    FBoxes.Asked.clear();
    Choose("FileCloseItem");
    EXPECT_TRUE(FBoxes.Asked.empty());
}

// A refused name must be reported in exactly one box, whether the save comes from the menu or from
// a module call, and must leave the module's name and the disk as they were.
TEST_F(MainWindowTest, SaveAsToAnInvalidUnitNameSaysWhy)
{
    const std::string unit = FDir.Write("Unit1.pas", UnitText);
    TEditorWidget* page = Open(unit);
    ASSERT_NE(page, nullptr);
    FWindow.ShowEditor(page->Editor());
    FBench.Core().SetSaveAsPrompt([&](const std::string&) -> std::optional<std::string> {
        return (FDir.Path() / "2bad name.pas").string();
    });
    auto module = FBench.Core().FindModule(unit);
    struct {
        const char* name;
        std::function<void()> saveAs;
    } rows[] = {
        {"File > Save As", [this] { Choose("FileSaveAsItem"); }},
        {"an add-in's Save(true, ...)", [&] { EXPECT_FALSE(module->Save(true, true)); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared per row, so the count of one applies to this way of saving alone.
        FBoxes.Asked.clear();
        row.saveAs();
        ASSERT_EQ(FBoxes.Asked.size(), 1u) << "said once";
        EXPECT_EQ(FBoxes.Asked[0].Text, "\"2bad name\" is not a valid unit name");
        EXPECT_EQ(FBoxes.Asked[0].Flags, platform::MB_OK | platform::MB_ICONERROR);
        EXPECT_EQ(module->GetFileName(), unit);
        EXPECT_FALSE(std::filesystem::exists(FDir.Path() / "2bad name.pas"));
    }
    // A cancelled save-as is no failure: nothing to say.
    FBench.Core().SetSaveAsPrompt([](const std::string&) { return std::nullopt; });
    FBoxes.Asked.clear();
    EXPECT_FALSE(module->Save(true, true));
    EXPECT_TRUE(FBoxes.Asked.empty());
}

// The prompt records the filter it is offered and returns an empty list, as if nothing had been
// chosen, so no file is opened. The project filter is the general one without *.pas, *.pp and
// *.inc.
TEST_F(MainWindowTest, OpenDialogsOfferEveryPascalKind)
{
    std::vector<std::string> filters;
    FBench.SetOpenPrompt([&](const std::string&, const std::string& filter, bool) {
        filters.push_back(filter);
        return std::vector<std::string>{};
    });
    Choose("FileOpenItem");
    Choose("FileOpenProjectItem");
    EXPECT_EQ(filters, (std::vector<std::string>{
                           "Pascal files (*.pas *.pp *.dpr *.lpr *.dpk *.inc *.dproj *.bdsproj "
                           "*.lpi *.lpk *.bpg *.groupproj *.bdsgroup);;Any file (*)",
                           "Projects and groups (*.dpr *.lpr *.dpk *.dproj *.bdsproj *.lpi *.lpk "
                           "*.bpg *.groupproj *.bdsgroup);;Any file (*)",
                       }));
}

// The files all have the same content, so the name alone decides whether a highlighter is
// attached. C.PP shows that case does not matter.
TEST_F(MainWindowTest, PascalKindsAreHighlighted)
{
    struct {
        const char* file;
        bool highlighted;
    } rows[] = {
        {"A.pas", true}, {"B.pp", true},  {"C.PP", true},       {"D.lpr", true},
        {"E.inc", true}, {"F.dpk", true}, {"notes.txt", false}, {"G.dfm", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        TEditorWidget* page = Open(FDir.Write(row.file, "unit A;\r\nend.\r\n"));
        ASSERT_NE(page, nullptr);
        // A Qt syntax highlighter is a child object of the document it works on, so searching the
        // document's children tells whether one is attached.
        EXPECT_EQ(page->document()->findChild<workbench::TPasHighlighter*>() != nullptr,
                  row.highlighted);
    }
    // Project and group files are tested by name only; none of them is created or opened here.
    for (const char* file :
         {"P.dpr", "P.dproj", "P.bdsproj", "G.bpg", "G.groupproj", "G.bdsgroup", "u.PAS"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(workbench::IsPascalFile(file));
    }
    EXPECT_FALSE(workbench::IsPascalFile("Makefile"));
}

} // namespace

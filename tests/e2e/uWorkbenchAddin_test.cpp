// The workbench (offscreen) with the built add-in loaded through its normal path: the menu the
// user sees, the enable rules on real files, the shortcuts, a failed load, and the teardown.

#include "uE2eWorkbench.h"

#include "tests/dialogs/uModalDriver.h"

#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uMessageView.h"
#include "workbench/shell/uWorkbench.h"

#include "platform/uActions.h"
#include "platform/uDialogs.h"
#include "platform/uSettings.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace ota;

namespace {

using e2e::kAddIn;

// Takes the first entry of the menu bar by position, so the caption plays no part. The main window
// must exist: after Shutdown, MainWindow() returns null and this cannot be called.
QMenu* FileMenu(workbench::TWorkbench& bench)
{
    return bench.MainWindow()->menuBar()->actions().first()->menu();
}

// Finds the add-in's submenu by its exact title among the direct entries of File. Null means it is
// not there, which the failed-load test expects; entries without a submenu are skipped before
// their title is read.
QMenu* TessalyMenu(workbench::TWorkbench& bench)
{
    for (QAction* action : FileMenu(bench)->actions())
        if (action->menu() && action->menu()->title() == "Tessaly")
            return action->menu();
    return nullptr;
}

// Matches on the object name, not the caption, so mnemonics and dots in the text do not matter.
// Null stands both for no submenu and for no such item in it.
QAction* MenuItem(workbench::TWorkbench& bench, const char* name)
{
    QMenu* tessaly = TessalyMenu(bench);
    if (!tessaly)
        return nullptr;
    for (QAction* action : tessaly->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

// File > Tessaly > Rename Unit... as the user picks it: Alt+F, Down to the Tessaly submenu,
// Right into it, and the item's mnemonic.
void RenameUnitByKeys(workbench::TWorkbench& bench)
{
    // The save-as prompt and the message box handler must be installed before this is called,
    // because the last key press runs the command. A failed ASSERT here returns from this helper
    // only, and the calling test goes on.
    QMainWindow* window = bench.MainWindow();
    window->show();
    window->activateWindow();
    // Qt matches Alt+F against the menu bar only for an active window, so the key has to wait for
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
    QMenu* file = FileMenu(bench);
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }));
    // The position of Tessaly is not assumed: Down is pressed until the highlighted entry is the
    // one that owns the submenu. The highlight can be null at first, hence the check before
    // menu(), and the limit of 20 presses ends the loop if the entry is never reached.
    for (int i = 0;
         i < 20 && !(file->activeAction() && file->activeAction()->menu() == TessalyMenu(bench));
         ++i)
        QTest::keyClick(file, Qt::Key_Down);
    ASSERT_EQ(file->activeAction()->menu(), TessalyMenu(bench));
    QTest::keyClick(file, Qt::Key_Right);
    QMenu* tessaly = TessalyMenu(bench);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tessaly->isVisible(); }));
    // R is the mnemonic of "&Rename Unit..."; it works only once the submenu is visible and takes
    // the keys, which the wait above ensures.
    QTest::keyClick(tessaly, Qt::Key_R);
}

// The demo group and its library copied into `root`; the Demo folder's path.
std::filesystem::path CopyDemo(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    // Demo and lib become siblings under `root`, as they are in the examples, so a relative path
    // such as ../lib still resolves. `root` must exist, and a second copy into the same folder
    // throws because the files are already there.
    const fs::path examples = fs::path(TESSALY_SOURCE_DIR) / "examples";
    fs::copy(examples / "Demo", root / "Demo", fs::copy_options::recursive);
    fs::copy(examples / "lib", root / "lib", fs::copy_options::recursive);
    return root / "Demo";
}

// Gives each test its own temporary folder and a record of the message boxes shown. The tests hold
// the workbench in a local variable, so it is destroyed before FDir deletes the folder and before
// FAsked goes away.
class WorkbenchAddinTest : public ::testing::Test {
protected:
    // The variables have to be set before Start, so that the workbench and the add-in find this
    // test's folder when they look up their paths.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // The workbench's settings and the add-in's runtime file stay in this test's folder.
        setenv("XDG_CONFIG_HOME", (FDir.path().toStdString() + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", FDir.path().toStdString().c_str(), 1);
    }
    // Without the add-in the workbench comes up bare, so a test can change its menus first and
    // then call LoadExpert itself to see the result.
    std::unique_ptr<workbench::TWorkbench> Start(bool withAddIn = true)
    {
        // Whatever the workbench asks from here on is recorded and answered No.
        return e2e::StartWorkbench(FAsked, withAddIn);
    }
    // From here on every message box is recorded in `asked` and answered Yes.
    static void AnswerYes(std::string& asked)
    {
        // Call this after Start, since it takes the place of the handler Start installed; FAsked
        // receives nothing from then on. The handler keeps a reference to `asked`, so the string
        // must live as long as boxes can appear.
        platform::SetMessageBoxHandler(
            [&asked](const std::string& text, const std::string& caption, unsigned) {
                asked += caption + ": " + text + "\n";
                return platform::IDYES;
            });
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        std::filesystem::path path = std::filesystem::path(FDir.path().toStdString()) / name;
        // Binary mode keeps the \r\n of the test texts as given. The stream is a temporary, so the
        // file is flushed and closed before its path is returned and opened by the workbench.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    QTemporaryDir FDir;
    std::string FAsked;
};

TEST_F(WorkbenchAddinTest, FileMenuShowsTheSubmenuAfterReopen)
{
    auto bench = Start();
    ASSERT_EQ(bench->Core().Wizards().size(), 1u);
    const QList<QAction*> items = FileMenu(*bench)->actions();
    qsizetype reopen = -1, tessaly = -1;
    // The name may sit on the entry or on the submenu it opens, and its letter case is not relied
    // on, so both places are compared without regard to case.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i]->objectName().compare("FileClosedFilesItem", Qt::CaseInsensitive) == 0 ||
            (items[i]->menu() && items[i]->menu()->objectName().compare("FileClosedFilesItem",
                                                                        Qt::CaseInsensitive) == 0))
            reopen = i;
        if (items[i]->menu() && items[i]->menu()->title() == "Tessaly")
            tessaly = i;
    }
    // This has to come before the comparison: with no reopen entry and Tessaly first in the menu,
    // 0 would equal -1 + 1 and the position check would pass.
    ASSERT_GE(reopen, 0);
    EXPECT_EQ(tessaly, reopen + 1);

    // Builds one line per item from its caption, a tab and its shortcut if it has one, and a mark
    // if it has an icon: "Lok&set...", Ctrl+U and an icon give "Lok&set...\tCtrl+U (image)". A
    // single comparison then covers order, mnemonics, keys and icons.
    std::string menu;
    for (QAction* item : TessalyMenu(*bench)->actions())
        menu +=
            item->text().toStdString() +
            (item->shortcut().isEmpty() ? "" : "\t" + item->shortcut().toString().toStdString()) +
            (item->icon().isNull() ? "" : " (image)") + "\n";
    // The bound keys stand beside their items, as the menu draws a shortcut.
    EXPECT_EQ(menu, "Lok&set...\tCtrl+U (image)\n"
                    "Find &Project...\tCtrl+Alt+U\n"
                    "&Add Unit...\tAlt+F11 (image)\n"
                    "&Rename Unit...\n"
                    "&Configure Tessaly...\n"
                    "Find &Declaring Unit...\tCtrl+Shift+A\n");
}

TEST_F(WorkbenchAddinTest, EnableRulesOnRealFiles)
{
    // The files all get the same text, so only the extension can make the rows differ. Units allow
    // both commands, programs allow Add Unit but not Rename Unit, and include and form files allow
    // neither. "UNIT2.PAS" and "Demo.Dpr" show that letter case does not count.
    struct Row {
        const char* name;
        const char* file; // none: no module
        bool addUnit, renameUnit;
    } rows[] = {
        {"no module", nullptr, false, false},
        {"unit", "Unit1.pas", true, true},
        {"unit in capitals", "UNIT2.PAS", true, true},
        {"program", "Demo.Dpr", true, false},
        {"include file", "Defs.inc", false, false},
        {"form file", "Form1.dfm", false, false},
        {"Free Pascal unit", "strutils.pp", true, true},
        {"Lazarus program", "Tool.lpr", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new workbench for each row, so no module opened by an earlier row can influence the
        // enabled state.
        auto bench = Start();
        if (row.file) {
            ASSERT_TRUE(bench->Window()->OpenPath(Write(row.file, "unit X;\r\nend.\r\n")));
        }
        // The enabled states are brought up to date by this call, so it must follow OpenPath;
        // before it the items still show their earlier state.
        bench->UpdateActions();
        ASSERT_NE(MenuItem(*bench, "AddUnit"), nullptr);
        EXPECT_EQ(MenuItem(*bench, "AddUnit")->isEnabled(), row.addUnit);
        EXPECT_EQ(MenuItem(*bench, "RenameUnit")->isEnabled(), row.renameUnit);
        // Find Declaring Unit is expected to follow the same rule as Add Unit, so it shares that
        // column.
        EXPECT_EQ(MenuItem(*bench, "FindDeclaringUnit")->isEnabled(), row.addUnit);
        EXPECT_TRUE(MenuItem(*bench, "Lokset")->isEnabled()) << "no update rule: always enabled";
    }
}

TEST_F(WorkbenchAddinTest, ShortcutsRunTheirCommands)
{
    auto bench = Start();
    ASSERT_TRUE(bench->Window()->OpenPath(Write("Unit1.pas", "unit Unit1;\r\nend.\r\n")));
    std::string ran;
    vcl::TActionList* actions = bench->Window()->ActionList();
    // The six commands get a handler that only notes their name, so no dialog opens and a key that
    // reaches the wrong command shows up by name. `command` is a copy for each handler, since
    // `name` moves on with the loop.
    for (const char* name : {"Lokset", "AddUnit", "FindProject", "RenameUnit", "ConfigureTessaly",
                             "FindDeclaringUnit"}) {
        ASSERT_NE(actions->FindAction(name), nullptr) << name;
        std::string command = name;
        actions->FindAction(name)->SetOnExecute(
            [&ran, command](QObject*) { ran += command + " "; });
    }
    // The codes are VCL shortcuts, a key code plus modifier bits: 0x2000 Shift, 0x4000 Ctrl,
    // 0x8000 Alt. Ctrl+Shift+A is 0x4000 + 0x2000 + 0x41 = 0x6041, and Ctrl+Alt+U is 0x4000 +
    // 0x8000 + 0x55 = 0xC055.
    struct Row {
        const char* name;
        TShortCut keys;
        const char* ran;
    } rows[] = {
        {"Ctrl+U", 0x4055, "Lokset "},
        {"Alt+F11", 0x807A, "AddUnit "},
        {"Ctrl+Alt+U", 0xC055, "FindProject "},
        {"Ctrl+Shift+A", 0x6041, "FindDeclaringUnit "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ran.clear();
        EXPECT_TRUE(bench->PressShortCut(row.keys));
        // The whole string is compared, so a command that ran twice, giving "Lokset Lokset ",
        // fails as surely as one that did not run.
        EXPECT_EQ(ran, row.ran);
    }

    // Real key presses, the keys shown on the items notwithstanding: each runs its command once.
    QMainWindow* window = bench->MainWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    struct KeyRow {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* ran;
    } keyRows[] = {
        {"Ctrl+U", Qt::Key_U, Qt::ControlModifier, "Lokset "},
        {"Alt+F11", Qt::Key_F11, Qt::AltModifier, "AddUnit "},
        {"Ctrl+Alt+U", Qt::Key_U, Qt::ControlModifier | Qt::AltModifier, "FindProject "},
        {"Ctrl+Shift+A", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "FindDeclaringUnit "},
    };
    for (const KeyRow& row : keyRows) {
        SCOPED_TRACE(row.name);
        ran.clear();
        // The key goes to the widget that has the focus, where a user's typing would arrive, so an
        // editor that swallowed the key would be noticed. The window stands in when nothing has
        // the focus.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, row.key, row.modifiers);
        EXPECT_EQ(ran, row.ran);
    }
}

// A name that no unit can have: the save says why, and Rename Unit stops as after a failed save.
TEST_F(WorkbenchAddinTest, RenameUnitToAnInvalidNameSaysWhyAndStops)
{
    const std::string unit =
        Write("Unit1.pas", "unit Unit1;\r\ninterface\r\nimplementation\r\nend.\r\n");
    auto bench = Start();
    std::string asked;
    AnswerYes(asked);
    // Plays the part of the save-as dialog: the path returned is the name the user chose. The unit
    // name is the file name without its extension, here "2bad name", which starts with a digit and
    // contains a space.
    bench->Core().SetSaveAsPrompt([&](const std::string&) -> std::optional<std::string> {
        return FDir.path().toStdString() + "/2bad name.pas";
    });
    ASSERT_TRUE(bench->Window()->OpenPath(unit));
    bench->UpdateActions();
    QAction* rename = MenuItem(*bench, "RenameUnit");
    ASSERT_NE(rename, nullptr);
    ASSERT_TRUE(rename->isEnabled());
    rename->trigger();
    // Since AnswerYes would let a later question go ahead and record it, exactly one message shows
    // that the command stopped at the save and never reached the question about scanning the
    // project.
    EXPECT_EQ(asked, "Workbench: \"2bad name\" is not a valid unit name\n");
    // The module is still found under its old path, so the refused save did not rename it in
    // memory either; the checks below cover the disk.
    EXPECT_EQ(bench->Core().FindModule(unit)->GetFileName(), unit);
    EXPECT_TRUE(bench->Core().Messages().empty());
    EXPECT_TRUE(std::filesystem::exists(unit));
    EXPECT_FALSE(std::filesystem::exists(FDir.path().toStdString() + "/2bad name.pas"));
}

TEST_F(WorkbenchAddinTest, RenameUnitWithoutModuleReportsItsAssertion)
{
    auto bench = Start();
    // UpdateActions is not called first. With no module open it would disable the item, as the "no
    // module" row above shows, and trigger() on a disabled action does nothing, so the assertion
    // would never be reached.
    MenuItem(*bench, "RenameUnit")->trigger();
    EXPECT_EQ(FAsked, "Assertion failure (uMain.pas, line 256)\n");
}

TEST_F(WorkbenchAddinTest, ConfigureEditsTheStoredExtensions)
{
    auto bench = Start();
    // The stored form has a dot before each extension and the dialog shows it without: ".pas,.inc"
    // appears as "pas,inc", and the typed "pas,dpr,inc" is stored as ".pas,.dpr,.inc".
    platform::WriteFindExtensions(".pas,.inc");
    std::string shown;
    // The dialog runs modally: answer it from inside its event loop.
    const auto answer = [&](QWidget& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("edExtensions");
        auto* ok = dialog.findChild<QPushButton*>("btnOK");
        // If another dialog came up, closing it ends its modal loop and the test fails on the
        // empty `shown` instead of hanging.
        if (!edit || !ok) {
            dialog.close();
            return;
        }
        // The text is read before it is overwritten; the click on OK comes last because it ends
        // the dialog.
        shown = edit->text().toStdString();
        edit->setText("pas,dpr,inc");
        ok->click();
    };
    EXPECT_TRUE(RunAnswering(answer, [&] { MenuItem(*bench, "ConfigureTessaly")->trigger(); }));
    EXPECT_EQ(shown, "pas,inc");
    EXPECT_EQ(platform::ReadFindExtensions(), ".pas,.dpr,.inc");
    EXPECT_EQ(FAsked, "");
}

TEST_F(WorkbenchAddinTest, FileMenuWithoutReopenFailsTheLoad)
{
    auto bench = Start(false);
    // Renames the entry the submenu is placed after, in both places where the name can sit, while
    // the add-in is not yet loaded. The load then has nothing to anchor its submenu to.
    for (QAction* item : FileMenu(*bench)->actions()) {
        if (item->objectName().compare("FileClosedFilesItem", Qt::CaseInsensitive) == 0)
            item->setObjectName("SomethingElse");
        if (item->menu() &&
            item->menu()->objectName().compare("FileClosedFilesItem", Qt::CaseInsensitive) == 0)
            item->menu()->setObjectName("SomethingElse");
    }
    std::string error;
    // The failure is returned to the caller with its text instead of escaping as an exception. The
    // checks after it make sure that the failed load left neither a wizard nor a submenu behind.
    EXPECT_FALSE(bench->LoadExpert(kAddIn, &error));
    EXPECT_NE(error.find("Assertion failure (uMain.pas, line 124)"), std::string::npos) << error;
    EXPECT_TRUE(bench->Core().Wizards().empty()) << "no wizard registered";
    EXPECT_EQ(TessalyMenu(*bench), nullptr);
    bench->Shutdown();
}

TEST_F(WorkbenchAddinTest, ShutdownLeavesNoActionOfTheAddIn)
{
    const char* names[] = {"Lokset",     "AddUnit",          "FindProject",
                           "RenameUnit", "ConfigureTessaly", "FindDeclaringUnit"};
    {
        auto bench = Start();
        ASSERT_NE(bench->Window()->ActionList()->FindAction("Lokset"), nullptr);
        bench->Shutdown();
        EXPECT_EQ(bench->MainWindow(), nullptr);
        // Objects released with deleteLater go only when their deferred-delete events are
        // delivered. No event loop runs here, so they are delivered by hand; otherwise actions
        // already on their way out could still be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const char* name : names) {
            SCOPED_TRACE(name);
            // findChild searches the whole tree below the application object, so an action left at
            // any depth there is found by its name.
            EXPECT_EQ(QCoreApplication::instance()->findChild<QObject*>(name), nullptr);
        }
    }
    // A second load in the same process starts afresh.
    auto again = Start();
    EXPECT_EQ(again->Core().Wizards().size(), 1u);
    EXPECT_NE(TessalyMenu(*again), nullptr);
}

// The file names of a folder, sorted, one a line.
std::string Listing(const std::filesystem::path& dir)
{
    // Directory iteration has no defined order, so the names are sorted to be comparable. The sort
    // is by character code: '.' comes before letters and capitals before small letters, hence
    // Demo.groupproj, DemoTests.dpr, uClients.pas.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names)
        out += name + "\n";
    return out;
}

// Reads the bytes unchanged, so comparisons also notice altered line ends. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole command as a user runs it: the demo group open, Rename Unit chosen from the menu with
// the keys, the save-as and the scan question answered, then the workbench closed with Discard
// for anything still unsaved. Free Pascal then judges the program as it is on disk.
TEST_F(WorkbenchAddinTest, RenameUnitFromTheMenuCorrectsTheDemoProject)
{
    namespace fs = std::filesystem;
    const fs::path root = FDir.path().toStdString();
    const fs::path examples = fs::path(TESSALY_SOURCE_DIR) / "examples";
    fs::copy(examples / "Demo", root / "Demo", fs::copy_options::recursive);
    fs::copy(examples / "lib", root / "lib", fs::copy_options::recursive);
    const fs::path demo = root / "Demo";
    // A compiled unit left beside the old source goes with it.
    std::ofstream(demo / "uCustomers.dcu") << "compiled";

    auto bench = Start();
    std::string asked;
    // Replaces the handler set by Start. Yes goes only to boxes titled "Rename Unit", which lets
    // the scan run; anything the workbench itself asks gets No and still appears in `asked`.
    platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string& caption, unsigned) {
            asked += caption + ": " + text + "\n";
            return caption == "Rename Unit" ? platform::IDYES : platform::IDNO;
        });
    bench->Core().SetSaveAsPrompt([&](const std::string&) -> std::optional<std::string> {
        return (demo / "uClients.pas").string();
    });
    // The group is opened first and the unit after it, so that the unit is the front module when
    // Rename Unit runs while its project is already known.
    ASSERT_TRUE(bench->Window()->OpenPath((demo / "Demo.bpg").string()));
    ASSERT_TRUE(bench->Window()->OpenPath((demo / "uCustomers.pas").string()));
    bench->UpdateActions();
    QAction* rename = MenuItem(*bench, "RenameUnit");
    ASSERT_NE(rename, nullptr);
    ASSERT_TRUE(rename->isEnabled());
    RenameUnitByKeys(*bench);

    EXPECT_EQ(asked, "Rename Unit: Unit uCustomers was successfully renamed to uClients.\r"
                     "Would you like to scan Demo files and correct all uCustomers references to "
                     "uClients?\n");
    // The folder is cut from each path because it differs from run to run; line and column stay,
    // so the places reported are checked too.
    std::string messages;
    for (const workbench::TToolMessage& m : bench->Core().Messages())
        messages += fs::path(m.FileName).filename().string() + ":" + std::to_string(m.Line) + ":" +
                    std::to_string(m.Column) + ": [" + m.Prefix + "] " + m.Text + "\n";
    // The save itself renamed the entries of both projects, in their sources and their project
    // files: each is a line, as the unit the scan corrected is.
    EXPECT_EQ(messages, "Demo.dpr:9:3: [Rename Unit] Replaced uCustomers with uClients\n"
                        "Demo.dproj:44:28: [Rename Unit] Replaced uCustomers with uClients\n"
                        "DemoTests.dpr:10:3: [Rename Unit] Replaced uCustomers with uClients\n"
                        "DemoTests.dproj:33:28: [Rename Unit] Replaced uCustomers with uClients\n"
                        "uOrders.pas:6:3: [Rename Unit] Replaced uCustomers with uClients\n");
    std::string shown;
    for (int i = 0; i < bench->Window()->MessageView()->count(); ++i)
        shown += bench->Window()->MessageView()->item(i)->text().toStdString() + "\n";
    // The view writes the same message in another layout: "Demo.dpr:9:3: [Rename Unit] ..."
    // becomes "[Rename Unit] Demo.dpr(9,3): ...". With no items, find gives npos, npos + 1 wraps
    // to 0, and an empty string is compared.
    EXPECT_EQ(shown.substr(0, shown.find('\n') + 1),
              "[Rename Unit] Demo.dpr(9,3): Replaced uCustomers with uClients\n");
    EXPECT_EQ(bench->Window()->MessageView()->count(), 5);

    // Everything the rename changed is saved already: nothing is asked, and a Discard of the
    // buffers would lose nothing.
    const bool questioned = RunAnswering(
        [](QWidget& dialog) {
            // Runs only if closing does bring up a dialog. Discard then ends it, so an unexpected
            // question is reported by the check below and does not block the test.
            if (auto* box = qobject_cast<QMessageBox*>(&dialog))
                box->button(QMessageBox::Discard)->click();
        },
        [&] { bench->MainWindow()->close(); });
    EXPECT_FALSE(questioned) << "a save question after the rename";
    bench->Shutdown();
    EXPECT_EQ(Listing(demo), "Demo.bpg\nDemo.dpr\nDemo.dproj\nDemo.groupproj\nDemoTests.dpr\n"
                             "DemoTests.dproj\nuClients.pas\nuMainForm.dfm\nuMainForm.pas\n"
                             "uOrders.pas\n")
        << "uCustomers.pas and uCustomers.dcu are gone";

    // Every file of the active project that named the unit names it anew, and nothing else in
    // them changed. DemoTests.dpr, the group's other project, is not scanned.
    struct Row {
        const char* file;
        const char* original; // the demo's own file it was copied from
        const char* before;
        const char* after;
    } rows[] = {
        {"Demo.dpr", "Demo.dpr", "  uCustomers in 'uCustomers.pas',\n",
         "  uClients in 'uClients.pas',\n"},
        {"uOrders.pas", "uOrders.pas", "  uCustomers, Demo.Money;\n", "  uClients, Demo.Money;\n"},
        {"uClients.pas", "uCustomers.pas", "unit uCustomers;\n", "unit uClients;\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        // The expected text is the demo's own file with one line exchanged, so comparing whole
        // files shows both that the line changed and that nothing around it did. The asserted find
        // matters because replace throws on npos.
        std::string expected = ReadFile(examples / "Demo" / row.original);
        ASSERT_NE(expected.find(row.before), std::string::npos);
        expected.replace(expected.find(row.before), strlen(row.before), row.after);
        EXPECT_EQ(ReadFile(demo / row.file), expected);
    }

    // Comes after the other checks, so a machine without the compiler still runs them and skips
    // only the compilation.
    if (std::system("command -v fpc >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "fpc is not installed";
    const std::string sources = Listing(demo);
    fs::create_directories(root / "out");
    // The cd makes ../lib resolve to the copied library beside Demo. Program and compiled units go
    // to `out`, which keeps the source folder clean for the last listing, and the log is kept to
    // be shown if the compiler fails.
    const std::string compile = "cd '" + demo.string() + "' && fpc -Mdelphi -Fu../lib -FE'" +
                                (root / "out").string() + "' -FU'" + (root / "out").string() +
                                "' Demo.dpr >'" + (root / "fpc.log").string() + "' 2>&1";
    EXPECT_EQ(std::system(compile.c_str()), 0) << ReadFile(root / "fpc.log");
    EXPECT_EQ(Listing(demo), sources) << "the compiler wrote nothing beside the sources";
}

// Saved over another unit of the project, uOrders would replace uCustomers' code and both
// projects would list uCustomers twice: the save refuses, and the rename changes nothing.
TEST_F(WorkbenchAddinTest, RenameUnitOntoAnotherUnitOfTheProjectIsRefusedAndChangesNothing)
{
    namespace fs = std::filesystem;
    const fs::path demo = CopyDemo(FDir.path().toStdString());
    const std::string listing = Listing(demo);
    // Contents are taken before the workbench starts, so they hold the state before anything could
    // write to the folder.
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(demo))
        files.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));

    auto bench = Start();
    std::string asked;
    AnswerYes(asked);
    // The path returned belongs to an existing unit of the same project, which is what the save
    // has to refuse.
    bench->Core().SetSaveAsPrompt([&](const std::string&) -> std::optional<std::string> {
        return (demo / "uCustomers.pas").string();
    });
    ASSERT_TRUE(bench->Window()->OpenPath((demo / "Demo.bpg").string()));
    ASSERT_TRUE(bench->Window()->OpenPath((demo / "uOrders.pas").string()));
    bench->UpdateActions();
    ASSERT_TRUE(MenuItem(*bench, "RenameUnit")->isEnabled());
    RenameUnitByKeys(*bench);

    // Boxes are answered Yes here, so a question about overwriting would be recorded and agreed
    // to. The refusal as the only text shows that no such choice was offered.
    EXPECT_EQ(asked, "Workbench: \"" + (demo / "uCustomers.pas").string() +
                         "\" is another module of the project \"" + (demo / "Demo.dproj").string() +
                         "\": choose another name\n");
    EXPECT_TRUE(bench->Core().Messages().empty());
    EXPECT_EQ(bench->Core().CurrentModule()->GetFileName(), (demo / "uOrders.pas").string());
    // A module can have several files, such as a unit and its form, so each buffer is checked.
    // This finds changes that were made in memory and not saved, which the comparison on disk
    // below could not show.
    for (int32_t m = 0; m < bench->Core().ModuleCount(); ++m) {
        ota::TComPtr<ota::IOTAModule> module = bench->Core().Module(m);
        for (int32_t i = 0; i < module->GetModuleFileCount(); ++i)
            EXPECT_FALSE(workbench::EditBufferOf(module.Get(), i)->Modified())
                << module->GetFileName();
    }
    bench->Shutdown();
    EXPECT_EQ(Listing(demo), listing) << "nothing deleted, nothing new";
    // The listing catches files added or deleted, and this catches a file rewritten under its own
    // name.
    for (const auto& [name, text] : files)
        EXPECT_EQ(ReadFile(demo / name), text) << name;
}

} // namespace

/*
 * Runs complete workbenches against a real add-in library and checks how it is loaded, tied to
 * menus and keys, allowed to fail and unloaded. The add-in's own log is the main witness: it gets
 * a line at stages such as init, bind, execute and terminate, so one string comparison shows both
 * what ran and in which order. Message boxes are read back from FBoxes, and an environment
 * variable makes the add-in's command fail on demand. The log and that variable outlive a
 * workbench, so the fixture resets them before each test.
 */
#include "uShellTestUtil.h"

#include "tests/addin/uTestAddin.h"
#include "workbench/core/uSettings.h"
#include "workbench/shell/uEditorWidget.h"
#include "workbench/shell/uKeyboardServices.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uMessageView.h"
#include "workbench/shell/uWorkbench.h"

#include "platform/uActions.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace shelltest;
using workbench::TWorkbench;
using workbench::TWorkbenchOptions;

TWorkbenchOptions WithTestAddin()
{
    TWorkbenchOptions options = Plain();
    options.Experts = {TestAddinPath()};
    return options;
}

// The object names of a menu's items in order; a submenu as "name>", a separator as "-".
std::string RenderMenu(QMenu* menu)
{
    // Items A and B with a separator between them, B opening a submenu, give "A - B>"; an empty
    // menu gives an empty string.
    std::string out;
    for (QAction* item : menu->actions()) {
        if (!out.empty())
            out += " ";
        out += item->isSeparator() ? "-" : item->objectName().toStdString();
        if (item->menu())
            out += ">";
    }
    return out;
}

// FDir and FBoxes are members, so they exist before a test's body runs and outlive the workbench
// it creates as a local, including that workbench's teardown.
class WorkbenchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearAddinLog();
        unsetenv(testaddin::FaultVariable);
    }
    // Repeated after the test so that a fault set by the last row of a table does not leak into
    // later tests of the same process.
    void TearDown() override { unsetenv(testaddin::FaultVariable); }
    // A unit open in the workbench and its window shown in front, so real key presses reach it.
    void ShowWithUnitOpen(TWorkbench& bench)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(bench.Core().OpenFile(FDir.Write("Unit1.pas", "unit Unit1;\r\nend.\r\n")));
        QMainWindow* window = bench.MainWindow();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    TTempDir FDir;
    TRecordedBoxes FBoxes;
};

TEST_F(WorkbenchTest, LoadsTheAddinAndTearsDownInOrder)
{
    // QPointer turns null by itself when the window is destroyed, so it can still be asked after
    // Shutdown, when a plain pointer would dangle.
    QPointer<QMainWindow> window;
    {
        TWorkbench bench(WithTestAddin());
        window = bench.MainWindow();
        EXPECT_EQ(AddinLog(), "init\nbind\n");
        ASSERT_EQ(bench.Core().Wizards().size(), 1u);
        EXPECT_EQ(bench.Core().Wizards()[0]->GetIDString(), "Tessaly.TestAddin");
        EXPECT_EQ(bench.Keyboard().BindingCount(), 1);
        EXPECT_TRUE(IsMapped("libtessaly_test_addin.so"));
        EXPECT_EQ(RenderMenu(window->menuBar()->actions().first()->menu()),
                  "FileNewUnitItem FileOpenItem FileOpenProjectItem FileClosedFilesItem> "
                  "TestAddinCommand - FileSaveItem FileSaveAsItem FileSaveAllItem FileCloseItem - "
                  "FileExitItem");

        bench.Shutdown();
        EXPECT_TRUE(window.isNull()) << "the main window is destroyed by Shutdown";
        EXPECT_EQ(bench.MainWindow(), nullptr);
        // At terminate the main window still exists, and at unload it is gone. The keyboard
        // binding is destroyed between the two, while the library that holds its code is still
        // loaded.
        EXPECT_EQ(AddinLog(), "init\nbind\nterminate mainform=yes\nbinding destroyed\n"
                              "unload mainform=no\n");
        EXPECT_FALSE(IsMapped("libtessaly_test_addin.so"));
        EXPECT_TRUE(bench.Core().Wizards().empty());
        bench.Shutdown(); // a second call does nothing
    }
    // The destructor has run by now, after two calls of Shutdown; the unchanged log shows that the
    // add-in was not told to end a second time.
    EXPECT_EQ(AddinLog(), "init\nbind\nterminate mainform=yes\nbinding destroyed\n"
                          "unload mainform=no\n");
    EXPECT_TRUE(FBoxes.Asked.empty());
}

TEST_F(WorkbenchTest, AddinsFromTheSettingsAreLoadedToo)
{
    // The settings' list is loaded unless the caller says no.
    workbench::TWorkbenchOptions options;
    options.InstallQtSeams = false;
    {
        TWorkbench first(options);
        EXPECT_EQ(AddinLog(), "");
    }
    workbench::SaveExperts({TestAddinPath()});
    {
        TWorkbench bench(options);
        EXPECT_EQ(AddinLog(), "init\nbind\n");
    }
    {
        // The workbench of the round before logged its teardown too, so the log is emptied before
        // checking that this one adds nothing.
        ClearAddinLog();
        options.LoadExpertsFromSettings = false;
        TWorkbench bench(options);
        EXPECT_EQ(AddinLog(), "");
    }
    // The saved list outlasts the workbenches, so it is emptied again; otherwise later tests that
    // load from the settings would find the add-in.
    workbench::SaveExperts({});
}

TEST_F(WorkbenchTest, BoundKeyRunsTheMenuItemOnlyWhenEnabled)
{
    TWorkbench bench(WithTestAddin());
    const std::string unit =
        FDir.Write("Unit1.pas", "unit Unit1;\r\ninterface\r\nimplementation\r\nend.\r\n");

    // The command is enabled only while a module is current: no module, nothing runs.
    EXPECT_TRUE(bench.PressShortCut(testaddin::ShortCut));
    // PressShortCut returned true although nothing ran: it reports that the keys are bound, not
    // that the item was triggered.
    EXPECT_EQ(AddinLog(), "init\nbind\n");
    EXPECT_FALSE(bench.PressShortCut(testaddin::ShortCut | ota::scAlt)) << "keys bound to nothing";

    ASSERT_TRUE(bench.Core().OpenFile(unit));
    EXPECT_TRUE(bench.PressShortCut(testaddin::ShortCut));
    EXPECT_EQ(AddinLog(), "init\nbind\nexecute\n");
    ASSERT_EQ(bench.Core().Messages().size(), 1u);
    auto* view = bench.Window()->MessageView();
    ASSERT_EQ(view->count(), 1);
    EXPECT_EQ(view->item(0)->text().toStdString(), "[Test Add-in] Command ran");
    EXPECT_TRUE(FBoxes.Asked.empty());
}

TEST_F(WorkbenchTest, RealKeyPressRunsTheBoundItem)
{
    TWorkbench bench(WithTestAddin());
    QMainWindow* window = bench.MainWindow();
    ASSERT_NO_FATAL_FAILURE(ShowWithUnitOpen(bench));
    // Goes through Qt's own event delivery, which is why the window had to be active, where
    // PressShortCut asks the workbench directly.
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(AddinLog(), "init\nbind\nexecute\n");
}

TEST_F(WorkbenchTest, BoundKeysShowBesideTheirItemAndRunItOnce)
{
    TWorkbench bench(WithTestAddin());
    QMainWindow* window = bench.MainWindow();
    ASSERT_NO_FATAL_FAILURE(ShowWithUnitOpen(bench));
    QAction* item =
        workbench::TKeyboardServices::FindMenuItem(window->menuBar(), "TestAddinCommand");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut().toString().toStdString(), "Ctrl+Shift+K");
    EXPECT_EQ(item->text().toStdString().find('\t'), std::string::npos) << "the caption is kept";

    // Wherever the focus is, each press runs the command once: through the binding, not the
    // item. Pressed twice, as Qt takes turns between shortcuts that match one key.
    struct {
        const char* name;
        QWidget* focus;
    } rows[] = {
        {"editor", bench.Window()->CurrentEditor()},
        {"menu bar", window->menuBar()},
    };
    // The log counts runs of the command, this counter the signals of the menu item. Both must
    // read 2 after two presses: a key answered by the binding and by the item's own shortcut would
    // push them higher, and a press lost between two matching shortcuts would leave them lower.
    int triggered = 0;
    QObject::connect(item, &QAction::triggered, [&] { ++triggered; });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.focus, nullptr);
        ClearAddinLog();
        triggered = 0;
        row.focus->setFocus();
        QTest::keyClick(row.focus, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(row.focus, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(AddinLog(), "execute\nexecute\n");
        EXPECT_EQ(triggered, 2);
    }

    // Keys no longer bound are no longer shown.
    bench.Keyboard().ReleaseAll();
    EXPECT_TRUE(item->shortcuts().isEmpty());
}

TEST_F(WorkbenchTest, CommandErrorsAreShownAndTheSilentAbortIsNot)
{
    struct {
        const char* name;
        const char* fault;
        const char* shown; // "" = no message box
    } rows[] = {
        {"error", "error", "Test add-in: the command failed"},
        {"silent abort", "abort", ""},
    };
    TWorkbench bench(WithTestAddin());
    ASSERT_TRUE(bench.Core().OpenFile(FDir.Write("Unit1.pas", "unit Unit1;\r\nend.\r\n")));
    auto* item = workbench::TKeyboardServices::FindMenuItem(bench.MainWindow()->menuBar(),
                                                            "testaddincommand");
    ASSERT_NE(item, nullptr) << "names are compared without regard to case";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FBoxes.Asked.clear();
        // Set only now, after the add-in has loaded. The last argument, 1, lets setenv overwrite
        // the value left by the row before.
        setenv(testaddin::FaultVariable, row.fault, 1);
        // QAction::trigger does nothing on a disabled item, so the item's state must first be
        // brought up to date with the open unit.
        bench.UpdateActions();
        item->trigger(); // as the menu does
        EXPECT_TRUE(bench.PressShortCut(testaddin::ShortCut));
        if (*row.shown) {
            ASSERT_EQ(FBoxes.Asked.size(), 2u) << "once from the menu, once from the key";
            EXPECT_EQ(FBoxes.Asked[0].Text, row.shown);
            EXPECT_EQ(FBoxes.Asked[0].Flags, platform::MB_OK | platform::MB_ICONERROR);
        } else {
            EXPECT_TRUE(FBoxes.Asked.empty());
        }
    }
    EXPECT_EQ(AddinLog(), "init\nbind\n") << "the command never ran to its end";
}

TEST_F(WorkbenchTest, LoadFailuresAreShownAndTheWorkbenchGoesOn)
{
    struct {
        const char* name;
        std::string path;
        bool breakMenus;
        std::string error; // a prefix of the error text
    } rows[] = {
        {"not a library", FDir.Write("notes.txt", "plain text"), false, ""},
        {"no entry point", TESSALY_BINARY_DIR "/bin/libtessaly_ota.so", false,
         "The library has no entry point INITWIZARD0001"},
        {"entry point fails", TestAddinPath(), true, "Assertion failure (uTestAddin.pas, line 1)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ClearAddinLog();
        FBoxes.Asked.clear();
        workbench::TWorkbenchOptions options;
        options.LoadExpertsFromSettings = false;
        options.InstallQtSeams = false;
        TWorkbench bench(options);
        // With the menu bar emptied, the add-in's entry point fails with an assertion, which must
        // come back as an error text and not escape as an exception.
        if (row.breakMenus)
            bench.MainWindow()->menuBar()->clear();
        std::string error;
        EXPECT_FALSE(bench.LoadExpert(row.path, &error));
        EXPECT_FALSE(error.empty());
        // Only the start is compared, so the row with an empty prefix accepts whatever text the
        // failure gives, as long as there is one.
        EXPECT_EQ(error.substr(0, row.error.size()), row.error);
        ASSERT_EQ(FBoxes.Asked.size(), 1u);
        EXPECT_EQ(FBoxes.Asked[0].Text,
                  "The add-in " + row.path + " could not be loaded:\n" + error);
        // The workbench goes on: its own commands still work.
        EXPECT_TRUE(bench.Core().OpenFile(FDir.Write("Unit1.pas", "unit Unit1;\r\nend.\r\n")));
        bench.Shutdown();
        // This matters most for the row whose entry point failed: its library was already loaded
        // by then and must not stay mapped.
        EXPECT_FALSE(IsMapped("libtessaly_test_addin.so"));
    }
}

TEST_F(WorkbenchTest, RemovedBindingDropsItsKeys)
{
    TWorkbench bench(WithTestAddin());
    ASSERT_TRUE(bench.Core().OpenFile(FDir.Write("Unit1.pas", "unit Unit1;\r\nend.\r\n")));
    bench.Keyboard().RemoveKeyboardBinding(0);
    EXPECT_EQ(AddinLog(), "init\nbind\nbinding destroyed\n") << "the host held the last reference";
    EXPECT_EQ(bench.Keyboard().BindingCount(), 0);
    EXPECT_FALSE(bench.PressShortCut(testaddin::ShortCut));
    bench.Keyboard().RemoveKeyboardBinding(0); // unknown now: nothing happens
    bench.Shutdown();
    // In LoadsTheAddinAndTearsDownInOrder the binding is destroyed after terminate. Here it went
    // earlier, so Shutdown adds only the terminate and unload lines.
    EXPECT_EQ(AddinLog(),
              "init\nbind\nbinding destroyed\nterminate mainform=yes\nunload mainform=no\n");
}

TEST_F(WorkbenchTest, KeysWithAHandlerCallItAndTheNewestBindingWins)
{
    workbench::TWorkbenchOptions options;
    options.LoadExpertsFromSettings = false;
    options.InstallQtSeams = false;
    TWorkbench bench(options);
    std::vector<std::string> calls;
    // The lambda captures nothing and reaches the list through the context pointer given to
    // AddKeys, so calls must stay alive as long as the key can be pressed.
    const ota::TKeyBindingProc record = [](void* context, ota::TShortCut key, int&) {
        static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(key));
    };
    workbench::TKeyboardServices& keyboard = bench.Keyboard();
    // The handler records the key as decimal text: 0x4055 is 16384 + 85, hence the "16469"
    // expected below.
    const ota::TShortCut ctrlU = 0x4055;
    ASSERT_TRUE(keyboard.AddKeys(100, {ctrlU}, record, &calls, ""));
    EXPECT_TRUE(bench.PressShortCut(ctrlU));
    EXPECT_EQ(calls, std::vector<std::string>{"16469"});

    // A later binding of the same key takes it over, and gives it back when it goes.
    ASSERT_TRUE(keyboard.AddKeys(101, {ctrlU}, nullptr, nullptr, "viewmessagesitem"));
    QWidget* messages = bench.Window()->MessageView()->parentWidget();
    // The view must start hidden, or finding it visible after the key press would prove nothing.
    ASSERT_TRUE(messages->isHidden());
    EXPECT_TRUE(bench.PressShortCut(ctrlU));
    EXPECT_FALSE(messages->isHidden()) << "View > Messages ran";
    EXPECT_EQ(calls.size(), 1u) << "and the handler did not";
    keyboard.RemoveKeyboardBinding(101);
    // The count goes from 1 to 2: with binding 101 gone, binding 100 answers the key again without
    // being added anew.
    EXPECT_TRUE(bench.PressShortCut(ctrlU));
    EXPECT_EQ(calls.size(), 2u);

    // A name no menu item bears does nothing.
    ASSERT_TRUE(keyboard.AddKeys(102, {0x807A}, nullptr, nullptr, "NoSuchItem"));
    EXPECT_TRUE(bench.PressShortCut(0x807A));
    EXPECT_FALSE(keyboard.AddKeys(103, {0x40FF}, nullptr, nullptr, "FileSaveAllItem"))
        << "a key without a Qt key cannot be bound";
    EXPECT_TRUE(FBoxes.Asked.empty());
}

} // namespace

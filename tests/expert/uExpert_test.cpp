// The add-in loaded through its entry point into a host built on the workbench core: lifetime,
// identities, commands, menu, images, shortcuts and the enable rules on real files.

#include "uTestHost.h"

#include "platform/uDialogs.h"
#include "platform/uForms.h"
#include "platform/uSysUtils.h"

#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace ota;
using testhost::THost;
using testhost::TMenuShape;

namespace {

// Loads the add-in into a THost and compares what the host recorded, the rendered File menu and
// the state of the actions with literal text. Join turns the host's log into one string, so a
// wrong order or a missing call shows up as a text difference. The fixture first points
// XDG_RUNTIME_DIR at its own temporary directory, because a successful load leaves a locked file
// there. Failure cases refuse a service or leave out parts of the menu before Load; the unload
// cases vary who lets go first and check what remains.
std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

class ExpertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // The named mutex's file goes into this test's own directory.
        setenv("XDG_RUNTIME_DIR", FDir.path().toStdString().c_str(), 1);
    }
    std::string Write(const std::string& name, const std::string& text = "unit X;\r\nend.\r\n")
    {
        std::filesystem::path path = std::filesystem::path(FDir.path().toStdString()) / name;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps the line ends exactly as given. The stream is a temporary, so the file
        // is closed before its path is returned and can be opened by the host at once.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // A member of the fixture, so the directory outlives the hosts, which are locals of the test
    // bodies.
    QTemporaryDir FDir;
};

TEST_F(ExpertTest, LoadBuildsCommandsThenBindingThenWizard)
{
    THost host;
    ASSERT_TRUE(host.Load());
    // The numbers after the arrows are what the host gave back for the binding and the wizard. The
    // unload test expects the same 3 and 7 in the removal calls, so a load that mixed them up
    // would be noticed there.
    EXPECT_EQ(Join(host.Log), "AddMasked LOKSETIMAGE\n"
                              "AddMasked ADDUNITIMAGE\n"
                              "GetMainMenu\n"
                              "AddKeyboardBinding QV.Tessaly -> 3\n"
                              "AddWizard QV.Tessaly -> 7\n");
    EXPECT_NE(host.Terminate, nullptr);
    EXPECT_EQ(host.RegisterProcCalls, 0) << "the registration procedure is never called";
}

// The binding is removed by its destructor, which runs once both the expert and the keyboard
// services have let go of it, whichever goes last.
TEST_F(ExpertTest, UnloadRemovesWizardThenBindingWhenLastReleased)
{
    struct Row {
        const char* name;
        bool keyboardFirst;
        const char* log;
    } rows[] = {
        {"expert released first", false, "RemoveWizard 7\n--\nRemoveKeyboardBinding 3\n"},
        {"keyboard services first", true, "--\nRemoveWizard 7\nRemoveKeyboardBinding 3\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        THost host;
        ASSERT_TRUE(host.Load());
        // Drops the lines written by the load, so that the comparison below sees the unload alone.
        host.Log.clear();
        if (row.keyboardFirst) {
            host.ReleaseKeyboardBindings();
            // The marker separates the effects of the two releases. Here nothing may stand before
            // it, because the expert still holds the binding; in the other order "RemoveWizard 7"
            // comes before it and the binding's removal after it.
            host.Log.push_back("--");
            host.Terminate();
        } else {
            host.Terminate();
            host.Log.push_back("--");
            host.ReleaseKeyboardBindings();
        }
        EXPECT_EQ(Join(host.Log), row.log);
        EXPECT_TRUE(host.Wizards().empty());
    }
}

TEST_F(ExpertTest, IdentitiesAndInterfaceQueries)
{
    THost host;
    ASSERT_TRUE(host.Load());
    ASSERT_EQ(host.Wizards().size(), 1u);
    ASSERT_EQ(host.Bindings().size(), 1u);
    // These pointers hold references of their own. They are declared after the host and so
    // released before it is destroyed.
    TComPtr<IOTAWizard> wizard = host.Wizards()[0];
    TComPtr<IOTAKeyboardBinding> binding = host.Bindings()[0];

    EXPECT_EQ(wizard->GetIDString(), "QV.Tessaly");
    EXPECT_EQ(wizard->GetName(), "Tessaly");
    EXPECT_EQ(wizard->GetState(), 0) << "neither enabled nor checked";
    EXPECT_EQ(binding->GetName(), "QV.Tessaly");
    EXPECT_EQ(binding->GetDisplayName(), "Tessaly Shortucuts");
    EXPECT_EQ(binding->GetBindingType(), btPartial);

    // The binding answers its three identities with one and the same interface.
    void* asBinding = Supports<IOTAKeyboardBinding>(binding).Get();
    // Compared as plain addresses: each query has to lead back to the very pointer it started
    // from, not merely to an interface that behaves alike.
    EXPECT_EQ(asBinding, binding.Get());
    EXPECT_EQ(static_cast<void*>(Supports<IOTANotifier>(binding).Get()), asBinding);
    EXPECT_EQ(static_cast<void*>(Supports<IInterface>(binding).Get()), asBinding);
    EXPECT_FALSE(Supports<IOTAWizard>(binding));

    EXPECT_TRUE(Supports<IOTAWizard>(wizard));
    EXPECT_TRUE(Supports<IOTANotifier>(wizard));
    EXPECT_FALSE(Supports<IOTAKeyboardBinding>(wizard));

    // Execute, AfterSave and Modified are expected to do nothing visible. The menu text and the
    // log length are taken first, so that a changed item or a single further host call would show.
    const std::string menu = host.RenderFileMenu();
    const size_t logSize = host.Log.size();
    wizard->Execute();
    wizard->AfterSave();
    wizard->Modified();
    EXPECT_EQ(host.RenderFileMenu(), menu);
    EXPECT_EQ(host.Log.size(), logSize);
}

TEST_F(ExpertTest, SubmenuFollowsReopenWithItemsInMenuOrder)
{
    struct Row {
        const char* name;
        TMenuShape shape;
        // In the rendered text `|` separates items, `-` is a separator line, and brackets enclose
        // a submenu with its title before the colon. The star stands on Lokset and Add Unit, the
        // two commands that the action test expects to have an image index of 0 or more.
        const char* menu;
    } rows[] = {
        {"reopen item", TMenuShape::Normal,
         "New Unit|Open...|Reopen|[Tessaly: Lok&set...*|Find &Project...|&Add Unit...*|"
         "&Rename Unit...|&Configure Tessaly...|Find &Declaring Unit...]|-|Save"},
        {"reopen submenu, name in other case", TMenuShape::ReopenAsSubmenu,
         "New Unit|Open...|[Reopen: ]|[Tessaly: Lok&set...*|Find &Project...|&Add Unit...*|"
         "&Rename Unit...|&Configure Tessaly...|Find &Declaring Unit...]|-|Save"},
        {"reopen last", TMenuShape::ReopenLast,
         "New Unit|Open...|-|Save|Reopen|[Tessaly: Lok&set...*|Find &Project...|&Add Unit...*|"
         "&Rename Unit...|&Configure Tessaly...|Find &Declaring Unit...]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        THost host(row.shape);
        ASSERT_TRUE(host.Load());
        EXPECT_EQ(host.RenderFileMenu(), row.menu);

        QMenu* tessaly = nullptr;
        // The submenu is looked up by its title because it has no object name to search for, as
        // the checks below require.
        for (QAction* action : host.MainMenu()->actions().first()->menu()->actions())
            if (action->menu() && action->menu()->title() == "Tessaly")
                tessaly = action->menu();
        ASSERT_NE(tessaly, nullptr);
        EXPECT_TRUE(tessaly->menuAction()->objectName().isEmpty());
        EXPECT_TRUE(tessaly->objectName().isEmpty());
        EXPECT_TRUE(tessaly->menuAction()->isEnabled());
        EXPECT_FALSE(tessaly->menuAction()->isChecked());
        EXPECT_TRUE(tessaly->menuAction()->shortcut().isEmpty());

        std::string items;
        for (QAction* action : tessaly->actions()) {
            auto* item = qobject_cast<vcl::TMenuItem*>(action);
            // These are ASSERTs because the lines after them dereference the pointers.
            ASSERT_NE(item, nullptr);
            ASSERT_NE(item->Action(), nullptr);
            // The items belong to the application object, not to the menu that shows them, so
            // deleting the menu alone would not delete them. UnloadLeavesNothingOfTheAddInBehind
            // searches under the same object for that reason.
            EXPECT_EQ(item->parent(), QCoreApplication::instance()) << item->Name();
            items += item->Name() + "=" + item->Action()->Name() + " ";
        }
        // Each item carries the name of its action. The order is that of the menu, where
        // FindProject is second; in the action list it is third, after AddUnit.
        EXPECT_EQ(items, "Lokset=Lokset FindProject=FindProject AddUnit=AddUnit "
                         "RenameUnit=RenameUnit ConfigureTessaly=ConfigureTessaly "
                         "FindDeclaringUnit=FindDeclaringUnit ");
    }
}

TEST_F(ExpertTest, ActionsInCreationOrderWithImages)
{
    THost host;
    ASSERT_TRUE(host.Load());
    std::string actions;
    for (vcl::TAction* action : host.ActionList()->Actions()) {
        actions += action->Name() + " \"" + action->Caption() + "\" " + action->Category() +
                   " image " + std::to_string(action->ImageIndex()) +
                   (action->HasUpdateHandler() ? " updated" : "") + "\n";
        // The actions are owned by the main form, unlike the menu items, which the application
        // owns.
        EXPECT_EQ(action->parent(), vcl::Application().MainForm());
    }
    // An image index of -1 goes with the commands for which no image was added. "updated" marks
    // the three actions that have an update handler, the same three whose enabled state
    // EnableRulesOnRealFiles checks.
    EXPECT_EQ(actions, "Lokset \"Lok&set...\" Tessaly image 0\n"
                       "AddUnit \"&Add Unit...\" Tessaly image 1 updated\n"
                       "FindProject \"Find &Project...\" Tessaly image -1\n"
                       "RenameUnit \"&Rename Unit...\" Tessaly image -1 updated\n"
                       "ConfigureTessaly \"&Configure Tessaly...\" Tessaly image -1\n"
                       "FindDeclaringUnit \"Find &Declaring Unit...\" Tessaly image -1 updated\n");

    ASSERT_EQ(host.AddedImages().size(), 2u);
    for (const testhost::TAddedImage& image : host.AddedImages()) {
        SCOPED_TRACE(image.Name);
        EXPECT_EQ(image.Mask, 0x008080u) << "teal, from pixel (0, 0)";
        EXPECT_EQ(image.Width, 16);
        EXPECT_EQ(image.Height, 16);
        EXPECT_EQ(image.ColorCount, 16);
    }
    // The teal corner became transparent; the picture itself did not.
    for (int index : {0, 1}) {
        // Indexes 0 and 1 are the ones the Lokset and AddUnit actions refer to, so this looks at
        // the images those commands show.
        QImage masked = host.Images().Image(index);
        EXPECT_EQ(qAlpha(masked.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(masked.pixel(1, 1)), 255);
    }
}

TEST_F(ExpertTest, MissingMenuPartsFailTheLoadWithTheirAssertion)
{
    struct Row {
        const char* name;
        TMenuShape shape;
        int line;
    } rows[] = {
        {"no main menu", TMenuShape::NoMainMenu, 112},
        {"no top-level item", TMenuShape::NoTopLevelItem, 114},
        {"no FileClosedFilesItem", TMenuShape::FileMenuWithoutReopen, 124},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        THost host(row.shape);
        // Rendered before the load, since a failed load must leave the File menu exactly as it
        // was.
        const std::string menuBefore = host.RenderFileMenu();
        try {
            host.Load();
            // ADD_FAILURE does not leave the test, so the checks after the catch still run. An
            // exception of another type is not caught here and fails the test through the
            // framework.
            ADD_FAILURE() << "the load did not fail";
        } catch (const platform::EAssertionFailed& e) {
            EXPECT_EQ(e.UnitName(), "uMain");
            EXPECT_EQ(e.Line(), row.line);
            EXPECT_EQ(std::string(e.what()),
                      "Assertion failure (uMain.pas, line " + std::to_string(row.line) + ")");
        }
        EXPECT_TRUE(host.Wizards().empty());
        EXPECT_TRUE(host.Bindings().empty());
        EXPECT_EQ(host.RenderFileMenu(), menuBefore);
        // The actions made before the failure stay in the list, but call into nothing.
        ASSERT_EQ(host.ActionList()->Actions().size(), 6u);
        vcl::TAction* addUnit = host.FindAction("AddUnit");
        // No module is open, so a working update handler would disable the action, as the "no
        // module" row of EnableRulesOnRealFiles shows. That it stays enabled after Update proves
        // that the handler no longer reaches the expert.
        addUnit->setEnabled(true);
        addUnit->Update();
        EXPECT_TRUE(addUnit->isEnabled());
    }
}

TEST_F(ExpertTest, MissingHostServicesFailTheLoadWithoutWizard)
{
    struct Row {
        const char* name;
        TGUID refused;
        // The log shows how far the load got. Without keyboard services it stops after the menu
        // was fetched; without wizard services the binding has already been added, and only the
        // AddWizard line is absent.
        const char* log;
    } rows[] = {
        {"no keyboard services", IOTAKeyboardServices::IID,
         "AddMasked LOKSETIMAGE\nAddMasked ADDUNITIMAGE\nGetMainMenu\n"},
        {"no wizard services", IOTAWizardServices::IID,
         "AddMasked LOKSETIMAGE\nAddMasked ADDUNITIMAGE\nGetMainMenu\n"
         "AddKeyboardBinding QV.Tessaly -> 3\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        THost host;
        // Has to be set before Load, which asks for the services while it runs.
        host.Refused.push_back(row.refused);
        EXPECT_THROW(host.Load(), EIntfCastError);
        EXPECT_EQ(Join(host.Log), row.log);
        EXPECT_TRUE(host.Wizards().empty());
        EXPECT_EQ(host.Terminate, nullptr) << "no terminate procedure handed over";
    }
}

TEST_F(ExpertTest, BindKeyboardBindsThreeShortcutsToMenuItems)
{
    THost host;
    ASSERT_TRUE(host.Load());
    // Four bindings are expected, each tied to a menu item by name and without a handler of its
    // own. RenameUnit and ConfigureTessaly get no shortcut.
    EXPECT_EQ(host.BindKeyboards(),
              "0x4055 -> Lokset (flags 7, keyboard QV.Tessaly, no handler)\n"
              "0x807A -> AddUnit (flags 7, keyboard QV.Tessaly, no handler)\n"
              "0xC055 -> FindProject (flags 7, keyboard QV.Tessaly, no handler)\n"
              "0x6041 -> FindDeclaringUnit (flags 7, keyboard QV.Tessaly, no handler)\n");
}

TEST_F(ExpertTest, EnableRulesOnRealFiles)
{
    struct Row {
        const char* name;
        std::vector<std::string> open; // the last one is current and in front
        bool addUnit, renameUnit;
    } rows[] = {
        {"no module", {}, false, false},
        {"unit", {"Unit1.pas"}, true, true},
        {"unit, upper case", {"UNIT2.PAS"}, true, true},
        {"program", {"Demo.Dpr"}, true, false},
        {"Free Pascal unit", {"strutils.pp"}, true, true},
        {"Free Pascal unit, upper case", {"MATH.PP"}, true, true},
        {"Lazarus program", {"Tool.lpr"}, true, false},
        {"compiled unit", {"math.ppu"}, false, false},
        {"include file", {"Defs.inc"}, false, false},
        {"interface file", {"Defs.int"}, false, false},
        {"form file", {"Form1.dfm"}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        THost host;
        ASSERT_TRUE(host.Load());
        // ends_with respects case, so only names spelled like "Demo.Dpr" and "Tool.lpr" get a
        // program's text. A new row with ".dpr" would be written as a unit unless the condition is
        // extended.
        for (const std::string& name : row.open)
            host.Open(Write(name, name.ends_with(".Dpr") || name.ends_with(".lpr")
                                      ? "program Demo;\r\nbegin\r\nend.\r\n"
                                      : "unit X;\r\nend.\r\n"));
        vcl::TAction* addUnit = host.FindAction("AddUnit");
        vcl::TAction* renameUnit = host.FindAction("RenameUnit");
        vcl::TAction* findDeclaringUnit = host.FindAction("FindDeclaringUnit");
        // Each action starts in the opposite of the expected state, so a handler that did nothing
        // would fail the row. For "include file", Add Unit is enabled here and has to be disabled
        // by UpdateActions.
        addUnit->setEnabled(!row.addUnit);
        renameUnit->setEnabled(!row.renameUnit);
        findDeclaringUnit->setEnabled(!row.addUnit);
        host.ActionList()->UpdateActions();
        EXPECT_EQ(addUnit->isEnabled(), row.addUnit);
        EXPECT_EQ(renameUnit->isEnabled(), row.renameUnit);
        EXPECT_EQ(findDeclaringUnit->isEnabled(), row.addUnit) << "enabled where Add Unit is";
    }
}

// Add Unit follows the front buffer, Rename Unit the current module; they may differ.
TEST_F(ExpertTest, AddUnitFollowsFrontBufferRenameUnitCurrentModule)
{
    THost host;
    ASSERT_TRUE(host.Load());
    TComPtr<IOTAModule> unit = host.Open(Write("Unit1.pas"));
    // Taken right after the first open, while the unit is still in front; opening the include file
    // replaces it as the top buffer.
    TComPtr<IOTAEditBuffer> unitBuffer = host.Core().TopBuffer();
    TComPtr<IOTAModule> include = host.Open(Write("Defs.inc"));
    TComPtr<IOTAEditBuffer> includeBuffer = host.Core().TopBuffer();
    ASSERT_TRUE(unitBuffer && includeBuffer);

    struct Row {
        const char* name;
        // Borrowed pointers: the counted ones above keep the modules and buffers alive while the
        // rows use them.
        IOTAModule* current;
        IOTAEditBuffer* front;
        // The first two rows separate the two rules by making the unit current in one and front in
        // the other. The last shows a limit to the first rule: with no current module, Add Unit is
        // disabled although a unit is in front.
        bool addUnit, renameUnit;
    } rows[] = {
        {"unit current, include in front", unit.Get(), includeBuffer.Get(), false, true},
        {"include current, unit in front", include.Get(), unitBuffer.Get(), true, false},
        {"no current module, unit in front", nullptr, unitBuffer.Get(), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One host serves all rows, so both the module and the buffer are set anew each time and
        // nothing is left over from the row before.
        host.Core().SetCurrentModule(row.current);
        host.Core().SetTopBuffer(row.front);
        host.ActionList()->UpdateActions();
        EXPECT_EQ(host.FindAction("AddUnit")->isEnabled(), row.addUnit);
        EXPECT_EQ(host.FindAction("RenameUnit")->isEnabled(), row.renameUnit);
        EXPECT_EQ(host.FindAction("FindDeclaringUnit")->isEnabled(), row.addUnit);
    }
}

TEST_F(ExpertTest, RenameUnitWithoutModuleFailsWithItsAssertion)
{
    THost host;
    ASSERT_TRUE(host.Load());
    std::string reported;
    // The item is triggered through the menu, as a click would do it, and the failure is expected
    // at the application's exception handler instead of at the caller. Rethrowing the
    // exception_ptr is the way to get at its text.
    vcl::Application().SetOnException([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reported = e.what();
        }
    });
    for (QAction* action : host.MainMenu()->actions().first()->menu()->actions())
        if (action->menu())
            for (QAction* item : action->menu()->actions())
                if (item->objectName() == "RenameUnit")
                    item->trigger();
    // The handler writes to the local `reported`, so it must be gone before that variable is.
    vcl::Application().SetOnException(nullptr);
    EXPECT_EQ(reported, "Assertion failure (uMain.pas, line 256)");
}

TEST_F(ExpertTest, RenameUnitSavesTheCurrentUnitUnderItsNewName)
{
    THost host;
    ASSERT_TRUE(host.Load());
    const std::string oldPath =
        Write("Unit1.pas", "unit Unit1;\r\ninterface\r\nimplementation\r\nend.\r\n");
    const std::string newPath =
        (std::filesystem::path(oldPath).parent_path() / "Main.pas").string();
    host.Open(oldPath);
    // Answers the host's request for a file name with Main.pas in the same directory, so the
    // rename runs without a dialog.
    host.Core().SetSaveAsPrompt(
        [&](const std::string&) { return std::optional<std::string>(newPath); });
    // Every question is answered No, and the checks below still expect Main.pas to exist and
    // Unit1.pas to be gone. The earlier handler is kept and put back after the command.
    platform::TMessageBoxHandler previous = platform::SetMessageBoxHandler(
        [](const std::string&, const std::string&, unsigned) { return platform::IDNO; });
    host.FindAction("RenameUnit")->Execute();
    platform::SetMessageBoxHandler(previous);
    EXPECT_TRUE(std::filesystem::exists(newPath));
    EXPECT_FALSE(std::filesystem::exists(oldPath));
}

// Between the terminate procedure and the host's teardown, the commands stay in the host (they
// are its), but the expert they were made by is gone: they must not call into it.
TEST_F(ExpertTest, CommandsOutliveTheExpertWithoutCallingIntoIt)
{
    THost host;
    ASSERT_TRUE(host.Load());
    const std::string menu = host.RenderFileMenu();
    host.Terminate();
    EXPECT_TRUE(host.Wizards().empty());
    EXPECT_EQ(host.ActionList()->Actions().size(), 6u);
    EXPECT_EQ(host.RenderFileMenu(), menu);
    vcl::TAction* addUnit = host.FindAction("AddUnit");
    // With no module open, a live expert would disable Add Unit during UpdateActions. Staying
    // enabled shows that the update no longer calls into it.
    addUnit->setEnabled(true);
    host.ActionList()->UpdateActions();
    EXPECT_TRUE(addUnit->isEnabled());
    // While the expert lives, this command fails with an assertion when there is no current
    // module. Here it must do nothing at all, so the absence of an exception is the proof.
    EXPECT_NO_THROW(host.FindAction("RenameUnit")->Execute());
}

TEST_F(ExpertTest, UnloadLeavesNothingOfTheAddInBehind)
{
    const char* names[] = {"Lokset",     "AddUnit",          "FindProject",
                           "RenameUnit", "ConfigureTessaly", "FindDeclaringUnit"};
    {
        // The inner block ends the host's life before the search below, while the log is still
        // read inside it.
        THost host;
        ASSERT_TRUE(host.Load());
        host.Unload();
        EXPECT_EQ(Join(host.Log).find("RemoveKeyboardBinding 3") != std::string::npos, true);
    }
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // findChild searches the whole tree below the application. Actions and menu items share
        // these names, so a leftover of either kind under it would be found.
        EXPECT_EQ(QCoreApplication::instance()->findChild<QObject*>(name), nullptr);
    }
}

TEST_F(ExpertTest, LoadCreatesTheNamedMutexLockedForTheProcess)
{
    THost host;
    ASSERT_TRUE(host.Load());
    const std::string path = FDir.path().toStdString() + "/Lokset110";
    ASSERT_TRUE(std::filesystem::exists(path));
    // The lock has to be tested from another process with its own open of the file: flock locks
    // belong to the open file description, so the child's new one conflicts with the lock held by
    // the parent.
    pid_t child = fork();
    if (child == 0) {
        int fd = open(path.c_str(), O_RDWR);
        // LOCK_NB makes flock fail at once instead of waiting. Exit code 0 means the lock was
        // refused, which is the wanted result. _exit ends the child without running the
        // destructors and exit handlers it inherited, which would otherwise act on the parent's
        // temporary files.
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process got the lock";
}

// What another process finds at the named mutex's file: "held" (its exclusive lock is refused),
// "free" (it gets that lock) or "no file".
std::string ProbeMutexFile(const std::string& path)
{
    if (!std::filesystem::exists(path))
        return "no file";
    pid_t child = fork();
    if (child == 0) {
        int fd = open(path.c_str(), O_RDWR);
        // A separate code, so that a file that cannot be opened is reported as "probe failed" and
        // not mistaken for a held or a free lock.
        if (fd < 0)
            _exit(2);
        // If the child does get the lock, it loses it again on exit when its descriptor is closed,
        // so probing a free file leaves it free.
        _exit(flock(fd, LOCK_EX | LOCK_NB) != 0 ? 0 : 1);
    }
    int status = 0;
    // WEXITSTATUS has a meaning only for a child that exited normally, so a failed fork, a failed
    // wait and a child ended by a signal are sorted out first.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return "probe failed";
    switch (WEXITSTATUS(status)) {
    case 0: return "held";
    case 1: return "free";
    default: return "probe failed";
    }
}

// The mutex is the last thing a load makes: a load that fails, even at its last step before it,
// leaves none behind.
TEST_F(ExpertTest, OnlyASuccessfulLoadLeavesTheNamedMutexHeld)
{
    struct Row {
        const char* name;
        TMenuShape shape;
        std::vector<TGUID> refused;
        bool loads;
    } rows[] = {
        {"menu without the Reopen item: its assertion",
         TMenuShape::FileMenuWithoutReopen,
         {},
         false},
        {"no main menu", TMenuShape::NoMainMenu, {}, false},
        {"no keyboard services", TMenuShape::Normal, {IOTAKeyboardServices::IID}, false},
        {"no wizard services: the last step before the mutex",
         TMenuShape::Normal,
         {IOTAWizardServices::IID},
         false},
        {"loaded", TMenuShape::Normal, {}, true},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A directory of its own: a mutex once created stays held until the process ends.
        const std::filesystem::path dir =
            std::filesystem::path(FDir.path().toStdString()) / ("row" + std::to_string(index++));
        std::filesystem::create_directories(dir);
        // Set before the host is loaded, so that this row's mutex file goes into this row's
        // directory. The next test's SetUp points the variable elsewhere again.
        setenv("XDG_RUNTIME_DIR", dir.string().c_str(), 1);
        const std::string path = (dir / "Lokset110").string();
        {
            THost host(row.shape);
            host.Refused = row.refused;
            std::string failure;
            try {
                EXPECT_TRUE(host.Load());
            } catch (const std::exception& e) {
                failure = e.what();
            }
            // An empty text means that Load threw nothing. The result must agree with the row, and
            // an unexpected failure prints its own message.
            EXPECT_EQ(failure.empty(), row.loads) << failure;
            if (row.loads) {
                EXPECT_EQ(ProbeMutexFile(path), "held");
            } else {
                const std::string found = ProbeMutexFile(path);
                // A failed load may leave a file, provided no lock is held on it; what matters is
                // whether another process could take the lock.
                EXPECT_TRUE(found == "no file" || found == "free") << found;
            }
        }
        // The host was destroyed at the end of the block above, so this second probe sees the
        // state after the unload, while the first one saw the loaded add-in.
        if (row.loads) {
            EXPECT_EQ(ProbeMutexFile(path), "held") << "it outlives the unload";
        }
    }
}

} // namespace

// Lokset, Add Unit and Find Project run from their actions in the loaded add-in, their dialogs
// answered with key and mouse events, judged by what the host opened or the buffer holds.

#include "tests/dialogs/uFinderDriver.h"
#include "tests/dialogs/uModalDriver.h"
#include "tests/expert/uTestHost.h"

#include "ide/uIDEHelpers.h"
#include "platform/uRegistry.h"
#include "platform/uSettings.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace ota;
using testhost::THost;

namespace {

// Each test gets its own folder and a freshly loaded add-in. FHost is declared after FDir, so the
// host is destroyed before the folder and its files disappear.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Both variables must be set before the load: the add-in creates its mutex file in the
        // runtime directory while loading, and the user's own configuration must stay out of the
        // test.
        setenv("XDG_RUNTIME_DIR", FDir.path().toStdString().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (FDir.path() + "/config").toStdString().c_str(), 1);
        ASSERT_TRUE(FHost.Load());
    }
    // The folder is about to be deleted, so later tests in this process must not find the variable
    // still pointing to it. The runtime directory is set anew by the next SetUp.
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // Creates missing folders, so "lib/Alpha.pas" works at once, and returns the full path. The
    // stream is a temporary that closes at the end of its statement, so the file is complete on
    // return.
    std::string Write(const std::string& name, const std::string& text = "unit X;\r\nend.\r\n")
    {
        std::filesystem::path path = std::filesystem::path(FDir.path().toStdString()) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::string Path(const std::string& name) const
    {
        return FDir.path().toStdString() + "/" + name;
    }
    // Changes one field of a full copy, so the other options keep their values.
    void SetLibraryPath(const std::string& path)
    {
        workbench::TCoreOptions options = FHost.Core().OptionsSnapshot();
        options.LibraryPath = path;
        FHost.Core().SetOptions(options);
    }
    // Lists the modules in the core's order. Names below the test folder are shortened to their
    // relative part; others stay whole, so a file opened by mistake shows up.
    std::string OpenModules()
    {
        std::string out;
        const std::string root = FDir.path().toStdString() + "/";
        for (int32_t i = 0; i < FHost.Core().ModuleCount(); ++i) {
            std::string name = FHost.Core().Module(i)->GetFileName();
            out += (out.empty() ? "" : " ") +
                   (name.rfind(root, 0) == 0 ? name.substr(root.size()) : name);
        }
        return out;
    }
    // Reads the open buffer and not the file, because the commands change the text without saving
    // it. The path must belong to an open module.
    std::string BufferText(const std::string& path)
    {
        TComPtr<IOTASourceEditor> editor =
            lokset::GetSourceEditor(FHost.Core().FindModule(path).Get());
        return lokset::ReadEditorText(editor->CreateReader().Get());
    }

    QTemporaryDir FDir;
    THost FHost;
};

} // namespace

TEST_F(CommandsTest, LoksetOpensTheChosenFilesInListOrder)
{
    for (const char* name : {"Gamma.pas", "Alpha.pas", "Beta.pas", "Other.inc"})
        Write(std::string("lib/") + name);
    SetLibraryPath(Path("lib"));
    // The handler is set up first, because Execute does not return until the modal dialog is
    // closed from within it.
    WhenModal([](QWidget& dialog) {
        TypeWhenSearched(dialog, "a.pas");
        // Alpha.pas, Beta.pas, Gamma.pas: the first is selected, the others join it.
        CtrlClickRow(dialog, 2);
        // Clicked in the order 2, 1, against the list, so the result shows that files open in list
        // order and not in the order they were chosen.
        CtrlClickRow(dialog, 1);
        PressEnter(dialog);
    });
    ASSERT_TRUE(FHost.FindAction("Lokset")->Execute());
    EXPECT_EQ(OpenModules(), "lib/Alpha.pas lib/Beta.pas lib/Gamma.pas");
    // The last file opened is the current one.
    EXPECT_EQ(FHost.Core().CurrentModule()->GetFileName(), Path("lib/Gamma.pas"));
}

TEST_F(CommandsTest, AddUnitPutsFoundAndTypedNamesIntoTheChosenClause)
{
    // The same unit exists as source in one folder and compiled in the other. It is still offered
    // by its plain name, without an extension.
    Write("lib/SysUtils.pas");
    Write("lib2/SysUtils.dcu");
    Write("lib/Classes.pas");
    SetLibraryPath(Path("lib") + ";" + Path("lib2"));
    // There is no uses clause yet, so the first insertion into each section has to create one.
    const std::string unit =
        Write("Unit1.pas", "unit Unit1;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n");
    FHost.Open(unit);

    // A found name into the interface, preset from the cursor on line 1.
    WhenModal([](QWidget& dialog) {
        TypeWhenSearched(dialog, "sysu");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("edUnitName")->text().toStdString(), "SysUtils");
        PressEnter(dialog);
    });
    ASSERT_TRUE(FHost.FindAction("AddUnit")->Execute());
    // A name nothing matches, typed, into the implementation.
    WhenModal([](QWidget& dialog) {
        // No file matches, so the typed text itself is taken as the unit name.
        TypeWhenSearched(dialog, "Foo");
        dialog.findChild<QRadioButton*>("rbImplementation")->click();
        PressEnter(dialog);
    });
    ASSERT_TRUE(FHost.FindAction("AddUnit")->Execute());
    // Two found names at once, both into the section shown at OK.
    WhenModal([](QWidget& dialog) {
        // Matches Classes and SysUtils. Classes is added before SysUtils raises the error, and it
        // stays: the second clause ends as "Foo, Classes".
        TypeWhenSearched(dialog, "s");
        CtrlClickRow(dialog, 0); // Classes joins SysUtils
        dialog.findChild<QRadioButton*>("rbImplementation")->click();
        PressEnter(dialog);
    });
    EXPECT_THROW(FHost.FindAction("AddUnit")->Execute(),
                 std::exception); // SysUtils is used already
    EXPECT_EQ(BufferText(unit), "unit Unit1;\r\n\r\ninterface\r\n\r\nuses\r\n  SysUtils;\r\n\r\n"
                                "implementation\r\n\r\nuses\r\n  Foo, Classes;\r\n\r\nend.\r\n");
}

TEST_F(CommandsTest, FindProjectOpensTheFirstChoiceAsProjectOrGroup)
{
    Write("projects/a/Shop.dpr", "program Shop;\r\nbegin\r\nend.\r\n");
    // The group names its project relative to its own folder and with backslashes, so opening it
    // depends on both being resolved.
    Write("projects/b/All.BPG",
          "PROJECTS = Shop.exe\r\n\r\nShop.exe: ..\\a\\Shop.dpr\r\n  $(DCC)\r\n");
    platform::SaveSearchPath(Path("projects"));

    WhenModal([](QWidget& dialog) {
        TypeWhenSearched(dialog, "shop");
        PressEnter(dialog);
    });
    ASSERT_TRUE(FHost.FindAction("FindProject")->Execute());
    EXPECT_NE(OpenModules().find("projects/a/Shop.dpr"), std::string::npos) << OpenModules();
    TComPtr<IOTAProject> project = lokset::GetCurrentProject();
    ASSERT_TRUE(project);
    EXPECT_EQ(project->GetFileName(), Path("projects/a/Shop.dpr"));

    // A group ending in ".BPG" opens as a file; only the first of two choices is opened.
    FHost.Core().CloseAll();
    WhenModal([](QWidget& dialog) {
        TypeWhenSearched(dialog, "p"); // All.BPG, Shop.dpr
        CtrlClickRow(dialog, 1);
        PressEnter(dialog);
    });
    // Taken just before the command, so the difference counts only its own calls: two files are
    // chosen, one call is allowed.
    const int opened = FHost.OpenFileCalls;
    ASSERT_TRUE(FHost.FindAction("FindProject")->Execute());
    EXPECT_EQ(FHost.OpenFileCalls, opened + 1);
    // Checks only that the list begins with the group, as its project may follow as a further
    // module.
    EXPECT_EQ(OpenModules().rfind("projects/b/All.BPG", 0), 0u) << OpenModules();

    // OK with nothing listed opens nothing.
    FHost.Core().CloseAll();
    WhenModal([](QWidget& dialog) {
        TypeWhenSearched(dialog, "zzz");
        PressEnter(dialog);
        // If Enter left the dialog open, it is closed here; otherwise Execute would never return.
        if (dialog.isVisible())
            static_cast<QDialog&>(static_cast<QObject&>(dialog)).reject();
    });
    ASSERT_TRUE(FHost.FindAction("FindProject")->Execute());
    EXPECT_EQ(OpenModules(), "");
}

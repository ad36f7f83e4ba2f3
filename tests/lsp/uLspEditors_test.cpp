// `tessaly lsp` in real editors: Neovim's built-in client (headless, a Lua script) and Emacs's
// eglot (in batch mode) take the quick fix on TStringList and write the file, which must hold the
// bytes `tessaly add-unit` writes; Neovim also renames a unit through willRenameFiles and
// completes in a uses clause. Each is skipped, with the reason, where the editor is missing.
#include "tests/cli/uTessalyProcess.h"
#include "tests/lsp/uLspTestFiles.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using lsp_test::ReadFile;
using lsp_test::Tree;
using lsp_test::WriteFile;

// Main uses TStringList but lists only SysUtils, so Classes is missing and the quick fix has a
// unit to add. Both the editor's copy and the command's copy start from this one text.
const std::string kUnit =
    "unit Main;\n\ninterface\n\nuses\n  SysUtils;\n\nvar\n  Names: TStringList;\n"
    "\nimplementation\n\nend.\n";

// Gives each test a temporary tree of its own: "lib" declares TStringList, "work" is changed by
// the editor, and "command" by the command line. The two copies must end up equal, so the expected
// text is not written out in the tests.
class TLspEditorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running. An invalid QTemporaryDir has
        // an empty path, which would turn all paths below into relative ones.
        ASSERT_TRUE(FHome.isValid());
        FRoot = FHome.path().toStdString();
        WriteFile(
            FRoot / "lib/Classes.pas",
            "unit Classes;\ninterface\ntype\n  TStringList = class\n  end;\nimplementation\nend.\n");
        WriteFile(FRoot / "work/Main.pas", kUnit);
        WriteFile(FRoot / "command/Main.pas", kUnit);
    }
    // The environment of an editor run: private settings, caches and state.
    QProcessEnvironment Environment(const std::map<QString, std::string>& more) const
    {
        // Starts from the real environment so that PATH and the like remain; insert replaces a
        // variable that is already set.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // Each variable gets a folder named after itself, such as home/XDG_CACHE_HOME, so the four
        // never share files.
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            e.insert(name, QString::fromStdString((FRoot / "home" / name).string()));
        e.insert("HOME", QString::fromStdString((FRoot / "home").string()));
        e.insert("TESSALY", TESSALY_CLI);
        e.insert("LSP_LIB", QString::fromStdString((FRoot / "lib").string()));
        // Inserted last, so a test's own value wins over one set above.
        for (const auto& [name, value] : more)
            e.insert(name, QString::fromStdString(value));
        return e;
    }
    TProcessRun Neovim(const std::map<QString, std::string>& settings)
    {
        const QString script = QString(TESSALY_SOURCE_DIR) + "/tests/lsp/clients/neovim_client.lua";
        // HaveNeovim must have run first, since it fills FNeovim. The options leave out the user's
        // configuration and the swap file, and the script runs through -c once Neovim has started.
        return RunProgram(FNeovim,
                          {"--headless", "--clean", "-n", "-u", "NONE", "-c", "luafile " + script},
                          QString::fromStdString(FRoot.string()), Environment(settings), 120000);
    }
    std::string AddUnitByCommand()
    {
        // Works on the "command" copy only, so it may run before or after the editor without
        // touching the editor's file.
        const TProcessRun run = Tessaly(
            {"add-unit", QString::fromStdString((FRoot / "command/Main.pas").string()), "Classes"});
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // gives back a value. After a failure the file is still read and compared.
        EXPECT_EQ(run.Status, 0) << run.Err;
        return ReadFile(FRoot / "command/Main.pas");
    }
    bool HaveNeovim()
    {
        // Searches PATH and keeps the result for Neovim(); an empty string means that nothing was
        // found.
        FNeovim = QStandardPaths::findExecutable("nvim");
        return !FNeovim.isEmpty();
    }

    // Owns the folder on disk and removes it when the fixture is destroyed; FRoot is only its
    // path, set in SetUp.
    QTemporaryDir FHome;
    fs::path FRoot;
    QString FNeovim;
};

TEST_F(TLspEditorsTest, NeovimAppliesTheQuickFixAsTessalyAddUnitWrites)
{
    // GTEST_SKIP returns from the function it stands in, so it has to be in the test body and not
    // in HaveNeovim.
    if (!HaveNeovim())
        GTEST_SKIP() << "Neovim (nvim) is not installed: scripts/bootstrap installs it";
    // The script gets its settings through environment variables. LSP_ARG is the title of the
    // action to take, and the same title is expected back in out.txt.
    const TProcessRun run = Neovim({{"LSP_ROOT", (FRoot / "work").string()},
                                    {"LSP_FILE", (FRoot / "work/Main.pas").string()},
                                    {"LSP_MODE", "codeaction"},
                                    {"LSP_ARG", "Add unit Classes (interface)"},
                                    {"LSP_OUT", (FRoot / "out.txt").string()}});
    // Stops here on failure, as the files would then prove nothing; the output and out.txt go into
    // the message.
    ASSERT_EQ(run.Status, 0) << run.Out << run.Err << ReadFile(FRoot / "out.txt");
    EXPECT_EQ(ReadFile(FRoot / "out.txt"), "Add unit Classes (interface)\n");
    EXPECT_EQ(ReadFile(FRoot / "work/Main.pas"), AddUnitByCommand());
}

TEST_F(TLspEditorsTest, NeovimCompletesUnitNamesInAUsesClause)
{
    if (!HaveNeovim())
        GTEST_SKIP() << "Neovim (nvim) is not installed: scripts/bootstrap installs it";
    // Replaces the text from SetUp with a list that ends in a half-typed name. Of the units in
    // this test's tree, only lib/Classes.pas begins with "Cla".
    WriteFile(FRoot / "work/Main.pas",
              "unit Main;\ninterface\nuses\n  SysUtils, Cla;\nimplementation\nend.\n");
    const TProcessRun run = Neovim({{"LSP_ROOT", (FRoot / "work").string()},
                                    {"LSP_FILE", (FRoot / "work/Main.pas").string()},
                                    {"LSP_MODE", "completion"},
                                    {"LSP_ARG", "Cla"},
                                    {"LSP_OUT", (FRoot / "out.txt").string()}});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Err << ReadFile(FRoot / "out.txt");
    // The whole file is compared, so a second proposal would fail the test as well.
    EXPECT_EQ(ReadFile(FRoot / "out.txt"), "Classes\n");
}

TEST_F(TLspEditorsTest, NeovimRenamesAUnitThroughWillRenameFiles)
{
    if (!HaveNeovim())
        GTEST_SKIP() << "Neovim (nvim) is not installed: scripts/bootstrap installs it";
    // Works on copies, so the example in the source tree stays as it is: Neovim renames in "demo",
    // the command in "demo-command".
    for (const char* copy : {"demo", "demo-command"})
        fs::copy(fs::path(TESSALY_SOURCE_DIR) / "examples/Demo", FRoot / copy,
                 fs::copy_options::recursive);
    // In this mode LSP_ARG is the full new path of the file, while the command below takes just
    // the new unit name, "uSales".
    const TProcessRun run = Neovim({{"LSP_ROOT", (FRoot / "demo").string()},
                                    {"LSP_PROJECT", (FRoot / "demo/Demo.dproj").string()},
                                    {"LSP_FILE", (FRoot / "demo/uOrders.pas").string()},
                                    {"LSP_MODE", "rename"},
                                    {"LSP_ARG", (FRoot / "demo/uSales.pas").string()},
                                    {"LSP_OUT", (FRoot / "out.txt").string()}});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Err << ReadFile(FRoot / "out.txt");
    const TProcessRun renamed =
        Tessaly({"rename-unit", "--project",
                 QString::fromStdString((FRoot / "demo-command/Demo.dproj").string()),
                 QString::fromStdString((FRoot / "demo-command/uOrders.pas").string()), "uSales"});
    ASSERT_EQ(renamed.Status, 0) << renamed.Err;
    // Compares the whole folders, since a rename can change other files than the unit's own, and a
    // file left under the old name must show up too.
    EXPECT_EQ(Tree(FRoot / "demo"), Tree(FRoot / "demo-command"));
}

TEST_F(TLspEditorsTest, EglotAppliesTheQuickFixAsTessalyAddUnitWrites)
{
    const QString emacs = QStandardPaths::findExecutable("emacs");
    if (emacs.isEmpty())
        GTEST_SKIP()
            << "Emacs is not installed: scripts/bootstrap installs emacs-nox and elpa-eglot";
    // In batch mode a failing require ends Emacs with a non-zero status, which tells an Emacs
    // without eglot from no Emacs at all.
    if (RunProgram(emacs, {"--batch", "--eval", "(require 'eglot)"}).Status != 0)
        GTEST_SKIP() << "Emacs has no eglot: scripts/bootstrap installs elpa-eglot";
    // Batch mode skips the user's init file. Emacs runs inside "work", and no LSP_MODE is passed,
    // as the quick fix is all this client is asked for.
    const TProcessRun run = RunProgram(
        emacs,
        {"--batch", "-l", QString(TESSALY_SOURCE_DIR) + "/tests/lsp/clients/eglot_client.el"},
        QString::fromStdString((FRoot / "work").string()),
        Environment({{"LSP_FILE", (FRoot / "work/Main.pas").string()},
                     {"LSP_ARG", "Add unit Classes (interface)"},
                     {"LSP_OUT", (FRoot / "out.txt").string()}}),
        120000);
    ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
    EXPECT_EQ(ReadFile(FRoot / "out.txt"), "Add unit Classes (interface)\n");
    EXPECT_EQ(ReadFile(FRoot / "work/Main.pas"), AddUnitByCommand());
}

} // namespace

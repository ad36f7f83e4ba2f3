// `--verify` on add-unit and rename-unit, with the real compiler: an edit that breaks the build
// is never written, one that keeps it building stands as it would without the check.
#include "uEditCommands.h"

#include "tests/lazarus/uLazarusSamples.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cli_test {
namespace {

namespace fs = std::filesystem;

bool HaveFpc()
{
    return !QStandardPaths::findExecutable("fpc").isEmpty();
}

#define REQUIRE_FPC()                                                                              \
  if (!HaveFpc())                                                                                  \
  GTEST_SKIP() << "fpc is not on the PATH"

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The greet sample with files of other permissions than the default, so that a change of those
// is seen too.
struct TGreetTree : TSampleTree {
    TGreetTree() : TSampleTree({"greet"})
    {
        fs::permissions(Path("Unit1.pas"),
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        fs::permissions(Path("Project1.dpr"), fs::perms::owner_read | fs::perms::owner_write);
    }
};

// Free Pascal's usual program: a `hello.pas` whose mode switch follows its heading. Add Unit takes
// its program clause and writes it after the switch, which the compiler would ignore below a
// uses clause: the program still builds as the compiler is called on it plainly.
TEST(Verify, AProgramInAPasFileBuildsAfterAUnitIsAdded)
{
    REQUIRE_FPC();
    TSampleTree tree({});
    tree.Write("hello.pas",
               "program hello;\n\n{$mode objfpc}{$H+}\n\n"
               "function Twice(const S: string): string;\nbegin\n  Result := S + S;\nend;\n\n"
               "begin\n  WriteLn(Twice(IntToStr(21)));\nend.\n");
    const TRun added = tree.Run({"add-unit", "hello.pas", "SysUtils"});
    EXPECT_EQ(added.Exit, 0) << added.Err;
    const std::string clause =
        "program hello;\n\n{$mode objfpc}{$H+}\n\nuses\n  SysUtils;\n\nfunction";
    EXPECT_EQ(tree.Read("hello.pas").substr(0, clause.size()), clause);
    QProcess fpc;
    fpc.setWorkingDirectory(QString::fromStdString(tree.Root()));
    fpc.start("fpc", {"-vw", "hello.pas"});
    ASSERT_TRUE(fpc.waitForFinished(120000));
    const std::string said = fpc.readAllStandardOutput().toStdString();
    EXPECT_EQ(fpc.exitCode(), 0) << said;
    EXPECT_FALSE(Contains(said, "Misplaced global compiler switch")) << said;
}

// Each edit breaks the build: no file is changed, created or deleted, the compiler's first
// errors are printed, nothing of the edit's own report is.
TEST(Verify, AnEditThatBreaksTheBuildIsNotWritten)
{
    REQUIRE_FPC();
    const struct TRow {
        const char* name;
        std::vector<std::string> args;
        const char* error; // a line of the compiler's
    } rows[] = {
        {"a qualified reference left by a rename",
         {"rename-unit", "--project", "Project1.dpr", "--verify", "Unit1.pas", "Main"},
         "Project1.dpr(8,3) Error: Identifier not found \"Unit1\""},
        {"a unit that does not exist",
         {"add-unit", "--verify", "--project", "Project1.dpr", "Unit2.pas", "NoSuchUnit"},
         "Can't find unit NoSuchUnit"},
        {"the file built alone",
         {"add-unit", "--verify", "--fpc-args=-Mobjfpc", "Unit1.pas", "Missing.Too"},
         "Can't find unit Missing.Too"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TGreetTree tree;
        const auto before = tree.Snapshot();
        const TRun r = tree.Run(row.args);
        EXPECT_EQ(r.Exit, 1);
        EXPECT_EQ(r.Out, "");
        EXPECT_TRUE(Contains(r.Err, "the edit breaks the build of ")) << r.Err;
        EXPECT_TRUE(Contains(r.Err, row.error)) << r.Err;
        EXPECT_TRUE(Contains(r.Err, "\ntessaly " + row.args[0] + ": no file was changed\n"))
            << r.Err;
        EXPECT_EQ(tree.Snapshot(), before);
    }
}

// The renamed unit is a link into another folder: it stays a link, not a copy of its file.
TEST(Verify, ALinkStaysALink)
{
    REQUIRE_FPC();
    TGreetTree tree;
    fs::create_directory(tree.Path("real"));
    fs::rename(tree.Path("Unit1.pas"), tree.Path("real/Unit1.pas"));
    fs::create_symlink("real/Unit1.pas", tree.Path("Unit1.pas"));
    const auto before = tree.Snapshot();
    const TRun r =
        tree.Run({"rename-unit", "--project", "Project1.dpr", "--verify", "Unit1.pas", "Main"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_TRUE(Contains(r.Err, "no file was changed\n")) << r.Err;
    EXPECT_TRUE(fs::is_symlink(tree.Path("Unit1.pas")));
    EXPECT_EQ(fs::read_symlink(tree.Path("Unit1.pas")), "real/Unit1.pas");
    EXPECT_EQ(tree.Snapshot(), before);
}

// A Lazarus project is built with the unit folders its .lpi names: the program built before
// the edit, so the edit is judged (and undone).
TEST(Verify, ALazarusProjectIsBuiltWithItsUnitFolders)
{
    REQUIRE_FPC();
    TSampleTree tree({});
    lazarus_test::CopySample("console", tree.Root());
    const auto before = tree.Snapshot();
    const TRun r = tree.Run(
        {"add-unit", "--verify", "--project", "Greeter.lpi", "greeting.pas", "NoSuchUnit"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_TRUE(Contains(r.Err, "the edit breaks the build of Greeter.lpr:\n")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "Can't find unit NoSuchUnit used by Greeting")) << r.Err;
    EXPECT_EQ(tree.Snapshot(), before);
}

// The rename deletes the old unit's compiled forms from the project's unit output folder: they
// stay with the rest.
TEST(Verify, ARefusedRenameKeepsTheCompiledUnits)
{
    REQUIRE_FPC();
    TSampleTree tree({});
    lazarus_test::CopySample("console", tree.Root());
    std::string program = tree.Read("Greeter.lpr");
    ASSERT_TRUE(lazarus_test::Substitute(program, {{"(GreetingFor(", "(Greeting.GreetingFor("}}));
    tree.Write("Greeter.lpr", program);
    ASSERT_TRUE(lazarus_test::Build(tree.Root(), "Greeter.lpr", {"src"}).Built);
    const std::string compiled = lazarus_test::UnitOutputFolder() + "/greeting.ppu";
    const auto before = tree.Snapshot();
    ASSERT_EQ(before.count(compiled), 1u);
    const TRun r = tree.Run(
        {"rename-unit", "--verify", "--project", "Greeter.lpi", "greeting.pas", "Welcome"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_TRUE(Contains(r.Err, "Identifier not found \"Greeting\"")) << r.Err;
    EXPECT_EQ(tree.Snapshot(), before);
}

// The check builds the edit where the files it deletes are gone: a reference the rename leaves
// (in the branch of a conditional that Free Pascal takes) finds no old unit beside the new one.
TEST(Verify, TheCheckDoesNotFindTheFilesTheEditDeletes)
{
    REQUIRE_FPC();
    TSampleTree tree({});
    lazarus_test::CopySample("console", tree.Root());
    std::string shout = tree.Read("shout.pp");
    ASSERT_TRUE(lazarus_test::Substitute(
        shout,
        {{"uses\n  Greeting;", "uses\n  {$IFNDEF FPC} Greeting {$ELSE} Greeting {$ENDIF};"}}));
    tree.Write("shout.pp", shout);
    const auto before = tree.Snapshot();
    const TRun r =
        tree.Run({"rename-unit", "--verify", "--project", "Greeter.lpi", "greeting.pas", "Hello"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_TRUE(Contains(r.Err, "Can't find unit Greeting used by Shout")) << r.Err;
    EXPECT_EQ(tree.Snapshot(), before);
}

// The edited program is built where every other file lies at its own relative path: a unit named
// with a path up and out of the program's folder, an include file in a folder below it.
TEST(Verify, TheCheckFindsFilesByTheirRelativePaths)
{
    REQUIRE_FPC();
    TSampleTree tree({});
    tree.Write("app/Prog.dpr", "program Prog;\n\nuses\n  Util in '../lib/Util.pas';\n\n"
                               "{$I inc/limits.inc}\n\nbegin\n  Hi(Limit);\nend.\n");
    tree.Write("app/inc/limits.inc", "const Limit = 3;\n");
    tree.Write("lib/Util.pas",
               "unit Util;\n\ninterface\n\nprocedure Hi(N: Integer);\n\n"
               "implementation\n\nprocedure Hi(N: Integer);\nbegin\nend;\n\nend.\n");
    const TRun r = tree.Run({"add-unit", "--verify", "app/Prog.dpr", "SysUtils"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_TRUE(Contains(tree.Read("app/Prog.dpr"), "SysUtils")) << tree.Read("app/Prog.dpr");
}

// With the check the edit gives the files it gives without it, and the build leaves nothing
// beside the sources (no .o, no .ppu, no program).
TEST(Verify, AnEditThatKeepsItBuildingChangesNothingElse)
{
    REQUIRE_FPC();
    const std::vector<std::vector<std::string>> edits{
        {"add-unit", "--project", "Project1.dpr", "Unit2.pas", "SysUtils", "StrUtils"},
        {"rename-unit", "--project", "Project1.dpr", "Unit2.pas", "Greeting"},
    };
    for (const std::vector<std::string>& edit : edits) {
        SCOPED_TRACE(edit[0]);
        TGreetTree plain, checked;
        const auto before = checked.Snapshot();
        std::vector<std::string> verify = edit;
        verify.insert(verify.begin() + 1, "--verify");
        const TRun expected = plain.Run(edit), r = checked.Run(verify);
        EXPECT_EQ(r.Exit, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(r.Out, expected.Out);
        EXPECT_NE(checked.Snapshot(), before);
        EXPECT_EQ(checked.Snapshot(), plain.Snapshot());
    }
}

// A program that did not build before cannot be judged: the edit stands, with a note.
TEST(Verify, AProgramThatDidNotBuildBeforeIsNotJudged)
{
    REQUIRE_FPC();
    TGreetTree tree;
    const std::string unit2 = tree.Read("Unit2.pas");
    // The options reach the compiler: this define breaks the program before any edit.
    tree.Write("Unit1.pas",
               "unit Unit1;\n{$IFDEF BROKEN} broken {$ENDIF}\ninterface\n"
               "procedure Greet;\nimplementation\nprocedure Greet;\nbegin\nend;\nend.\n");
    const TRun r = tree.Run({"add-unit", "--verify", "--fpc-args", "-Mdelphi -dBROKEN", "--project",
                             "Project1.dpr", "Unit2.pas", "SysUtils"});
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Out, "Unit2.pas: SysUtils added to a new interface uses clause\n");
    EXPECT_EQ(r.Err, "tessaly add-unit: Project1.dpr did not build before the edit, so the edit "
                     "was not checked\n");
    EXPECT_NE(tree.Read("Unit2.pas"), unit2);
}

TEST(Verify, RefusedWithoutTheCompilerAndForWrongCommandLines)
{
    TGreetTree tree;
    const auto before = tree.Snapshot();
    // A PATH that holds everything but the compiler.
    const TRun noFpc =
        RunTessaly({"rename-unit", "--project", "Project1.dpr", "--verify", "Unit1.pas", "Main"},
                   tree.Root(), {"PATH=" + tree.Root()});
    EXPECT_EQ(noFpc.Exit, 1);
    EXPECT_EQ(noFpc.Out, "");
    EXPECT_EQ(noFpc.Err, "tessaly rename-unit: --verify needs the Free Pascal compiler, and fpc "
                         "is not on the PATH; nothing was changed\n");
    const struct TRow {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {"--fpc-args without its value",
         {"add-unit", "--verify", "Unit2.pas", "SysUtils", "--fpc-args"},
         "tessaly add-unit: --fpc-args needs the compiler's options"},
        {"a dry run is never built",
         {"add-unit", "--verify", "--dry-run", "Unit2.pas", "SysUtils"},
         "tessaly add-unit: --verify and --dry-run cannot be used together"},
        {"the same for rename-unit",
         {"rename-unit", "--project", "Project1.dpr", "--dry-run", "--verify", "Unit1.pas", "M"},
         "tessaly rename-unit: --verify and --dry-run cannot be used together"},
        {"--fpc-args without its value, rename-unit",
         {"rename-unit", "--project", "Project1.dpr", "Unit1.pas", "M", "--fpc-args"},
         "tessaly rename-unit: --fpc-args needs the compiler's options"},
        {"--fpc-timeout without its value",
         {"rename-unit", "--project", "Project1.dpr", "Unit1.pas", "M", "--fpc-timeout"},
         "tessaly rename-unit: --fpc-timeout needs a number of seconds, such as 300\n"},
        {"a time limit of no time",
         {"add-unit", "--verify", "--fpc-timeout=0", "Unit2.pas", "SysUtils"},
         "tessaly add-unit: --fpc-timeout: '0' is not a number of seconds from 1 to 86400\n"},
        {"a time limit that is not a number",
         {"add-unit", "--verify", "--fpc-timeout", "1m", "Unit2.pas", "SysUtils"},
         "tessaly add-unit: --fpc-timeout: '1m' is not a number of seconds from 1 to 86400\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const TRun r = tree.Run(row.args);
        EXPECT_EQ(r.Exit, 2);
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err.rfind(row.message, 0), 0u) << r.Err;
    }
    EXPECT_EQ(tree.Snapshot(), before);
}

} // namespace
} // namespace cli_test

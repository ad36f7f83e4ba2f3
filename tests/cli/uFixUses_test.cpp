// `tessaly fix-uses` on programs that Free Pascal builds, with units taken out of their uses
// clauses, run as a process with the real compiler and the installed units.
#include "uEditCommands.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace cli_test {
namespace {

// Runs fix-uses on small programs written into a fresh tree and compares what it prints, its exit
// code and the files it leaves with what is expected. Most tests are tables of cases: write the
// files, run FixUses, check. The expected lines name installed units, so every test that builds
// starts with this macro, and only the one on wrong command lines does without. GTEST_SKIP returns
// from the function it stands in, so the macro belongs in the test's own body, before any work. It
// expands to two ifs and must stand as a statement of its own.
#define REQUIRE_FPC_AND_PPUDUMP()                                                                  \
  if (QStandardPaths::findExecutable("fpc").isEmpty())                                             \
    GTEST_SKIP() << "fpc is not on the PATH";                                                      \
  if (QStandardPaths::findExecutable("ppudump").isEmpty())                                         \
  GTEST_SKIP() << "ppudump (Free Pascal's utilities) is not on the PATH: the installed units "     \
                  "are known by name only"

// One identifier index for every run of these tests (each test is a process of its own under
// ctest): the installed units are read once, and the index takes refreshes from several
// processes at once. The tests' own files are new each time, so they are always read.
std::string SharedCache()
{
    // The folder is kept out of the tests' trees, which are removed when a test ends, taking an
    // index inside them along.
    return std::string(TESSALY_BINARY_DIR) + "/tests/fix-uses-cache";
}

// Runs the tool in the root of the tree, so `args` name files relative to it and the places
// printed on stdout are relative as well. `args` holds only what follows the command's name.
TRun FixUses(const TSampleTree& tree, const std::vector<std::string>& args)
{
    std::vector<std::string> command = {"fix-uses"};
    command.insert(command.end(), args.begin(), args.end());
    // The index is shared but the settings are not: with the config folder inside the tree, a
    // library path stored by the person running the tests cannot change which units are found.
    // Nothing here creates that folder, and a file the tool wrote there would show in the
    // snapshots some tests compare.
    return RunTessaly(
        command, tree.Root(),
        {"XDG_CACHE_HOME=" + SharedCache(), "XDG_CONFIG_HOME=" + tree.Path(".config")});
}

// Programs that build, each with units taken out of its uses clauses: fix-uses puts back units
// that make it build again, in the section of each error.
TEST(FixUses, UnitsTakenOutArePutBack)
{
    REQUIRE_FPC_AND_PPUDUMP();
    // `Args` are given per case because the program is named in different ways: as a file, as a
    // file after --library-path, or through --project. Every name in `After` must also be in
    // `Files`, as the loop below looks up only those.
    struct TCase {
        const char* Name;
        std::map<std::string, std::string> Files;
        std::vector<std::string> Args;
        const char* Out;
        std::map<std::string, std::string> After; ///< the files that change, as they end
    };
    const TCase cases[] = {
        {"a program's clause, made new",
         {{"Demo.lpr", "program Demo;\n"
                       "var\n"
                       "  L: TStringList;\n"
                       "begin\n"
                       "  L := TStringList.Create;\n"
                       "  Writeln(IntToStr(L.Count));\n"
                       "end.\n"}},
         {"Demo.lpr"},
         "Demo.lpr:3:6: added Classes for TStringList; TStringList is also declared in Objects\n"
         "Demo.lpr:6:11: added sysutils for IntToStr\n"
         "Demo.lpr builds\n",
         {{"Demo.lpr", "program Demo;\n"
                       "\n"
                       "uses\n"
                       "  Classes,\n"
                       "  sysutils;\n"
                       "var\n"
                       "  L: TStringList;\n"
                       "begin\n"
                       "  L := TStringList.Create;\n"
                       "  Writeln(IntToStr(L.Count));\n"
                       "end.\n"}}},
        {"a unit of the program's own: interface and implementation, a unit named for a "
         "qualified identifier",
         {{"Main.pas", "program Main;\n"
                       "uses uShapes;\n"
                       "begin\n"
                       "  Writeln(Area(2));\n"
                       "end.\n"},
          {"uShapes.pas", "unit uShapes;\n"
                          "interface\n"
                          "uses SysUtils;\n"
                          "type\n"
                          "  TShapes = class(TStringList)\n"
                          "  end;\n"
                          "function Area(R: Double): Double;\n"
                          "implementation\n"
                          "function Area(R: Double): Double;\n"
                          "begin\n"
                          "  Result := Power(R, 2) * Math.Log10(R);\n"
                          "end;\n"
                          "end.\n"}},
         {"Main.pas"},
         "uShapes.pas:5:30: added Classes for TStringList; TStringList is also declared in "
         "Objects\n"
         "uShapes.pas:11:13: added Math for Power, Math\n"
         "Main.pas builds\n",
         {{"uShapes.pas", "unit uShapes;\n"
                          "interface\n"
                          "uses SysUtils, Classes;\n"
                          "type\n"
                          "  TShapes = class(TStringList)\n"
                          "  end;\n"
                          "function Area(R: Double): Double;\n"
                          "implementation\n"
                          "\n"
                          "uses\n"
                          "  Math;\n"
                          "function Area(R: Double): Double;\n"
                          "begin\n"
                          "  Result := Power(R, 2) * Math.Log10(R);\n"
                          "end;\n"
                          "end.\n"}}},
        {"a unit on the library path, which the compiler is given as well",
         {{"app/Shout.lpr", "program Shout;\n"
                            "begin\n"
                            "  Writeln(Loud('hi'));\n"
                            "end.\n"},
          {"lib/uLoud.pas", "unit uLoud;\n"
                            "interface\n"
                            "function Loud(const S: string): string;\n"
                            "implementation\n"
                            "uses SysUtils;\n"
                            "function Loud(const S: string): string;\n"
                            "begin\n"
                            "  Result := UpperCase(S);\n"
                            "end;\n"
                            "end.\n"}},
         {"--library-path", "lib", "app/Shout.lpr"},
         "app/Shout.lpr:3:11: added uLoud for Loud\n"
         "app/Shout.lpr builds\n",
         {{"app/Shout.lpr", "program Shout;\n"
                            "\n"
                            "uses\n"
                            "  uLoud;\n"
                            "begin\n"
                            "  Writeln(Loud('hi'));\n"
                            "end.\n"}}},
        {"a unit of the program's own added to the program, through its project",
         {{"Tool.dpr", "program Tool;\n"
                       "uses SysUtils;\n"
                       "begin\n"
                       "  Writeln(Greeting + IntToStr(1));\n"
                       "end.\n"},
          {"uWords.pas", "unit uWords;\n"
                         "interface\n"
                         "function Greeting: string;\n"
                         "implementation\n"
                         "function Greeting: string;\n"
                         "begin\n"
                         "  Result := 'hi';\n"
                         "end;\n"
                         "end.\n"}},
         {"--project", "Tool.dpr"},
         "Tool.dpr:4:11: added uWords for Greeting\n"
         "Tool.dpr builds\n",
         {{"Tool.dpr", "program Tool;\n"
                       "uses SysUtils,\n"
                       "  uWords;\n"
                       "begin\n"
                       "  Writeln(Greeting + IntToStr(1));\n"
                       "end.\n"}}},
        // Its unit folder is named in the project beside it, which the program is built as.
        {"a Lazarus program whose project names the folder of its unit",
         {{"Count.lpr", "program Count;\n"
                        "begin\n"
                        "  Writeln(CountOf('banana'));\n"
                        "end.\n"},
          {"Count.lpi", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<CONFIG>\n"
                        "  <ProjectOptions>\n"
                        "    <Units>\n"
                        "      <Unit><Filename Value=\"Count.lpr\"/>"
                        "<IsPartOfProject Value=\"True\"/></Unit>\n"
                        "    </Units>\n"
                        "  </ProjectOptions>\n"
                        "  <CompilerOptions>\n"
                        "    <SearchPaths><OtherUnitFiles Value=\"src\"/></SearchPaths>\n"
                        "  </CompilerOptions>\n"
                        "</CONFIG>\n"},
          {"src/uCounter.pas", "unit uCounter;\n"
                               "interface\n"
                               "function CountOf(const S: string): Integer;\n"
                               "implementation\n"
                               "function CountOf(const S: string): Integer;\n"
                               "begin\n"
                               "  Result := Length(S);\n"
                               "end;\n"
                               "end.\n"}},
         {"Count.lpr"},
         "Count.lpr:3:11: added uCounter for CountOf\n"
         "Count.lpr builds\n",
         {{"Count.lpr", "program Count;\n"
                        "\n"
                        "uses\n"
                        "  uCounter;\n"
                        "begin\n"
                        "  Writeln(CountOf('banana'));\n"
                        "end.\n"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new tree for each case, so that no unit of an earlier case can be found and offered in
        // a later one.
        TSampleTree tree({});
        for (const auto& [name, text] : c.Files)
            tree.Write(name, text);
        const TRun run = FixUses(tree, c.Args);
        // Compared whole, so a unit added without need, or one line too many, fails the case as
        // well.
        EXPECT_EQ(run.Out, c.Out);
        EXPECT_EQ(run.Exit, 0) << run.Err;
        // Goes through all the files and not just the changed ones: a file without an entry in
        // `After` must still hold the text it was written with. In the uShapes case this shows
        // that Main.pas was not touched.
        for (const auto& [name, text] : c.Files) {
            const auto after = c.After.find(name);
            EXPECT_EQ(tree.Read(name), after == c.After.end() ? text : after->second) << name;
        }
    }
}

// What it cannot mend it leaves as it found it, byte for byte, and says why.
TEST(FixUses, WhatCannotBeMendedIsLeftAlone)
{
    REQUIRE_FPC_AND_PPUDUMP();
    // There is no list of changed files here, since every case must leave its tree as it was.
    // Stderr is checked in two pieces, because the compiler's lines between them hold the path of
    // the temporary folder.
    struct TCase {
        const char* Name;
        std::map<std::string, std::string> Files;
        const char* Out;
        const char* ErrStart;
        const char* ErrHas; ///< the end of a compiler's line it quotes
    };
    // The cases differ in how far the tool gets: no unit to try, a unit tried and left out again,
    // a unit found that may not be added, and a unit whose trial makes the build worse. In the
    // last one Bump costs one error, while uBroken brings three wrong assignments, so 3 errors
    // against 1 before means that nothing is kept. Its stdout says "tried" and not "added" for
    // that reason.
    const TCase cases[] = {
        {"an identifier that no unit declares",
         {{"Demo.lpr", "program Demo;\n"
                       "begin\n"
                       "  Frobnicate42;\n"
                       "end.\n"}},
         "Demo.lpr:3:3: no unit declares Frobnicate42\n",
         "tessaly fix-uses: Demo.lpr does not build:\n",
         "/Demo.lpr(3,3) Error: Identifier not found \"Frobnicate42\""},
        // The one unit that declares the name makes it a record: the errors where it is used
        // change, and fewer they are, but the program is no nearer to building.
        {"a unit that declares the name as something else",
         {{"Demo.lpr", "program Demo;\n"
                       "var\n"
                       "  F: TPanel42;\n"
                       "begin\n"
                       "  F := TPanel42.Create(nil);\n"
                       "  F.Caption := 'x';\n"
                       "  F.Free;\n"
                       "end.\n"},
          {"uPanelRecord.pas", "unit uPanelRecord;\n"
                               "interface\n"
                               "type\n"
                               "  TPanel42 = record\n"
                               "    Width: Integer;\n"
                               "  end;\n"
                               "implementation\n"
                               "end.\n"}},
         "Demo.lpr:3:6: left out uPanelRecord for TPanel42: the errors where TPanel42 stands did "
         "not go\n"
         "Demo.lpr:3:6: TPanel42 is still not known\n",
         "tessaly fix-uses: Demo.lpr does not build:\n",
         "/Demo.lpr(3,6) Error: Identifier not found \"TPanel42\""},
        // The unit declares it where the compiler does not look: the reason is said.
        {"a unit already used that hides the name",
         {{"Demo.lpr", "program Demo;\n"
                       "uses uSome;\n"
                       "begin\n"
                       "  Hidden42;\n"
                       "end.\n"},
          {"uSome.pas", "unit uSome;\n"
                        "interface\n"
                        "{$IFDEF NEVER_DEFINED}\n"
                        "procedure Hidden42;\n"
                        "{$ENDIF}\n"
                        "implementation\n"
                        "end.\n"}},
         "Demo.lpr:4:3: Hidden42 is declared in uSome, not added: uSome is already used in this "
         "unit\n",
         "tessaly fix-uses: Demo.lpr does not build:\n",
         "/Demo.lpr(4,3) Error: Identifier not found \"Hidden42\""},
        {"an error in an include file",
         {{"Demo.lpr", "program Demo;\n"
                       "{$I body.inc}\n"
                       "begin\n"
                       "  Writeln(Twice(2));\n"
                       "end.\n"},
          {"body.inc", "function Twice(N: Integer): string;\n"
                       "begin\n"
                       "  Result := IntToStr(N * 2);\n"
                       "end;\n"}},
         "body.inc:3:13: IntToStr is declared in sysutils, not added: the error stands in an "
         "include file; add the unit to the uses clause of the file that includes it\n",
         "tessaly fix-uses: Demo.lpr does not build:\n",
         "/body.inc(3,13) Error: Identifier not found \"IntToStr\""},
        // Its one error goes, and the unit it needs brings three of its own.
        {"a unit that makes it worse",
         {{"Demo.lpr", "program Demo;\n"
                       "begin\n"
                       "  Bump;\n"
                       "end.\n"},
          {"uBroken.pas", "unit uBroken;\n"
                          "interface\n"
                          "procedure Bump;\n"
                          "implementation\n"
                          "procedure Bump;\n"
                          "var\n"
                          "  S: string;\n"
                          "  I: Integer;\n"
                          "begin\n"
                          "  I := 'one';\n"
                          "  S := 2;\n"
                          "  I := nil;\n"
                          "end;\n"
                          "end.\n"}},
         "Demo.lpr:3:3: tried uBroken for Bump\n",
         "tessaly fix-uses: with the units added the build had 3 errors, 1 before: every file "
         "was left as it was\n",
         "/Demo.lpr(3,3) Error: Identifier not found \"Bump\""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSampleTree tree({});
        for (const auto& [name, text] : c.Files)
            tree.Write(name, text);
        // Taken after the files are written and before the run, so the only changes it can show
        // are the tool's.
        const auto before = tree.Snapshot();
        // Every case must have its program in Demo.lpr, as the name is fixed here.
        const TRun run = FixUses(tree, {"Demo.lpr"});
        EXPECT_EQ(run.Exit, 1);
        EXPECT_EQ(run.Out, c.Out);
        // Comparing the cut-off start, and not searching for it, makes a failure print both texts.
        // A shorter stderr is no problem: substr then gives what there is.
        EXPECT_EQ(run.Err.substr(0, std::string(c.ErrStart).size()), c.ErrStart) << run.Err;
        // The text searched for begins with the slash before the file's name, so it matches the
        // end of a full path whatever the temporary folder is called.
        EXPECT_NE(run.Err.find(c.ErrHas), std::string::npos) << run.Err;
        // The snapshot holds every file and folder with its permissions, so this also fails if a
        // build leaves an object file or a compiled unit beside the sources.
        EXPECT_EQ(tree.Snapshot(), before);
    }
}

// Each unit of a chain needs the next one, and the compiler names one missing unit a round:
// the rounds stop at their bound, and what is said and written is the last build's.
TEST(FixUses, TheRoundsEndAtTheirBoundWithTheLastChangesBuilt)
{
    REQUIRE_FPC_AND_PPUDUMP();
    TSampleTree tree({});
    // The program itself is sound; what is missing starts in U1, whose type T1 is built on T2 of a
    // unit that U1 does not use.
    tree.Write("Main.lpr", "program Main;\nuses U1;\nvar\n  X: T1;\nbegin\nend.\n");
    // Twelve units need eleven additions, one more than the ten rounds allow. With eleven units
    // the chain would be mended within the bound and the last expected line would not come.
    constexpr int kUnits = 12;
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i), next = std::to_string(i + 1);
        // Each type is the next unit's type: U1 holds T1 = T2, and so on up to U11 with T12. U12
        // ends the chain with Integer and needs nothing.
        tree.Write("U" + n + ".pas", "unit U" + n + ";\ninterface\ntype\n  T" + n + " = " +
                                         (i < kUnits ? "T" + next : std::string("Integer")) +
                                         ";\nimplementation\nend.\n");
    }
    const TRun run = FixUses(tree, {"Main.lpr"});
    // The build still fails at U11, yet the additions made so far are kept, unlike in the cases
    // where the tree must end as it began.
    EXPECT_EQ(run.Exit, 1);
    std::string expected;
    for (int i = 1; i <= 10; ++i)
        expected += "U" + std::to_string(i) + ".pas:4:" + (i < 10 ? "8" : "9") + ": added U" +
                    std::to_string(i + 1) + " for T" + std::to_string(i + 1) + "\n";
    expected += "U11.pas:4:9: T12 is declared in U12, not added: 10 rounds have run\n";
    EXPECT_EQ(run.Out, expected);
    // The files must agree with the lines printed: U10 got its unit in the last round, U11 did
    // not. The units' first texts name only T11 and T12, so a U11 or U12 found here can come only
    // from a uses clause.
    EXPECT_NE(tree.Read("U10.pas").find("U11"), std::string::npos);
    EXPECT_EQ(tree.Read("U11.pas").find("U12"), std::string::npos);
}

// The compiler reports on the text of its round, which the clauses added before have made
// longer: each place said is the one in the file as the user had it.
TEST(FixUses, PlacesAreThoseOfTheFileAsItWas)
{
    REQUIRE_FPC_AND_PPUDUMP();
    // `Exit` is part of the case, since a place must be right both when the program ends up
    // building and when an error remains.
    struct TCase {
        const char* Name;
        std::map<std::string, std::string> Files;
        int Exit;
        const char* Out;
        const char* ErrHas; ///< the end of a compiler's line it quotes, or nothing
    };
    const TCase cases[] = {
        // The interface's error stops the first build: the implementation's comes a round later,
        // below the interface clause the first round made.
        {"an error found in a later round",
         {{"prog.pas", "program prog;\n"
                       "uses uHelper;\n"
                       "begin\n"
                       "  WriteLn(Shout('a'));\n"
                       "end.\n"},
          {"uHelper.pas", "unit uHelper;\n"
                          "\n"
                          "{$mode objfpc}{$H+}\n"
                          "\n"
                          "interface\n"
                          "\n"
                          "function Shout(const S: string): string;\n"
                          "function Listed: TStrings;\n"
                          "\n"
                          "implementation\n"
                          "\n"
                          "function Shout(const S: string): string;\n"
                          "begin\n"
                          "  Result := UpperCase(S) + DateToStr(Now);\n"
                          "end;\n"
                          "\n"
                          "function Listed: TStrings;\n"
                          "begin\n"
                          "  Result := nil;\n"
                          "end;\n"
                          "\n"
                          "end.\n"}},
         0,
         "uHelper.pas:8:26: added Classes for TStrings\n"
         "uHelper.pas:14:13: added sysutils for UpperCase, DateToStr, Now\n"
         "prog.pas builds\n",
         ""},
        {"an identifier left unknown below a new clause",
         {{"Demo.lpr", "program Demo;\n"
                       "begin\n"
                       "  Writeln(IntToStr(1));\n"
                       "  Frobnicate42;\n"
                       "end.\n"}},
         1,
         "Demo.lpr:3:11: added sysutils for IntToStr\n"
         "Demo.lpr:4:3: no unit declares Frobnicate42\n",
         "/Demo.lpr(4,3) Error: Identifier not found \"Frobnicate42\"\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSampleTree tree({});
        for (const auto& [name, text] : c.Files)
            tree.Write(name, text);
        // A map is sorted by key, so the program's name must sort before the names of its units:
        // prog.pas comes before uHelper.pas. A case whose program sorts later would hand a unit to
        // the tool.
        const TRun run = FixUses(tree, {c.Files.begin()->first});
        EXPECT_EQ(run.Out, c.Out);
        EXPECT_EQ(run.Exit, c.Exit) << run.Err;
        if (*c.ErrHas) {
            EXPECT_NE(run.Err.find(c.ErrHas), std::string::npos) << run.Err;
        }
    }
}

// The builds are given -Mdelphi, which the program's own mode switch overrides only where the
// compiler still obeys it: the program fixed must build as its user builds it, with no options.
TEST(FixUses, AProgramKeepsItsOwnModeSwitch)
{
    REQUIRE_FPC_AND_PPUDUMP();
    TSampleTree tree({});
    // The function uses Result, which Free Pascal's default mode does not know. The program
    // therefore builds without options only while its own mode switch still takes effect, which
    // makes it a test of where the new clause is put.
    tree.Write("hello.pas", "program hello;\n"
                            "\n"
                            "{$mode objfpc}{$H+}\n"
                            "\n"
                            "function Twice(const S: string): string;\n"
                            "begin\n"
                            "  Result := S + S;\n"
                            "end;\n"
                            "\n"
                            "begin\n"
                            "  WriteLn(Twice(IntToStr(21)));\n"
                            "end.\n");
    const TRun run = FixUses(tree, {"hello.pas"});
    // The tool's own verdict is not enough here: its builds are given -Mdelphi, under which Result
    // is known even if the switch has lost its effect.
    EXPECT_EQ(run.Out, "hello.pas:11:17: added sysutils for IntToStr\nhello.pas builds\n");
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // Builds the file as fix-uses left it, with the compiler alone and no options. It runs in the
    // tree and leaves its output there, so no snapshot can be compared after it.
    const TRun plain = RunCommandLine(
        {QStandardPaths::findExecutable("fpc").toStdString(), "hello.pas"}, tree.Root());
    EXPECT_EQ(plain.Exit, 0) << plain.Out << plain.Err;
}

// The changes are tried in a build even though nothing is written, so the run can still say
// whether the program would build and exit with 0.
TEST(FixUses, DryRunPrintsTheDiffAndWritesNothing)
{
    REQUIRE_FPC_AND_PPUDUMP();
    TSampleTree tree({});
    tree.Write("Demo.lpr", "program Demo;\n"
                           "begin\n"
                           "  Writeln(IntToStr(1));\n"
                           "end.\n");
    const auto before = tree.Snapshot();
    const TRun run = FixUses(tree, {"--dry-run", "Demo.lpr"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // The place comes first, then the diff, then the verdict, worded "would build" because the
    // file on disk is unchanged. The hunk goes from 4 lines to 7: an empty line, "uses" and the
    // unit are added.
    EXPECT_EQ(run.Out, "Demo.lpr:3:11: added sysutils for IntToStr\n"
                       "--- Demo.lpr\n"
                       "+++ Demo.lpr\n"
                       "@@ -1,4 +1,7 @@\n"
                       " program Demo;\n"
                       "+\n"
                       "+uses\n"
                       "+  sysutils;\n"
                       " begin\n"
                       "   Writeln(IntToStr(1));\n"
                       " end.\n"
                       "Demo.lpr would build\n");
    EXPECT_EQ(tree.Snapshot(), before);
}

// Needs neither the compiler nor ppudump: each of these command lines is refused for its form, so
// the test runs on any machine.
TEST(FixUses, WrongCommandLines)
{
    TSampleTree tree({});
    // The first element spells out its type because the nested braces have none of their own to
    // deduce the list's type from.
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"a.lpr", "b.lpr"},
                                                 {"--verify", "a.lpr"},
                                                 {"--fpc-timeout", "0", "a.lpr"},
                                                 {"--project"}}) {
        // front() must not be called on an empty vector, so the case without arguments gets a name
        // of its own.
        SCOPED_TRACE(args.empty() ? std::string("no program") : args.front());
        const TRun run = FixUses(tree, args);
        // None of the programs named exists in the empty tree. The exit code 2 tells a refused
        // command line from the 1 that a program which does not build gives.
        EXPECT_EQ(run.Exit, 2);
        // Searching backwards from position 0 can match only at the start, so the message must
        // open with the command's name.
        EXPECT_EQ(run.Err.rfind("tessaly fix-uses: ", 0), 0u) << run.Err;
    }
}

} // namespace
} // namespace cli_test

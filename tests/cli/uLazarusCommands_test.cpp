// rename-unit and add-unit on Lazarus projects, packages and programs, run as processes on copies
// of examples/lazarus built with Free Pascal: the result builds and prints what it printed before,
// the project file changes only where it names the unit, and the compiled units of the old name go.

#include "uEditCommands.h"

#include "tests/lazarus/uLazarusSamples.h"

#include <gtest/gtest.h>

using namespace cli_test;
using namespace lazarus_test;

namespace {

using TChanges = std::vector<std::pair<std::string, std::string>>;

// Each row builds a sample, renames one of its units and builds again in the same tree. The first
// build supplies both the output to compare with and the compiled files that the rename has to
// delete.
TEST(LazarusRenameUnit, ThroughEachKindOfProjectFileTheProjectStillBuildsTheSame)
{
    if (Fpc().empty())
        GTEST_SKIP() << "fpc is not installed";
    const std::string lib = UnitOutputFolder();
    // `project` is what the command line names and `projectFile` what must change on disk: the
    // second row passes Greeter.lpr yet expects the edit in Greeter.lpi. `build` is the source
    // handed to the compiler.
    struct TRow {
        const char* name;
        std::string sample, project, unit, newName, newFile, projectFile, build;
        std::vector<std::string> unitPaths;
        TChanges projectChanges;
        std::string keptUnit; ///< a compiled unit of another name, which stays
    };
    // The quotes belong to the replaced text, so that only a whole quoted value matches. Paths in
    // the older project file and the package use backslashes, while the command line and the tree
    // use slashes.
    const TRow rows[] = {
        {"project file, a unit with its form",
         "console",
         "Greeter.lpi",
         "greeting.pas",
         "Welcome",
         "Welcome.pas",
         "Greeter.lpi",
         "Greeter.lpr",
         {"src"},
         {{"\"greeting.pas\"", "\"Welcome.pas\""}, {"\"Greeting\"", "\"Welcome\""}},
         "shout"},
        {"the program for its project file, a .pp unit",
         "console",
         "Greeter.lpr",
         "shout.pp",
         "Loud",
         "Loud.pp",
         "Greeter.lpi",
         "Greeter.lpr",
         {"src"},
         {{"\"shout.pp\"", "\"Loud.pp\""}, {"\"Shout\"", "\"Loud\""}},
         "greeting"},
        {"older project file, a unit in a folder of the search path",
         "legacy",
         "Tally.lpi",
         "units/tallies.pas",
         "Totals",
         "units/Totals.pas",
         "Tally.lpi",
         "Tally.lpr",
         {"units"},
         {{"\"units\\tallies.pas\"", "\"units\\Totals.pas\""}, {"\"Tallies\"", "\"Totals\""}},
         "report"},
        {"package",
         "package",
         "tallykit.lpk",
         "source/counts.pas",
         "Sums",
         "source/Sums.pas",
         "tallykit.lpk",
         "tallykit.pas",
         {"source"},
         {{"\"source\\counts.pas\"", "\"source\\Sums.pas\""}, {"\"Counts\"", "\"Sums\""}},
         "countformat"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TSampleTree tree(std::vector<std::string>{});
        CopySample(row.sample, tree.Root());
        const TBuild before = Build(tree.Root(), row.build, row.unitPaths);
        ASSERT_TRUE(before.Built) << before.Log;
        // Compiled files carry no source folder: units/tallies.pas gives tallies, looked for as
        // tallies.ppu and tallies.o directly in the output folder.
        const std::string oldName = fs::path(row.unit).stem().string();
        // Without this check the later test that these files are gone could pass on a build that
        // never made them.
        for (const char* ext : {".ppu", ".o"})
            ASSERT_TRUE(tree.Exists(lib + "/" + oldName + ext)) << tree.Listing();
        // Taken before the rename and edited here, so that comparing the whole file afterwards
        // also catches a change outside the named values.
        std::string expectedProject = tree.Read(row.projectFile);
        ASSERT_TRUE(Substitute(expectedProject, row.projectChanges));

        TRun r = tree.Run({"rename-unit", "--project", row.project, row.unit, row.newName});
        ASSERT_EQ(r.Exit, 0) << r.Err;
        EXPECT_NE(r.Out.find("deleted " + lib + "/" + oldName + ".ppu\n"), std::string::npos)
            << r.Out;
        EXPECT_NE(r.Out.find("deleted " + lib + "/" + oldName + ".o\n"), std::string::npos)
            << r.Out;
        EXPECT_FALSE(tree.Exists(row.unit));
        EXPECT_TRUE(tree.Exists(row.newFile));
        // The kept unit shows that the command deletes by unit name and does not empty the output
        // folder.
        for (const char* ext : {".ppu", ".o"}) {
            EXPECT_FALSE(tree.Exists(lib + "/" + oldName + ext));
            EXPECT_TRUE(tree.Exists(lib + "/" + row.keptUnit + ext));
        }
        EXPECT_EQ(tree.Read(row.projectFile), expectedProject);

        // Built again over what the first build left.
        const TBuild after = Build(tree.Root(), row.build, row.unitPaths);
        ASSERT_TRUE(after.Built) << after.Log;
        EXPECT_EQ(after.Output, before.Output);
    }
}

// Needs no compiler: files with dummy contents take the place of compiled units, one in the
// project's output folder and one beside the source.
TEST(LazarusRenameUnit, ADryRunNamesTheCompiledUnitsAndChangesNothing)
{
    TSampleTree tree(std::vector<std::string>{});
    CopySample("console", tree.Root());
    tree.Write("lib/x/greeting.ppu", "compiled");
    tree.Write("greeting.o", "object");
    // A fixed output folder replaces the one that depends on processor and system, so the expected
    // names are the same on every machine. The lambda runs before Write does, so it still reads
    // the old text; it uses EXPECT_TRUE because ASSERT_TRUE cannot return from a function with a
    // result.
    tree.Write("Greeter.lpi", [&] {
        std::string lpi = tree.Read("Greeter.lpi");
        EXPECT_TRUE(Substitute(lpi, {{"lib/$(TargetCPU)-$(TargetOS)", "lib/x"}}));
        return lpi;
    }());
    // Taken after the setup writes, so any difference at the end comes from the command.
    const auto snapshot = tree.Snapshot();
    TRun r = tree.Run(
        {"rename-unit", "--project", "Greeter.lpi", "--dry-run", "greeting.pas", "Welcome"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    // The form file is listed with its unit, and the compiled files are found in both places.
    for (const char* file : {"greeting.pas", "greeting.lfm", "greeting.o", "lib/x/greeting.ppu"})
        EXPECT_NE(r.Out.find(std::string("would delete ") + file + "\n"), std::string::npos)
            << file << "\n"
            << r.Out;
    EXPECT_NE(r.Out.find("+++ Welcome.lfm"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("-        <Filename Value=\"greeting.pas\"/>\n"
                         "+        <Filename Value=\"Welcome.pas\"/>\n"),
              std::string::npos)
        << r.Out;
    EXPECT_EQ(tree.Snapshot(), snapshot);
}

TEST(LazarusAddUnit, AProgramTakesItsOneClauseAndStillBuilds)
{
    if (Fpc().empty())
        GTEST_SKIP() << "fpc is not installed";
    struct TRow {
        const char* name;
        std::vector<std::string> args;
        std::string file, out, changed;
    };
    // The new name follows the layout at hand: in the program it gets a line of its own and the
    // old last line trades its semicolon for a comma, in the unit it joins the existing line.
    const TRow rows[] = {
        {"the program of a project file",
         {"--project", "Greeter.lpi", "Greeter.lpr", "StrUtils"},
         "Greeter.lpr",
         "Greeter.lpr: StrUtils added to the program uses clause\n",
         "-  Greeting, Shout, Counter;\n+  Greeting, Shout, Counter,\n+  StrUtils;\n"},
        {"a .pp unit of a project file",
         {"--project", "Greeter.lpi", "--section", "implementation", "shout.pp", "StrUtils"},
         "shout.pp",
         "shout.pp: StrUtils added to the implementation uses clause\n",
         "-  SysUtils;\n+  SysUtils, StrUtils;\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TSampleTree tree(std::vector<std::string>{});
        CopySample("console", tree.Root());
        // Both rows build the program, which uses Shout, so the edited shout.pp is compiled
        // through it.
        const TBuild before = Build(tree.Root(), "Greeter.lpr", {"src"});
        ASSERT_TRUE(before.Built) << before.Log;
        const std::string text = tree.Read(row.file);
        std::vector<std::string> args{"add-unit"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        TRun r = tree.Run(args);
        EXPECT_EQ(r.Exit, 0) << r.Err;
        EXPECT_EQ(r.Out, row.out);
        // The comparison is exact, so an edit to any other line of the file fails here.
        EXPECT_EQ(ChangedLines(text, tree.Read(row.file)), row.changed);
        const TBuild after = Build(tree.Root(), "Greeter.lpr", {"src"});
        ASSERT_TRUE(after.Built) << after.Log;
        EXPECT_EQ(after.Output, before.Output);
    }
}

} // namespace

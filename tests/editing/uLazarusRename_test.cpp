// Rename Unit on the workbench core in Lazarus projects: a unit of a project (.lpi) or a package
// (.lpk) renamed by the add-in's helper, its references corrected, and Free Pascal judges the
// result: it builds and prints what it printed before, and the project file changed only where
// it names the unit.

#include "uEditingHost.h"

#include "editing/uRenameUnitHelper.h"
#include "platform/uDialogs.h"
#include "tests/lazarus/uLazarusSamples.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace editing_test;
using namespace lazarus_test;

namespace {

std::string ReadFile(const fs::path& path)
{
    // Binary mode keeps the line ends as they are stored, so a project file rewritten with other
    // line ends fails the comparison too. A file that cannot be opened reads as an empty string,
    // without an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LazarusRename, RenamedUnitStillBuildsAndRunsTheSame)
{
    // Without a compiler there is no verdict to ask for, so the test is reported as skipped rather
    // than passed.
    if (Fpc().empty())
        GTEST_SKIP() << "fpc is not installed";
    struct TRow {
        const char* name;
        std::string sample, project, unit, newName, build;
        std::vector<std::string> unitPaths;
        // Old and new text pairs applied to the project file read before the rename. The quotes
        // belong to the patterns: they tie a match to a whole attribute value, so the unit name
        // inside a longer word stays as it is.
        std::vector<std::pair<std::string, std::string>> projectChanges;
        std::string messages;
    };
    const TRow rows[] = {
        {"project: a unit with its form",
         "console",
         "Greeter.lpi",
         "greeting.pas",
         "Welcome.pas",
         "Greeter.lpr",
         {"src"},
         {{"\"greeting.pas\"", "\"Welcome.pas\""}, {"\"Greeting\"", "\"Welcome\""}},
         "Greeter.lpr:6:3 Rename Unit: Replaced greeting with Welcome\n"
         "Greeter.lpi:32:26 Rename Unit: Replaced greeting with Welcome\n"
         "shout.pp:8:3 Rename Unit: Replaced greeting with Welcome"},
        {"older project: a unit in a folder of the search path",
         "legacy",
         "Tally.lpi",
         "units/tallies.pas",
         "units/Totals.pas",
         "Tally.lpr",
         {"units"},
         {{"\"units\\tallies.pas\"", "\"units\\Totals.pas\""}, {"\"Tallies\"", "\"Totals\""}},
         "Tally.lpr:6:3 Rename Unit: Replaced tallies with Totals\n"
         "Tally.lpi:39:26 Rename Unit: Replaced tallies with Totals\n"
         "report.pas:8:3 Rename Unit: Replaced tallies with Totals"},
        {"package",
         "package",
         "tallykit.lpk",
         "source/counts.pas",
         "source/Sums.pas",
         "tallykit.pas",
         {"source"},
         {{"\"source\\counts.pas\"", "\"source\\Sums.pas\""}, {"\"Counts\"", "\"Sums\""}},
         "tallykit.pas:11:3 Rename Unit: Replaced counts with Sums\n"
         "tallykit.lpk:19:26 Rename Unit: Replaced counts with Sums\n"
         "source/countformat.pas:8:3 Rename Unit: Replaced counts with Sums"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TEditingHost host;
        const fs::path dir = host.Dir.path().toStdString();
        CopySample(row.sample, dir);
        // The build before the rename is the yardstick: it proves that the sample compiles at all
        // and keeps the output that the renamed program has to repeat.
        const TBuild before = Build(dir, row.build, row.unitPaths);
        ASSERT_TRUE(before.Built) << before.Log;
        // The expected text is made from the file before the core opens the project, so anything
        // the core or the rename rewrites beyond the listed pairs shows up as a difference.
        std::string expectedProject = ReadFile(dir / row.project);
        ASSERT_TRUE(Substitute(expectedProject, row.projectChanges));

        std::string error;
        ASSERT_TRUE(host.Core.OpenProject(host.Path(row.project), true, &error)) << error;
        ota::TComPtr<ota::IOTAModule> module = host.Core.OpenFile(host.Path(row.unit), &error);
        ASSERT_TRUE(module) << error;
        // The names are collected before the rename, while the module still stands under its old
        // name. A unit with a form can contribute more than one file.
        std::vector<std::string> oldFiles;
        for (int32_t i = 0; i < module->GetModuleFileCount(); ++i)
            oldFiles.push_back(module->GetModuleFileEditor(i)->GetFileName());
        host.SaveAs = row.newName;
        // One answer is enough: it accepts the scan for references, and no file in the row is made
        // read-only.
        host.Answers = {platform::IDYES};
        lokset::TRenameUnitHelper(module.Get()).Execute();
        // Everything is on disk already: a kill now, or a Discard, loses nothing.
        for (int32_t i = 0; i < host.Core.ModuleCount(); ++i)
            EXPECT_TRUE(workbench::TWorkbenchCore::ModifiedFiles(host.Core.Module(i).Get()).empty())
                << host.Core.Module(i)->GetFileName();

        EXPECT_EQ(host.MessageLines(), row.messages);
        EXPECT_EQ(ReadFile(dir / row.project), expectedProject);
        // Each old file has to be gone and to have a successor with the same extension. For
        // units/tallies.pas, the new name units/Totals.pas is given .pas again and must exist; a
        // form file is looked for under the new base name in the same way.
        for (const std::string& old : oldFiles) {
            EXPECT_FALSE(fs::exists(old)) << old;
            EXPECT_TRUE(fs::exists(
                fs::path(host.Path(row.newName)).replace_extension(fs::path(old).extension())))
                << old;
        }
        const TBuild after = Build(dir, row.build, row.unitPaths);
        ASSERT_TRUE(after.Built) << after.Log;
        // A clean compile could still hide a reference bound to something else, so what the builds
        // print is compared as well.
        EXPECT_EQ(after.Output, before.Output);
    }
}

} // namespace

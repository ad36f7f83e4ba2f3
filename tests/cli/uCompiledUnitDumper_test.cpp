// The dumper that `tessaly which` reads compiled units with: TESSALY_PPUDUMP names another one,
// and one that cannot be run leaves the compiled units known by name only, said once.
#include "tests/cli/uEditCommands.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <string>

namespace {

// The fake dumper of a test: a shell script of `body` in the tree, executable by its owner.
void WriteDumper(cli_test::TSampleTree& tree, const std::string& body)
{
    tree.Write("ppudump", "#!/bin/sh\n" + body);
    std::filesystem::permissions(tree.Path("ppudump"), std::filesystem::perms::owner_all);
}

TEST(CompiledUnitDumper, TheEnvironmentNamesTheDumper)
{
    cli_test::TSampleTree tree({});
    tree.Write("lib/Fake.ppu", "not read by the fake\n");
    WriteDumper(tree, "[ \"$1\" = -Fj ] || exit 0\n"
                      "echo '[{\"Type\": \"unit\", \"Name\": \"Fake\", \"Files\": [{\"Name\": "
                      "\"fake.pas\"}], \"Interface\": [{\"Type\": \"proc\", \"Name\": "
                      "\"FromTheFake\", \"SymId\": 1, \"Pos\": {\"File\": 1, \"Line\": 3, "
                      "\"Col\": 10}, \"Options\": [\"function\"]}]}]'\n");
    QTemporaryDir cache;
    const std::string home = cache.path().toStdString();
    struct TCase {
        const char* Name;
        std::string Dumper;
        int Exit;
        std::string Out, ErrPart;
    } cases[] = {
        {"a dumper of the test's own", tree.Path("ppudump"), 0,
         "FromTheFake\tFake\t" + tree.Path("lib/Fake.ppu") + "\tfunction (compiled, no source)\n",
         ""},
        {"none that can be run", tree.Path("missing/ppudump"), 1, "",
         "note: ppudump (Free Pascal's utilities) is not installed"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const cli_test::TRun run = cli_test::RunTessaly(
            {"which", "--library-path", "lib", "FromTheFake"}, tree.Root(),
            {"TESSALY_PPUDUMP=" + c.Dumper, "XDG_CACHE_HOME=" + home + "/" + c.Name,
             "XDG_CONFIG_HOME=" + home + "/config"});
        EXPECT_EQ(run.Exit, c.Exit) << run.Err;
        EXPECT_EQ(run.Out, c.Out);
        EXPECT_NE(run.Err.find(c.ErrPart), std::string::npos) << run.Err;
    }
}

// The dumper names the sources by their bare names: a declaration is given the file that exists
// beside the unit or on the paths, else the compiled unit itself without a line, never a name
// that a caller would look for in its own current folder.
TEST(CompiledUnitDumper, DeclarationsPointAtFilesThatExist)
{
    cli_test::TSampleTree tree({});
    tree.Write("lib/Fake.ppu", "not read by the fake\n");
    WriteDumper(tree, "[ \"$1\" = -Fj ] || exit 0\n"
                      "echo '[{\"Type\": \"unit\", \"Name\": \"Fake\", \"Files\": [{\"Name\": "
                      "\"fake.pas\"}, {\"Name\": \"fakeh.inc\"}], \"Interface\": ["
                      "{\"Type\": \"var\", \"Name\": \"InUnit\", \"SymId\": 1, \"Pos\": "
                      "{\"File\": 1, \"Line\": 3, \"Col\": 5}}, {\"Type\": \"var\", \"Name\": "
                      "\"InInclude\", \"SymId\": 2, \"Pos\": {\"File\": 2, \"Line\": 7, "
                      "\"Col\": 9}}]}]'\n");
    // Files of those names in the current folder must not be taken.
    tree.Write("fake.pas", "");
    tree.Write("fakeh.inc", "");
    QTemporaryDir cache;
    const std::string home = cache.path().toStdString();
    const std::string ppu = tree.Path("lib/Fake.ppu");
    struct TCase {
        const char* Name;
        const char* Source; // written before the run, "" for none
        std::string Paths;
        std::string Out;
    } cases[] = {
        {"no source anywhere", "", "lib",
         "InUnit\tFake\t" + ppu +
             "\tvariable (compiled, no source)\n"
             "InInclude\tFake\t" +
             ppu + "\tvariable (compiled, no source)\n"},
        {"an include file beside the unit", "lib/fakeh.inc", "lib",
         "InUnit\tFake\t" + ppu +
             "\tvariable (compiled, no source)\n"
             "InInclude\tFake\t" +
             tree.Path("lib/fakeh.inc") + ":7:9\tvariable\n"},
        {"an include file in a folder of the path", "src/fakeh.inc", "lib;src",
         "InUnit\tFake\t" + ppu +
             "\tvariable (compiled, no source)\n"
             "InInclude\tFake\t" +
             tree.Path("src/fakeh.inc") + ":7:9\tvariable\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(tree.Path("lib/fakeh.inc"));
        std::filesystem::remove(tree.Path("src/fakeh.inc"));
        if (*c.Source)
            tree.Write(c.Source, "");
        const cli_test::TRun run = cli_test::RunTessaly(
            {"which", "--library-path", c.Paths, "InUnit", "InInclude"}, tree.Root(),
            {"TESSALY_PPUDUMP=" + tree.Path("ppudump"), "XDG_CACHE_HOME=" + home + "/" + c.Name,
             "XDG_CONFIG_HOME=" + home + "/config"});
        EXPECT_EQ(run.Exit, 0) << run.Err;
        EXPECT_EQ(run.Out, c.Out);
    }
}

// A source that appears after the compiled unit was read is found by the next run, though the
// compiled unit itself did not change: the folders the lookup looked in are watched.
TEST(CompiledUnitDumper, ASourceThatAppearsLaterIsFound)
{
    cli_test::TSampleTree tree({});
    tree.Write("lib/Fake.ppu", "not read by the fake\n");
    WriteDumper(tree, "[ \"$1\" = -Fj ] || exit 0\n"
                      "echo '[{\"Type\": \"unit\", \"Name\": \"Fake\", \"Files\": [{\"Name\": "
                      "\"fakeh.inc\"}], \"Interface\": [{\"Type\": \"var\", \"Name\": "
                      "\"InInclude\", \"SymId\": 1, \"Pos\": {\"File\": 1, \"Line\": 7, "
                      "\"Col\": 9}}]}]'\n");
    std::filesystem::create_directories(tree.Path("src"));
    QTemporaryDir cache;
    const std::string home = cache.path().toStdString();
    const std::string ppu = tree.Path("lib/Fake.ppu");
    const struct {
        const char* Name;
        const char* Source;
    } cases[] = {
        {"beside the unit", "lib/fakeh.inc"},
        {"in a folder of the path", "src/fakeh.inc"},
        {"in a folder of the path made later", "later/fakeh.inc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* stale : {"lib/fakeh.inc", "src/fakeh.inc", "later"})
            std::filesystem::remove_all(tree.Path(stale));
        const auto which = [&] {
            return cli_test::RunTessaly(
                {"which", "--library-path", "lib;src;later", "InInclude"}, tree.Root(),
                {"TESSALY_PPUDUMP=" + tree.Path("ppudump"), "XDG_CACHE_HOME=" + home + "/" + c.Name,
                 "XDG_CONFIG_HOME=" + home + "/config"});
        };
        const cli_test::TRun before = which();
        EXPECT_EQ(before.Out, "InInclude\tFake\t" + ppu + "\tvariable (compiled, no source)\n")
            << before.Err;
        tree.Write(c.Source, "");
        const cli_test::TRun after = which();
        EXPECT_EQ(after.Exit, 0) << after.Err;
        EXPECT_EQ(after.Out, "InInclude\tFake\t" + tree.Path(c.Source) + ":7:9\tvariable\n");
    }
}

// A unit whose interface declares nothing is dumped once: the empty answer is kept like any other.
TEST(CompiledUnitDumper, AnEmptyInterfaceIsNotDumpedAgain)
{
    cli_test::TSampleTree tree({});
    tree.Write("lib/Empty.ppu", "not read by the fake\n");
    WriteDumper(tree, "echo \"$1\" >> \"$(dirname \"$0\")/dumps\"\n"
                      "echo '[{\"Type\": \"unit\", \"Name\": \"Empty\", \"Files\": [{\"Name\": "
                      "\"empty.pas\"}]}]'\n");
    QTemporaryDir cache;
    const std::vector<std::string> env = {"TESSALY_PPUDUMP=" + tree.Path("ppudump"),
                                          "XDG_CACHE_HOME=" + cache.path().toStdString(),
                                          "XDG_CONFIG_HOME=" + cache.path().toStdString()};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const cli_test::TRun which = cli_test::RunTessaly(
            {"which", "--library-path", "lib", "--prefix", ""}, tree.Root(), env);
        EXPECT_EQ(which.Exit, 1) << which.Err;
        EXPECT_EQ(which.Err, "tessaly which: no identifier begins with \n");
        EXPECT_EQ(tree.Read("dumps"), "-Fj\n");
    }
}

} // namespace

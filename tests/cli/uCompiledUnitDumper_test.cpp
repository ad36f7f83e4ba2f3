// The dumper that `tessaly which` reads compiled units with: TESSALY_PPUDUMP names another one,
// and one that cannot be run leaves the compiled units known by name only, said once.
#include "tests/cli/uEditCommands.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <string>

namespace {

TEST(CompiledUnitDumper, TheEnvironmentNamesTheDumper)
{
    cli_test::TSampleTree tree({});
    tree.Write("lib/Fake.ppu", "not read by the fake\n");
    tree.Write("ppudump", "#!/bin/sh\n"
                          "[ \"$1\" = -Fj ] || exit 0\n"
                          "echo '[{\"Type\": \"unit\", \"Name\": \"Fake\", \"Files\": [{\"Name\": "
                          "\"fake.pas\"}], \"Interface\": [{\"Type\": \"proc\", \"Name\": "
                          "\"FromTheFake\", \"SymId\": 1, \"Pos\": {\"File\": 1, \"Line\": 3, "
                          "\"Col\": 10}, \"Options\": [\"function\"]}]}]'\n");
    std::filesystem::permissions(tree.Path("ppudump"), std::filesystem::perms::owner_all);
    QTemporaryDir cache;
    const std::string home = cache.path().toStdString();
    struct TCase {
        const char* Name;
        std::string Dumper;
        int Exit;
        std::string Out, ErrPart;
    } cases[] = {
        {"a dumper of the test's own", tree.Path("ppudump"), 0,
         "FromTheFake\tFake\tfake.pas:3:10\tfunction\n", ""},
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

} // namespace

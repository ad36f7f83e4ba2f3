// `tessaly add-unit` on special files and through links, run as a process: a file that is not a
// regular one is refused by name with nothing written; a link is followed and kept.
#include "uEditCommands.h"

#include "tests/platform/uHostileFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

namespace cli_test {
namespace {

TEST(HostileFiles, AddUnitRefusesAnythingButARegularFile)
{
    for (const hostile::TRow& row : hostile::Rows()) {
        SCOPED_TRACE(row.Name);
        TSampleTree tree({"units"});
        const std::string path = tree.Path("Target.pas");
        if (const std::string skip = hostile::Make(row.Kind, path); !skip.empty()) {
            std::cout << "skipped " << row.Name << ": " << skip << "\n";
            continue;
        }
        const std::string reason = hostile::Reason(row.Kind);
        const std::string before = hostile::Describe(tree.Root());
        const TRun r = tree.Run({"add-unit", "Target.pas", "Math"});
        EXPECT_EQ(r.Exit, 1);
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err, "tessaly add-unit: Cannot open file \"" + path + "\": " + reason + "\n");
        EXPECT_EQ(hostile::Describe(tree.Root()), before);
    }
}

// The unit to rename, or a file of its project, as a special file: the rename is refused before
// anything is written, naming the file and what it is (a loop as a loop, not as a missing file).
TEST(HostileFiles, RenameUnitRefusesAnythingButARegularFile)
{
    for (const char* hostileName : {"Money.pas", "Basket.pas"})
        for (const hostile::TRow& row : hostile::Rows()) {
            SCOPED_TRACE(std::string(hostileName) + " is " + row.Name);
            TSampleTree tree({"shop"});
            const std::string path = tree.Path(hostileName);
            std::filesystem::remove(path);
            if (const std::string skip = hostile::Make(row.Kind, path); !skip.empty()) {
                std::cout << "skipped " << row.Name << ": " << skip << "\n";
                continue;
            }
            const std::string before = hostile::Describe(tree.Root());
            const TRun r = tree.Run({"rename-unit", "--project", "Shop.dpr", "Money.pas", "Cash"});
            EXPECT_EQ(r.Exit, 1);
            EXPECT_EQ(r.Out, "");
            EXPECT_EQ(r.Err, "tessaly rename-unit: Cannot read \"" + path +
                                 "\": " + hostile::Reason(row.Kind) + "\n");
            EXPECT_EQ(hostile::Describe(tree.Root()), before);
        }
}

TEST(HostileFiles, AddUnitThroughALinkEditsItsTargetAndKeepsTheLink)
{
    TSampleTree tree({"units"});
    const std::string sections = tree.Read("Sections.pas");
    tree.Write("real/Sections.pas", sections);
    std::filesystem::permissions(tree.Path("real/Sections.pas"), std::filesystem::perms(0640));
    std::filesystem::remove(tree.Path("Sections.pas"));
    std::filesystem::create_symlink("real/Sections.pas", tree.Path("Sections.pas"));

    const TRun r = tree.Run({"add-unit", "Sections.pas", "SysUtils"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "Sections.pas: SysUtils added to a new interface uses clause\n");
    EXPECT_EQ(std::filesystem::read_symlink(tree.Path("Sections.pas")), "real/Sections.pas");
    EXPECT_EQ(ChangedLines(sections, tree.Read("real/Sections.pas")), "+uses\n+  SysUtils;\n+\n");
    EXPECT_EQ(std::filesystem::status(tree.Path("real/Sections.pas")).permissions(),
              std::filesystem::perms(0640));
}

} // namespace
} // namespace cli_test

// The editing commands on a file system with no room left, a small tmpfs of the test's own: a
// failed save is an error and a failing exit, and no line on stdout claims a change that is not
// on disk. Skipped where the test may not mount one.
#include "uEditCommands.h"

#include "tests/platform/uSmallFileSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace cli_test {
namespace {

// A sample tree whose root is a small file system holding copies of the sample's files.
struct TFullTree {
    TSampleTree Tree{{}};
    std::unique_ptr<hostile::TSmallFileSystem> Disk;

    explicit TFullTree(const std::string& sample)
        : Disk(std::make_unique<hostile::TSmallFileSystem>(Tree.Root(), 256 * 1024))
    {
        if (Disk->Skip().empty())
            Tree.CopySample(sample);
    }
};

TEST(FullDisk, AddUnitThatCannotSaveSaysSoAndClaimsNothing)
{
    TFullTree full("units");
    if (!full.Disk->Skip().empty())
        GTEST_SKIP() << full.Disk->Skip();
    const TSampleTree& tree = full.Tree;
    const std::string before = tree.Read("Sections.pas");
    ASSERT_TRUE(full.Disk->Fill(0));

    TRun r = tree.Run({"add-unit", "Sections.pas", "Math"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "tessaly add-unit: Cannot write \"" + tree.Path("Sections.pas") +
                         "\": No space left on device; the file was not changed\n");
    EXPECT_EQ(tree.Read("Sections.pas"), before);

    full.Disk->Empty();
    r = tree.Run({"add-unit", "Sections.pas", "Math"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "Sections.pas: Math added to a new interface uses clause\n");
}

// Room for the new unit only: the corrections cannot be written, so nothing is put in place (every
// file's new bytes are written before the first replaces an old one), nothing on stdout claims a
// replacement, and once there is room the same command finishes the rename.
TEST(FullDisk, RenameThatRunsOutOfRoomClaimsNothingAndARerunFinishes)
{
    TSampleTree done({"shop"});
    ASSERT_EQ(done.Run({"rename-unit", "--project", "Shop.dpr", "Money.pas", "Cash"}).Exit, 0);

    TFullTree full("shop");
    if (!full.Disk->Skip().empty())
        GTEST_SKIP() << full.Disk->Skip();
    const TSampleTree& tree = full.Tree;
    const std::string money = tree.Read("Money.pas");
    ASSERT_TRUE(full.Disk->Fill(4096));
    const std::string listing = tree.Listing(); // with the filler

    const std::vector<std::string> args{"rename-unit", "--project", "Shop.dpr", "Money.pas",
                                        "Cash"};
    TRun r = tree.Run(args);
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find("No space left on device"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("run the command again to finish the rename"), std::string::npos) << r.Err;
    EXPECT_EQ(tree.Read("Money.pas"), money);
    EXPECT_EQ(tree.Listing(), listing) << "a file was put in place before all were written";

    full.Disk->Empty();
    r = tree.Run(args);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_NE(r.Out.find("Replaced Money with Cash"), std::string::npos) << r.Out;
    EXPECT_FALSE(tree.Exists("Money.pas"));
    for (const char* name : {"Cash.pas", "Basket.pas", "Receipt.pas", "Shop.Tax.pas", "Shop.dpr"})
        EXPECT_EQ(tree.Read(name), done.Read(name)) << name;
}

} // namespace
} // namespace cli_test

// Opening and saving special files: only regular files are read or replaced, links are followed
// and kept, and whatever is refused is named in the message while nothing on disk changes.

#include "uCoreTestUtil.h"

#include "tests/platform/uHostileFiles.h"
#include "workbench/core/uFileIO.h"

namespace workbench::test {
namespace {

// Content of the ordinary unit on disk that the save tests start from. The listings in the link
// test repeat this text letter by letter, so a change here has to be made there too.
const char* const Unit1 = "unit Unit1;\n\ninterface\n\nimplementation\n\nend.\n";

// The reason each hostile file is refused for.
TEST(CoreHostileFiles, OpeningRefusesAnythingButARegularFile)
{
    for (const hostile::TRow& row : hostile::Rows()) {
        SCOPED_TRACE(row.Name);
        TTempDir dir;
        const fs::path path = dir.Path() / "Unit1.pas";
        // Make returns an empty string once the special file exists, otherwise the reason it could
        // not be made here. The row is then passed over with a printed line rather than
        // GTEST_SKIP, which would leave the test and drop the remaining rows.
        if (const std::string skip = hostile::Make(row.Kind, path); !skip.empty()) {
            std::cout << "skipped " << row.Name << ": " << skip << "\n";
            continue;
        }
        // Taken after the special file is made and before the core exists, so whatever the core
        // adds, removes or changes in the folder shows as a difference below.
        const std::string before = hostile::Describe(dir.Path());
        TWorkbenchCore core;
        std::string error;
        EXPECT_FALSE(core.OpenFile(path.string(), &error));
        EXPECT_EQ(error,
                  "Cannot open file \"" + path.string() + "\": " + hostile::Reason(row.Kind));
        EXPECT_EQ(hostile::Describe(dir.Path()), before);
    }
}

TEST(CoreHostileFiles, OpeningRefusesAFileOverTheSizeLimit)
{
    TTempDir dir;
    const fs::path path = dir.Path() / "Huge.pas";
    WriteAll(path, "unit Huge;");
    // One byte over the limit is the smallest size that has to be refused. The expected message
    // spells the limit out as 64 MiB, so it must follow a change of MaxTextFileSize.
    fs::resize_file(path, MaxTextFileSize + 1); // sparse: no real disk used
    TWorkbenchCore core;
    std::string error;
    EXPECT_FALSE(core.OpenFile(path.string(), &error));
    EXPECT_EQ(error, "Cannot open file \"" + path.string() + "\": the file is larger than 64 MiB");
}

TEST(CoreHostileFiles, SavingAsOverASpecialFileWritesNothing)
{
    for (const hostile::TRow& row : hostile::Rows()) {
        SCOPED_TRACE(row.Name);
        if (row.Kind == hostile::TKind::Unreadable)
            continue; // a file the owner cannot write is refused as read-only (see CoreSave)
        TTempDir dir;
        WriteAll(dir.Path() / "Unit1.pas", Unit1);
        // The special file stands where the save is to go, beside the regular unit that is opened;
        // only the target is out of the ordinary.
        const fs::path path = dir.Path() / "Main.pas";
        if (const std::string skip = hostile::Make(row.Kind, path); !skip.empty()) {
            std::cout << "skipped " << row.Name << ": " << skip << "\n";
            continue;
        }
        const std::string before = hostile::Describe(dir.Path());
        TWorkbenchCore core;
        // The prompt ignores the suggested name and answers with the special file. It captures
        // `path` by reference, which holds because `path` is declared before the core and so
        // outlives it.
        core.SetSaveAsPrompt([&](const std::string&) { return std::optional(path.string()); });
        auto unit = core.OpenFile((dir.Path() / "Unit1.pas").string());
        ASSERT_TRUE(unit);
        EXPECT_FALSE(unit->Save(true, true));
        EXPECT_EQ(core.LastError(),
                  "Cannot write \"" + path.string() + "\": " + hostile::Reason(row.Kind));
        EXPECT_EQ(hostile::Describe(dir.Path()), before);
        // A refused save must not rename the module in memory either: it still belongs to the file
        // it was opened from.
        EXPECT_EQ(unit->GetFileName(), (dir.Path() / "Unit1.pas").string());
    }
}

TEST(CoreHostileFiles, SavingThroughALinkReplacesItsTargetAndKeepsTheLink)
{
    struct TRow {
        const char* name;
        std::string link;  // where Link.pas points
        bool targetExists; // a dangling link gets its target made
        // The whole folder as Describe prints it: links with their target as written, files with
        // mode and text. Unit1.pas must appear unchanged, and the written text starts with "unit
        // Link;", named after the link chosen in the prompt and not after Target.pas.
        std::string listing;
    };
    const TRow rows[] = {
        {"a link to a file in another folder", "real/Target.pas", true,
         "Link.pas -> real/Target.pas\nUnit1.pas file 644 'unit Unit1;\n\ninterface\n\n"
         "implementation\n\nend.\n'\nreal folder 755\n"
         "real/Target.pas file 640 'unit Link;\n\ninterface\n\nimplementation\n\nend.\n'\n"},
        {"a link to a link", "Hop.pas", true,
         "Hop.pas -> real/Target.pas\nLink.pas -> Hop.pas\nUnit1.pas file 644 'unit Unit1;\n\n"
         "interface\n\nimplementation\n\nend.\n'\nreal folder 755\n"
         "real/Target.pas file 640 'unit Link;\n\ninterface\n\nimplementation\n\nend.\n'\n"},
        {"a dangling link", "real/Target.pas", false,
         "Link.pas -> real/Target.pas\nUnit1.pas file 644 'unit Unit1;\n\ninterface\n\n"
         "implementation\n\nend.\n'\nreal folder 755\n"
         "real/Target.pas file 644 'unit Link;\n\ninterface\n\nimplementation\n\nend.\n'\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TTempDir dir;
        WriteAll(dir.Path() / "Unit1.pas", Unit1);
        // The listing prints modes, so they are set outright; otherwise the umask of whoever runs
        // the test would decide them.
        fs::permissions(dir.Path() / "Unit1.pas", fs::perms(0644));
        fs::create_directories(dir.Path() / "real");
        fs::permissions(dir.Path() / "real", fs::perms(0755));
        // 640 differs from the 644 expected of a newly made target, so finding 640 afterwards
        // shows that the old target's mode was kept.
        if (row.targetExists) {
            WriteAll(dir.Path() / "real/Target.pas", "old");
            fs::permissions(dir.Path() / "real/Target.pas", fs::perms(0640));
        }
        // The middle of the chain Link.pas, Hop.pas, real/Target.pas. Both links must survive, so
        // the save has to follow the chain to its end and not stop at the first step.
        if (row.link == "Hop.pas")
            fs::create_symlink("real/Target.pas", dir.Path() / "Hop.pas");
        fs::create_symlink(row.link, dir.Path() / "Link.pas");

        TWorkbenchCore core;
        core.SetSaveAsPrompt(
            [&](const std::string&) { return std::optional((dir.Path() / "Link.pas").string()); });
        auto unit = core.OpenFile((dir.Path() / "Unit1.pas").string());
        ASSERT_TRUE(unit);
        EXPECT_TRUE(unit->Save(true, true)) << core.LastError();
        EXPECT_EQ(hostile::Describe(dir.Path()), row.listing);
    }
}

} // namespace
} // namespace workbench::test

// The workbench's settings file on special files: a FIFO, a device, a folder or a link loop in
// place of workbench.conf leaves the defaults in force, is named once on standard error and is
// never written; a link is followed and kept.
#include "workbench/core/uSettings.h"
#include "workbench/core/uWorkbenchCore.h"

#include "tests/platform/uHostileFiles.h"
#include "tests/platform/uTempStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace workbench {
namespace {

namespace fs = std::filesystem;

TEST(WorkbenchSettings, ASpecialFileKeepsTheDefaultsAndIsNeverWritten)
{
    for (const hostile::TRow& row : hostile::Rows()) {
        SCOPED_TRACE(row.Name);
        // QSettings reads an unreadable file as empty and cannot replace it.
        if (row.Kind == hostile::TKind::Unreadable)
            continue;
        TTempStore store;
        const fs::path home = store.Dir().toStdString(); // the fresh XDG_CONFIG_HOME
        const fs::path file = SettingsFileName();
        ASSERT_EQ(file, home / "Tessaly/workbench.conf");
        if (const std::string skip = hostile::Make(row.Kind, file); !skip.empty()) {
            std::cout << "skipped " << row.Name << ": " << skip << "\n";
            continue;
        }
        const std::string before = hostile::Describe(file.parent_path());
        TCoreOptions options;
        options.LibraryPath = "lib";
        std::string err;
        {
            hostile::TStderrCapture capture(home / "stderr.txt");
            LoadEnvironmentOptions(options);
            EXPECT_EQ(LoadExperts(), std::vector<std::string>{});
            EXPECT_EQ(LoadClosedFiles(), std::vector<std::string>{});
            options.RightMargin = 100;
            SaveEnvironmentOptions(options);
            SaveExperts({"a.so"});
            SaveClosedFiles({"a.pas"});
            err = capture.Text();
        }
        EXPECT_EQ(options.LibraryPath, "lib");
        EXPECT_EQ(hostile::Describe(file.parent_path()), before);
        EXPECT_EQ(err, "workbench: the settings file " + file.string() + " cannot be used (" +
                           hostile::Reason(row.Kind) +
                           "); the defaults are used and nothing is saved\n");
    }
}

TEST(WorkbenchSettings, SavingThroughALinkReplacesItsTargetAndKeepsTheLink)
{
    TTempStore store;
    const fs::path home = store.Dir().toStdString(); // the fresh XDG_CONFIG_HOME
    const fs::path file = SettingsFileName();
    fs::create_directories(file.parent_path());
    fs::create_directories(home / "real");
    std::ofstream(home / "real/workbench.conf") << "[Editor]\nRightMargin=72\n";
    fs::permissions(home / "real/workbench.conf", fs::perms(0600));
    fs::create_symlink("../real/workbench.conf", file);

    TCoreOptions options;
    LoadEnvironmentOptions(options);
    EXPECT_EQ(options.RightMargin, 72);
    options.LibraryPath = "lib";
    SaveEnvironmentOptions(options);

    EXPECT_EQ(hostile::Describe(file.parent_path()), "workbench.conf -> ../real/workbench.conf\n");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
    TCoreOptions again;
    LoadEnvironmentOptions(again);
    EXPECT_EQ(again.LibraryPath, "lib");
    EXPECT_EQ(again.RightMargin, 72);
}

} // namespace
} // namespace workbench

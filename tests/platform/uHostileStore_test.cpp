// The settings store on special files: a FIFO, a device, a folder or a link loop in place of its
// file is neither read nor written and is named once on standard error; a link is followed and
// kept.
#include "platform/uRegistry.h"
#include "platform/uSettings.h"
#include "tests/platform/uHostileFiles.h"
#include "tests/platform/uTempStore.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>
#include <string>

using namespace platform;

namespace {

namespace fs = std::filesystem;

TEST(HostileStore, ASpecialFileIsNeitherReadNorWritten)
{
    for (const hostile::TRow& row : hostile::Rows()) {
        SCOPED_TRACE(row.Name);
        TTempStore store;
        const fs::path file = store.FileName().toStdString();
        if (const std::string skip = hostile::Make(row.Kind, file); !skip.empty()) {
            // The next test searches its child's output for this wording together with the row's
            // name, so a change here must be made there too.
            std::cout << "skipped " << row.Name << ": " << skip << "\n";
            continue;
        }
        const std::string before = hostile::Describe(file.parent_path());
        std::string err;
        {
            // The capture file lies one level above the folder being described, so it cannot show
            // up as a difference in the second rendering.
            hostile::TStderrCapture capture(store.Dir().toStdString() + "/stderr.txt");
            // A read, a write and a direct open follow each other, yet the text expected below
            // holds the message once: the later accesses must fail quietly.
            EXPECT_EQ(ReadFindExtensions(), cDefaultExtensions);
            WriteFindExtensions(".pas");
            TRegistry reg;
            EXPECT_FALSE(reg.OpenKey(cLoksetKey, true));
            // Taken inside the block, because the capture's destructor deletes its file.
            err = capture.Text();
        }
        EXPECT_EQ(hostile::Describe(file.parent_path()), before);
        EXPECT_EQ(err, "Tessaly: the settings file " + file.string() + " cannot be used (" +
                           hostile::Reason(row.Kind) +
                           "); the settings are neither read nor saved\n");
    }
}

// Root reads every file: the table runs again in a child without that right, so that its
// unreadable file is one there too.
TEST(HostileStore, ASpecialFileIsNeitherReadNorWrittenAlsoForRootWithoutItsRights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "not root: the table above has run with every row";
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty())
        GTEST_SKIP() << "no setpriv to drop the rights with";
    // Resolved here and not in the child: once setpriv runs, the same link would name setpriv
    // itself.
    const QString self = QString::fromStdString(fs::read_symlink("/proc/self/exe").string());
    QProcess child;
    // The child stays root but cannot regain the two rights after the exec, so permissions bind it
    // like another user. The filter names one test exactly, which keeps the child from running
    // this test and starting children of its own.
    child.start(setpriv, {"--bounding-set=-dac_override,-dac_read_search", self,
                          "--gtest_filter=HostileStore.ASpecialFileIsNeitherReadNorWritten"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string out = child.readAllStandardOutput().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out;
    // A skipped row also ends with exit code 0, so only the output tells whether the unreadable
    // file was really tried.
    EXPECT_EQ(out.find("skipped an unreadable file"), std::string::npos) << out;
}

TEST(HostileStore, SavingThroughALinkReplacesItsTargetAndKeepsTheLink)
{
    struct TRow {
        const char* name;
        bool targetExists;
        const char* target; // the target's entry, up to its text
    };
    // The first row's prefix includes the mode 600, which a save must carry over to the new
    // contents. The second stops before the mode, as no earlier file sets one.
    const TRow rows[] = {
        {"a link to a file, whose permissions stay", true, "Lokset.reg file 600 "},
        {"a dangling link, whose target is made", false, "Lokset.reg file "},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TTempStore store;
        const fs::path file = store.FileName().toStdString();
        const fs::path real = fs::path(store.Dir().toStdString()) / "real";
        fs::create_directories(file.parent_path());
        fs::create_directories(real);
        if (row.targetExists) {
            std::ofstream(real / "Lokset.reg")
                << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Varnhold\\Lokset]\n"
                   "\"ProjectSearchPath\"=\"/src\"\n";
            fs::permissions(real / "Lokset.reg", fs::perms(0600));
        }
        // A relative target is resolved from the link's own folder, and Describe() prints it as
        // stored, so the check below also notices a link rewritten to an absolute path.
        fs::create_symlink("../real/Lokset.reg", file);

        WriteFindExtensions(".pas,.dpr");
        EXPECT_EQ(ReadFindExtensions(), ".pas,.dpr");
        EXPECT_EQ(hostile::Describe(file.parent_path()), "Lokset.reg -> ../real/Lokset.reg\n");
        const std::string listing = hostile::Describe(real);
        const std::string target(row.target);
        EXPECT_EQ(listing.substr(0, target.size()), target) << listing;
        // The search path that was in the target beforehand must survive the save of the other
        // value.
        EXPECT_EQ(store.Text(),
                  std::string("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Varnhold\\Lokset]\n"
                              "\"FindExtensions\"=\".pas,.dpr\"\n") +
                      (row.targetExists ? "\"ProjectSearchPath\"=\"/src\"\n" : ""));
    }
}

} // namespace

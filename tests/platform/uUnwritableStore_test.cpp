// A settings file that cannot be written, or whose folder cannot be, through many opens of the
// store in one process: every reader reads it as it is, every write-mode open fails and writes
// nothing, a writer opened before the file became unwritable fails its write, and the file is
// named once on standard error.
#include "platform/uRegistry.h"
#include "platform/uSettings.h"
#include "tests/platform/uHostileFiles.h"
#include "tests/platform/uTempStore.h"
#include "tests/platform/uUnwritable.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

using namespace platform;

namespace {

const std::string cStored = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Varnhold\\Lokset]\n"
                            "\"FindExtensions\"=\".pas,.pp,.inc\"\n"
                            "\"ProjectSearchPath\"=\"/src,/more\"\n"
                            "\"TFrmUnitFinder-Height\"=dword:000001e0\n"
                            "\"TFrmUnitFinder-Width\"=dword:00000280\n";

// What the readers of the add-in find now, as one line.
std::string ReadAll()
{
    std::string out = ReadFindExtensions() + " | " + LoadSearchPath() + " | ";
    TRegistry reg(KEY_READ);
    if (!reg.OpenKey(cLoksetKey, false))
        return out + "no key";
    return out + std::to_string(reg.ReadInteger("TFrmUnitFinder-Width")) + "x" +
           std::to_string(reg.ReadInteger("TFrmUnitFinder-Height"));
}

TEST(UnwritableStore, IsReadAsItIsAndNeverWritten)
{
    struct TRow {
        const char* name;
        bool folder; // the folder is unwritable, not the file
    };
    for (const TRow row : {TRow{"the file", false}, TRow{"its folder", true}}) {
        SCOPED_TRACE(row.name);
        TTempStore store;
        store.SetText(cStored);
        const std::string file = store.FileName().toStdString();
        TRegistry early;
        ASSERT_TRUE(early.OpenKey(cLoksetKey, true)) << "opened while it can be written";

        const TUnwritable unwritable(row.folder ? file.substr(0, file.rfind('/')) : file);
        if (!unwritable.Skip.empty()) {
            std::cout << "skipped " << row.name << ": " << unwritable.Skip << "\n";
            continue;
        }
        std::string err;
        {
            hostile::TStderrCapture capture(store.Dir().toStdString() + "/stderr.txt");
            EXPECT_THROW(early.WriteInteger("TFrmUnitFinder-Width", 1), ERegistryException);
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE(round);
                EXPECT_EQ(ReadAll(), ".pas,.pp,.inc | /src,/more | 640x480");
                TRegistry writer;
                EXPECT_FALSE(writer.OpenKey(cLoksetKey, true)) << "the size is not saved";
                EXPECT_NO_THROW(WriteFindExtensions(".dpr")) << "Configure's OK";
                EXPECT_NO_THROW(SaveSearchPath("/other"));
            }
            err = capture.Text();
        }
        EXPECT_EQ(store.Text(), cStored);
        EXPECT_EQ(store.Entries(), "Lokset.reg");
        EXPECT_EQ(err, "Tessaly: the settings file " + file + " cannot be written (" +
                           (row.folder ? "its folder: " : "") + unwritable.Reason +
                           "); it is read but nothing is saved\n");
    }
}

// Root writes a read-only file: the test above makes it immutable there, and runs again here in
// a child without that right, where the read-only bits are what stops the writes.
TEST(UnwritableStore, IsReadAsItIsAndNeverWrittenAlsoForRootWithoutItsRights)
{
    int exitCode = 0;
    std::string output, skip;
    if (!RunWithoutRootsRights("UnwritableStore.IsReadAsItIsAndNeverWritten", exitCode, output,
                               skip))
        GTEST_SKIP() << skip;
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_EQ(output.find("skipped"), std::string::npos) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

} // namespace

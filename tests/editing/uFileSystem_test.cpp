// The platform's file operations on real files: deletion refuses read-only files and
// directories, the read-only attribute is the owner's missing write permission, and the readers
// refuse what is not a regular file.

#include "platform/uFileSystem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;

namespace {

class FileSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tessaly-fs-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        FDir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(FDir, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(FDir, ec);
    }
    std::string Path(const std::string& name) const { return (FDir / name).string(); }
    std::string File(const std::string& name,
                     fs::perms perms = fs::perms::owner_read | fs::perms::owner_write)
    {
        std::ofstream(Path(name)) << "text";
        fs::permissions(Path(name), perms);
        return Path(name);
    }
    fs::path FDir;
};

TEST_F(FileSystem, DeleteAndAttributes)
{
    const fs::perms readOnly =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms groupMayWrite = fs::perms::owner_read | fs::perms::group_write;
    fs::create_directory(Path("dir"));
    File("target", readOnly);
    fs::create_symlink(Path("target"), Path("link"));

    struct TRow {
        const char* Name;
        std::string File;
        int32_t Attr;
        bool Deleted;
        bool Gone;
    };
    const std::vector<TRow> rows = {
        {"writable file", File("plain"), 0, true, true},
        {"read-only file", File("readonly", readOnly), faReadOnly, false, false},
        // Only the owner's permission counts.
        {"owner may not write", File("grouponly", groupMayWrite), faReadOnly, false, false},
        {"missing file", Path("missing"), -1, false, true},
        {"directory", Path("dir"), faDirectory, false, false},
        // A link is removed, its read-only target stays.
        {"link to a read-only file", Path("link"), 0, true, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(row.Attr, FileGetAttr(row.File));
        EXPECT_EQ(row.Attr != -1 && !(row.Attr & faDirectory), FileExists(row.File));
        EXPECT_EQ(row.Deleted, FileDelete(row.File));
        EXPECT_EQ(row.Gone, !fs::exists(fs::symlink_status(row.File)));
    }
    EXPECT_TRUE(fs::exists(Path("target")));
}

TEST_F(FileSystem, ClearingReadOnlyAllowsTheDelete)
{
    std::string file = File("f");
    ASSERT_TRUE(FileSetAttr(file, faReadOnly));
    EXPECT_EQ(faReadOnly, FileGetAttr(file));
    EXPECT_EQ(fs::perms::none, fs::status(file).permissions() & fs::perms::others_write);
    EXPECT_FALSE(FileDelete(file));

    ASSERT_TRUE(FileSetAttr(file, FileGetAttr(file) & ~faReadOnly));
    EXPECT_EQ(0, FileGetAttr(file));
    EXPECT_TRUE(FileDelete(file));
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(FileSetAttr(file, 0));
}

} // namespace

// A reader told that the file was looked at skips only its own look before the open: whatever
// stands at the path, it reads or refuses as the plain reader does, and never waits on a FIFO.
TEST_F(FileSystem, AReadOfALookedAtFileRefusesWhatThePlainReadRefuses)
{
    File("plain");
    fs::create_directory(Path("folder"));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_symlink(Path("loop"), Path("loop"));
    fs::create_symlink(Path("plain"), Path("link"));
    for (const char* name : {"plain", "folder", "fifo", "loop", "link", "missing"}) {
        SCOPED_TRACE(name);
        std::string plainBytes, plainReason, lookedBytes, lookedReason;
        const bool plain = ReadRegularFile(Path(name), plainBytes, plainReason);
        const bool looked = ReadLookedAtRegularFile(Path(name), lookedBytes, lookedReason);
        EXPECT_EQ(looked, plain);
        EXPECT_EQ(lookedReason, plainReason);
        EXPECT_EQ(lookedBytes, plainBytes);
        EXPECT_EQ(looked, std::string(name) == "plain" || std::string(name) == "link");
    }
    std::string bytes, reason;
    EXPECT_FALSE(ReadLookedAtRegularFile(Path("plain"), bytes, reason, 2)) << "larger than allowed";
    EXPECT_FALSE(reason.empty());
}

// A reader of many files reuses one buffer: each text read into it ends where its file ends,
// whatever a longer file left in the buffer before, and what the plain read refuses it refuses.
TEST_F(FileSystem, AReusedBufferHoldsEachTextToItsOwnEnd)
{
    const std::string longer(5000, 'x');
    std::ofstream(Path("long")) << longer;
    File("short");
    fs::create_directory(Path("folder"));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    std::string buffer, reason;
    size_t size = 0;
    ASSERT_TRUE(ReadRegularFileReusing(Path("long"), buffer, size, reason)) << reason;
    EXPECT_EQ(std::string(buffer.c_str()), longer);
    for (const char* name : {"short", "folder", "fifo", "missing", "long", "short"}) {
        SCOPED_TRACE(name);
        std::string plainBytes, plainReason, reusedReason;
        const bool plain = ReadRegularFile(Path(name), plainBytes, plainReason);
        EXPECT_EQ(ReadRegularFileReusing(Path(name), buffer, size, reusedReason), plain);
        EXPECT_EQ(reusedReason, plainReason);
        if (plain) {
            EXPECT_EQ(std::string(buffer.c_str()), plainBytes);
            EXPECT_EQ(std::string_view(buffer).substr(0, size), plainBytes);
        }
    }
    EXPECT_FALSE(ReadRegularFileReusing(Path("long"), buffer, size, reason, 2));
}

// A read takes the bytes the file's status promised, no more and no fewer: a file that holds more
// than its size says (as it would after growing while it was read) is refused, and the status
// given back is the one the bytes were read under.
TEST_F(FileSystem, AReadTakesTheSizeTheStatusGaveAndRefusesAFileHoldingMore)
{
    File("plain");
    std::string bytes, reason;
    TReadStatus status;
    ASSERT_TRUE(ReadRegularFile(Path("plain"), bytes, reason, MaxReadFileSize, &status)) << reason;
    struct stat seen {};
    ASSERT_EQ(::stat(Path("plain").c_str(), &seen), 0);
    EXPECT_EQ(status.Size, int64_t(bytes.size()));
    EXPECT_EQ(status.Inode, uint64_t(seen.st_ino));
    EXPECT_EQ(status.Device, uint64_t(seen.st_dev));

    // A regular file whose status says 0 bytes while it holds some.
    struct stat proc {};
    if (::stat("/proc/self/status", &proc) != 0 || proc.st_size != 0)
        GTEST_SKIP() << "no /proc here";
    EXPECT_FALSE(ReadRegularFile("/proc/self/status", bytes, reason));
    EXPECT_EQ(reason, "it changed while it was read");
}

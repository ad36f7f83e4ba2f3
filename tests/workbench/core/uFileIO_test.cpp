// The all-or-nothing write, with temporary files that have no name until they are put in place
// and with the named ones of file systems that have no such files (forced here through the
// seam): the same results either way, and while the files are being written only the unnamed
// way leaves the folder as it was, so that a kill at that moment leaves nothing behind.

#include "uCoreTestUtil.h"

#include "tests/platform/uHostileFiles.h"
#include "tests/platform/uSmallFileSystem.h"
#include "workbench/core/uFileIO.h"
#include "workbench/core/uFolderIndex.h"

#include <fcntl.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

namespace workbench::test {
namespace {

struct TMode {
    const char* Name;
    bool Unnamed;
};
const TMode kModes[] = {{"unnamed temporary files", true}, {"named temporary files", false}};

// Sets the mode for one block and clears the seams again.
class TModeScope {
public:
    explicit TModeScope(const TMode& mode) { SetUnnamedTemporaryFilesAllowed(mode.Unnamed); }
    ~TModeScope()
    {
        SetUnnamedTemporaryFilesAllowed(true);
        SetBeforePutInPlace({});
        SetSyncObserver({});
        SetScratchFolder({});
    }
    TModeScope(const TModeScope&) = delete;
    TModeScope& operator=(const TModeScope&) = delete;
};

bool UnnamedFilesWorkIn(const fs::path& dir)
{
#ifdef O_TMPFILE
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
#else
    (void)dir;
    return false;
#endif
}

// The umask's permissions for a new file given none to copy, as "644".
std::string UmaskPermissions()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    std::ostringstream s;
    s << std::oct << (0666 & ~mask);
    return s.str();
}

TEST(WriteFilesAtomically, ReplacesAndCreatesWithThePermissionsAndLinksAsTheyWere)
{
    for (const TMode& mode : kModes) {
        SCOPED_TRACE(mode.Name);
        TTempDir dir;
        if (mode.Unnamed && !UnnamedFilesWorkIn(dir.Path())) {
            std::cout << "skipped " << mode.Name << ": not on this file system\n";
            continue;
        }
        TModeScope scope(mode);
        WriteAll(dir.Path() / "Old.pas", "old");
        fs::permissions(dir.Path() / "Old.pas", fs::perms(0604));
        WriteAll(dir.Path() / "real/Linked.pas", "linked");
        fs::permissions(dir.Path() / "real", fs::perms(0750));
        fs::permissions(dir.Path() / "real/Linked.pas", fs::perms(0640));
        fs::create_symlink("real/Linked.pas", dir.Path() / "Linked.pas");
        WriteAll(dir.Path() / "Model.pas", "model");
        fs::permissions(dir.Path() / "Model.pas", fs::perms(0600));
        const std::string before = hostile::Describe(dir.Path());
        // Replaced, not rewritten: what is open keeps the old bytes.
        std::ifstream reader(dir.Path() / "Old.pas", std::ios::binary);

        std::string during;
        SetBeforePutInPlace([&] { during = hostile::Describe(dir.Path()); });
        std::string error;
        ASSERT_TRUE(WriteFilesAtomically({{dir / "Old.pas", "new old", ""},
                                          {dir / "Linked.pas", "new linked", ""},
                                          {dir / "New.pas", "new", dir / "Model.pas"},
                                          {dir / "Fresh.pas", "fresh", ""}},
                                         &error))
            << error;

        if (mode.Unnamed)
            EXPECT_EQ(during, before) << "no file of the write has a name yet";
        else
            EXPECT_NE(during.find(".New.pas.tmp"), std::string::npos) << during;
        EXPECT_EQ(hostile::Describe(dir.Path()), "Fresh.pas file " + UmaskPermissions() +
                                                     " 'fresh'\n"
                                                     "Linked.pas -> real/Linked.pas\n"
                                                     "Model.pas file 600 'model'\n"
                                                     "New.pas file 600 'new'\n"
                                                     "Old.pas file 604 'new old'\n"
                                                     "real folder 750\n"
                                                     "real/Linked.pas file 640 'new linked'\n");
        std::ostringstream held;
        held << reader.rdbuf();
        EXPECT_EQ(held.str(), "old");
    }
}

// Many files in two folders, half of them new: all their bytes are flushed in one step before the
// first is put in place, and each folder once after; below a scratch folder nothing is flushed.
TEST(WriteFilesAtomically, FlushesTheFilesOfAWriteTogetherAndEachFolderOnce)
{
    for (const TMode& mode : kModes) {
        SCOPED_TRACE(mode.Name);
        TTempDir dir;
        TModeScope scope(mode);
        std::vector<TFileWrite> files;
        for (int i = 0; i < 40; ++i) {
            const std::string name = (i % 2 ? "sub/U" : "U") + std::to_string(i) + ".pas";
            if (i % 4 < 2)
                WriteAll(dir.Path() / name, "old");
            files.push_back({dir / name, "new " + std::to_string(i), ""});
        }
        const fs::path real = fs::canonical(dir.Path()); // written paths have their links followed
        std::string steps;
        SetSyncObserver([&](size_t count, const std::string& folder) {
            steps += folder.empty() ? "sync " + std::to_string(count) + " files\n"
                                    : "sync folder " +
                                          fs::path(folder).lexically_relative(real).string() + "\n";
        });
        SetBeforePutInPlace([&] { steps += "put in place\n"; });
        std::string error;
        ASSERT_TRUE(WriteFilesAtomically(files, &error)) << error;
        EXPECT_EQ(steps, "sync 40 files\nput in place\nsync folder .\nsync folder sub\n");
        std::ifstream written(dir.Path() / "sub/U39.pas");
        std::string bytes;
        std::getline(written, bytes);
        EXPECT_EQ(bytes, "new 39");

        steps.clear();
        SetScratchFolder(real.string());
        ASSERT_TRUE(WriteFilesAtomically(files, &error)) << error;
        EXPECT_EQ(steps, "put in place\n");
    }
}

// The second file finds no room: the first stays as it was and nothing is left behind.
TEST(WriteFilesAtomically, AFullDiskLeavesEveryFileAsItWas)
{
    for (const TMode& mode : kModes) {
        SCOPED_TRACE(mode.Name);
        TTempDir dir;
        hostile::TSmallFileSystem disk(dir.Path().string(), 256 * 1024);
        if (!disk.Skip().empty())
            GTEST_SKIP() << disk.Skip();
        TModeScope scope(mode);
        WriteAll(dir.Path() / "A.pas", "a");
        WriteAll(dir.Path() / "B.pas", "b");
        ASSERT_TRUE(disk.Fill(4096));
        const std::string before = hostile::Describe(dir.Path());

        std::string error;
        EXPECT_FALSE(WriteFilesAtomically(
            {{dir / "A.pas", "new a", ""}, {dir / "B.pas", "new b", ""}}, &error));
        EXPECT_EQ(error, "Cannot write \"" + (dir / "B.pas") + "\": No space left on device");
        EXPECT_EQ(hostile::Describe(dir.Path()), before);
    }
}

// A writer killed between naming its file and putting it in place leaves ".NAME.tmpNNN": the next
// write in that folder removes it, and only it.
TEST(WriteFilesAtomically, RemovesWhatStoppedWritersLeftInTheFolderAndNothingElse)
{
    for (const TMode& mode : kModes) {
        SCOPED_TRACE(mode.Name);
        TTempDir dir;
        TModeScope scope(mode);
        WriteAll(dir.Path() / "Unit1.pas", "one");
        WriteAll(dir.Path() / "Unit2.pas", "two");
        WriteAll(dir.Path() / "sub/Unit3.pas", "three");
        const char* const removed[] = {".Unit1.pas.tmp250237555", ".Unit2.pas.tmp7"};
        const char* const kept[] = {
            ".Gone.pas.tmp123",         // beside no file of its name
            ".Unit1.pas.tmp12x",        // not a number
            ".Unit1.pas.tmp",           // no number
            ".Unit1.pas.tmp1234567890", // a longer number than ours
            "Unit1.pas.tmp123",         // not hidden
            ".Unit1.pas.bak123",        // another kind
            "sub/.Unit3.pas.tmp5",      // in a folder not written
            ".Unit2.pas.tmp9",          // held by a writer at work (locked below)
            ".Unit2.pas.tmp8",          // one of two links of a file
            "Other.pas",                // ... the other one
        };
        for (const char* name : removed)
            WriteAll(dir.Path() / name, "left");
        for (const char* name : kept)
            if (std::string(name) != "Other.pas")
                WriteAll(dir.Path() / name, "left");
        fs::create_hard_link(dir.Path() / ".Unit2.pas.tmp8", dir.Path() / "Other.pas");
        fs::create_symlink("Unit1.pas", dir.Path() / ".Unit1.pas.tmp55"); // not a regular file
        const int held = ::open((dir / ".Unit2.pas.tmp9").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        // The listing without the leftovers: what the write is to leave.
        std::string expected = " " + dir.Listing() + " ";
        for (const char* name : removed)
            expected.replace(expected.find(" " + std::string(name) + " "), std::strlen(name) + 1,
                             "");
        expected = expected.substr(1, expected.size() - 2);

        std::string error;
        ASSERT_TRUE(WriteFilesAtomically({{dir / "Unit1.pas", "new one", ""}}, &error)) << error;
        ::close(held);
        EXPECT_EQ(dir.Listing(), expected);
        EXPECT_EQ(ReadAll(dir.Path() / "Unit1.pas"), "new one");
    }
}

// A folder read before (for the files beside a project's units) is swept by that reading when it
// has not changed since, and read again when it has: a leftover made after the reading goes too.
TEST(WriteFilesAtomically, RemovesWhatStoppedWritersLeftByAReadingOfTheFolderOnlyWhileItHolds)
{
    struct TRow {
        const char* name;
        bool readFirst; ///< the folder is read before the leftovers are made
    };
    const TRow rows[] = {{"a reading that shows the leftovers", false},
                         {"a reading from before them", true}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TTempDir dir;
        WriteAll(dir.Path() / "Unit1.pas", "one");
        // A folder changed within the clock's last tick is read afresh each time: the reading
        // is kept only for one whose time stamp lies before it.
        auto readNow = [&] {
            const timespec past[2] = {{1, 0}, {1, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, dir.Path().c_str(), past, 0), 0);
            ASSERT_NE(ReadFolderNames(dir.Path().string()), nullptr);
            ASSERT_NE(KnownFolderNames(dir.Path().string()), nullptr);
        };
        if (row.readFirst)
            readNow();
        WriteAll(dir.Path() / ".Unit1.pas.tmp7", "left");
        WriteAll(dir.Path() / ".Gone.pas.tmp8", "left"); // beside no file of its name
        WriteAll(dir.Path() / ".Unit1.pas.tmp9", "held");
        const int held = ::open((dir / ".Unit1.pas.tmp9").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0); // by a writer at work
        if (!row.readFirst)
            readNow();

        std::string error;
        ASSERT_TRUE(WriteFilesAtomically({{dir / "Unit1.pas", "new one", ""}}, &error)) << error;
        ::close(held);
        EXPECT_EQ(dir.Listing(), ".Gone.pas.tmp8 .Unit1.pas.tmp9 Unit1.pas");
        EXPECT_EQ(ReadAll(dir.Path() / "Unit1.pas"), "new one");
    }
}

// A second writer in the same folder (another process's save, here one run while the first is
// about to put its files in place) leaves the first one's temporary file alone.
TEST(WriteFilesAtomically, ASecondWriterLeavesTheTemporaryFileOfOneAtWorkAlone)
{
    for (const TMode& mode : kModes) {
        SCOPED_TRACE(mode.Name);
        TTempDir dir;
        TModeScope scope(mode);
        WriteAll(dir.Path() / "Unit1.pas", "one");
        WriteAll(dir.Path() / "Unit2.pas", "two");
        bool inner = false, innerWritten = false;
        std::string during, innerError;
        SetBeforePutInPlace([&] {
            if (std::exchange(inner, true))
                return;
            during = dir.Listing();
            innerWritten = WriteFilesAtomically({{dir / "Unit2.pas", "new two", ""}}, &innerError);
        });
        std::string error;
        EXPECT_TRUE(WriteFilesAtomically({{dir / "Unit1.pas", "new one", ""}}, &error)) << error;
        EXPECT_TRUE(innerWritten) << innerError;
        if (!mode.Unnamed) {
            EXPECT_NE(during.find(".Unit1.pas.tmp"), std::string::npos) << during;
        }
        EXPECT_EQ(dir.Listing(), "Unit1.pas Unit2.pas");
        EXPECT_EQ(ReadAll(dir.Path() / "Unit1.pas"), "new one");
        EXPECT_EQ(ReadAll(dir.Path() / "Unit2.pas"), "new two");
    }
}

// A write of many files names those that replace others as it writes them (a link less each
// when they are put in place): killed before that, it leaves every file as it was and those
// names, which the next write in the folder removes.
TEST(WriteFilesAtomically, AWriteOfManyFilesKilledBeforeTheyAreInPlaceLeavesThemAsTheyWere)
{
    TTempDir dir;
    std::vector<TFileWrite> files;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "U" + std::to_string(i) + ".pas";
        WriteAll(dir.Path() / name, "old " + std::to_string(i));
        files.push_back({dir / name, "new", ""});
    }
    const std::string before = dir.Listing();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetBeforePutInPlace([] { ::raise(SIGKILL); });
        std::string error;
        WriteFilesAtomically(files, &error);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_NE(dir.Listing().find(".U0.pas.tmp"), std::string::npos) << dir.Listing();
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(ReadAll(dir.Path() / ("U" + std::to_string(i) + ".pas")),
                  "old " + std::to_string(i));

    std::string error;
    ASSERT_TRUE(WriteFilesAtomically({{dir / "U0.pas", "again", ""}}, &error)) << error;
    EXPECT_EQ(dir.Listing(), before);
    EXPECT_EQ(ReadAll(dir.Path() / "U0.pas"), "again");
}

size_t OpenDescriptors()
{
    return size_t(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// The replaced files are held until the write ends, so that their blocks are freed together:
// by then every descriptor of the write is closed again, in either mode.
TEST(WriteFilesAtomically, KeepsNoFileOpenOnceItHasReplacedThem)
{
    if (!fs::is_directory("/proc/self/fd"))
        GTEST_SKIP() << "no /proc/self/fd to count the open files in";
    for (const TMode& mode : kModes) {
        SCOPED_TRACE(mode.Name);
        TTempDir dir;
        TModeScope scope(mode);
        std::vector<TFileWrite> files;
        for (int i = 0; i < 100; ++i) {
            WriteAll(dir.Path() / ("U" + std::to_string(i) + ".pas"), "old");
            files.push_back({dir / ("U" + std::to_string(i) + ".pas"), "new", ""});
        }
        const size_t before = OpenDescriptors();
        std::string error;
        ASSERT_TRUE(WriteFilesAtomically(files, &error)) << error;
        EXPECT_EQ(OpenDescriptors(), before);
        EXPECT_EQ(ReadAll(dir.Path() / "U99.pas"), "new");
    }
}

// A tool's private copy whose files are read in place: a save of one is held in memory (the
// disk has nothing at its path, the file read stays as it was), and its owner gets it with the
// bytes the file had when it was first saved, until the map is taken away.
TEST(WriteFilesAtomically, HoldsTheSavesOfFilesReadThroughInMemory)
{
    TTempDir real, copy;
    WriteAll(real.Path() / "a.pas", "a before");
    WriteAll(real.Path() / "b.pas", "b before");
    const std::string copyDir = fs::canonical(copy.Path()).string() + "/";
    const std::string realDir = fs::canonical(real.Path()).string() + "/";
    SetScratchFolder(fs::canonical(copy.Path()).string());
    SetReadThrough([&](const std::string& path) -> std::string {
        return path.rfind(copyDir, 0) == 0 ? realDir + path.substr(copyDir.size()) : "";
    });
    const auto held = [] {
        std::string out;
        ForEachHeldWrite(
            [&](const std::string& path, const std::string& before, const std::string& after) {
                out += fs::path(path).filename().string() + ": " + before + " -> " + after + "\n";
            });
        return out;
    };
    std::string error;
    ASSERT_TRUE(WriteFilesAtomically(
        {{copyDir + "b.pas", "b after", ""}, {copyDir + "a.pas", "a after", ""}}, &error))
        << error;
    WriteAll(real.Path() / "a.pas", "a changed since");
    ASSERT_TRUE(WriteFilesAtomically({{copyDir + "a.pas", "a again", ""}}, &error)) << error;
    EXPECT_EQ(held(), "a.pas: a before -> a again\nb.pas: b before -> b after\n");
    EXPECT_EQ(copy.Listing(), "");
    EXPECT_EQ(ReadAll(real.Path() / "b.pas"), "b before");

    SetReadThrough({});
    SetScratchFolder({});
    EXPECT_EQ(held(), "");
}

} // namespace
} // namespace workbench::test

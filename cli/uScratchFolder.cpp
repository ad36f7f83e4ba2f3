#include "cli/uScratchFolder.h"

#include "cli/uRemoveTree.h"
#include "cli/uStopSignals.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

constexpr char kPrefix[] = "tessaly-";
constexpr size_t kPrefixSize = sizeof kPrefix - 1;
constexpr size_t kRandomSize = 6; // the XXXXXX that mkdtemp fills with letters and digits

std::string TemporaryRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

bool IsScratchName(const char* name)
{
    if (std::strncmp(name, kPrefix, kPrefixSize) != 0 ||
        std::strlen(name) != kPrefixSize + kRandomSize)
        return false;
    for (const char* c = name + kPrefixSize; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')))
            return false;
    return true;
}

bool Lock(int fd, int how)
{
    int r;
    while ((r = flock(fd, how)) != 0 && errno == EINTR) {
    }
    return r == 0;
}

// True while the folder open at `fd` is still linked: a sweep removes a folder only while it
// holds its lock, after which the folder has no links.
bool StillThere(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_nlink > 0;
}

} // namespace

TScratchFolder::TScratchFolder()
{
    // Between its making and its lock the folder is held by nobody: a sweep may take it then. The
    // lock, once had, tells: a folder that the sweep removed has no links left, and another is
    // made.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string pattern = TemporaryRoot() + "/" + kPrefix + "XXXXXX";
        if (!mkdtemp(pattern.data())) {
            FError = std::strerror(errno);
            return;
        }
        const int fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                continue;
            FError = std::strerror(errno);
            rmdir(pattern.c_str());
            return;
        }
        if (Lock(fd, LOCK_EX) && StillThere(fd)) {
            FPath = pattern;
            FFd = fd;
            FSlot = AddStoppedFolder(FPath.c_str());
            return;
        }
        close(fd);
    }
    FError = "every folder made was taken away at once";
}

TScratchFolder::~TScratchFolder()
{
    if (FFd < 0)
        return;
    DropStoppedFolder(FSlot);
    RemoveFolderContents(FFd);
    rmdir(FPath.c_str()); // while the lock is held: no sweep takes the name meanwhile
    close(FFd);
}

void SweepDeadScratchFolders()
{
    const std::string root = TemporaryRoot();
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return;
    std::vector<std::string> names;
    if (DIR* dir = fdopendir(dup(rootFd))) {
        while (const dirent* e = readdir(dir))
            if (IsScratchName(e->d_name))
                names.push_back(e->d_name);
        closedir(dir);
    }
    const uid_t me = geteuid();
    for (const std::string& name : names) {
        const int fd =
            openat(rootFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, named;
        // The name must still lead to the folder locked: a sweep that removed it before this
        // one got the lock leaves the name free for a new run's folder.
        if (fstat(fd, &held) == 0 && held.st_uid == me && Lock(fd, LOCK_EX | LOCK_NB) &&
            StillThere(fd) && fstatat(rootFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            RemoveFolderContents(fd);
            unlinkat(rootFd, name.c_str(), AT_REMOVEDIR);
        }
        close(fd);
    }
    close(rootFd);
}

} // namespace tessaly

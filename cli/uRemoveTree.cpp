#include "cli/uRemoveTree.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessaly {

namespace {

// Deeper folders are left in place: each level keeps a buffer on the stack, which a signal
// handler's stack must hold too.
constexpr int kMaxDepth = 256;

// The record getdents64 fills in (readdir may allocate; the system call does not).
struct TDirent64 {
    uint64_t Ino;
    int64_t Off;
    unsigned short Reclen;
    unsigned char Type;
    char Name[1];
};

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

int OpenFolderAt(int dirFd, const char* name)
{
    return openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool RemoveContents(int dirFd, int depth);

// Removes the entry `name` of the folder: unlinked as a file, or, as a folder, emptied first.
bool RemoveEntry(int dirFd, const char* name, int depth)
{
    if (unlinkat(dirFd, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        depth >= kMaxDepth)
        return false;
    // A folder its owner may not read or write is opened and emptied after all.
    fchmodat(dirFd, name, S_IRWXU, 0);
    const int fd = OpenFolderAt(dirFd, name);
    if (fd < 0)
        return false;
    RemoveContents(fd, depth + 1);
    close(fd);
    return unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool RemoveContents(int dirFd, int depth)
{
    fchmod(dirFd, S_IRWXU);
    alignas(8) char buffer[2048];
    // Entries removed while the folder is read can make a reading skip others: the folder is
    // read again from its start until a reading removes nothing more.
    for (bool removedAny = true; removedAny;) {
        removedAny = false;
        bool left = false;
        if (lseek(dirFd, 0, SEEK_SET) != 0)
            return false;
        for (;;) {
            const long n = syscall(SYS_getdents64, dirFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n < 0)
                    return false;
                break;
            }
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const TDirent64*>(buffer + at);
                at += entry->Reclen;
                if (IsDotOrDotDot(entry->Name))
                    continue;
                if (RemoveEntry(dirFd, entry->Name, depth))
                    removedAny = true;
                else
                    left = true;
            }
        }
        if (!left && !removedAny)
            return true; // nothing was there
        if (!removedAny)
            return false;
    }
    return true;
}

} // namespace

bool RemoveFolderContents(int dirFd)
{
    return RemoveContents(dirFd, 0);
}

bool RemoveTree(const char* path)
{
    if (unlink(path) == 0 || errno == ENOENT)
        return true;
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    RemoveContents(fd, 0);
    close(fd);
    return rmdir(path) == 0 || errno == ENOENT;
}

} // namespace tessaly

#pragma once
// A small file system of its own for tests of a full disk: a tmpfs mounted on a folder of the
// test's, when the test may mount one (root with the right to mount); else the reason to skip.

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace hostile {

class TSmallFileSystem {
public:
    /// Mounts a tmpfs of `bytes` on the existing folder `dir`, hiding what it holds.
    TSmallFileSystem(const std::string& dir, size_t bytes) : FDir(dir)
    {
        if (::geteuid() != 0) {
            FSkip = "only root may mount a small file system";
            return;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
            FSkip = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        else
            FMounted = true;
    }
    ~TSmallFileSystem()
    {
        if (FMounted)
            ::umount2(FDir.c_str(), MNT_DETACH);
    }
    TSmallFileSystem(const TSmallFileSystem&) = delete;
    TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

    /// Why the file system is not there; "" when it is mounted.
    const std::string& Skip() const { return FSkip; }

    /// Fills the file system with a file of its own (FillerPath()) and then frees `freeBytes` of
    /// it, in whole pages; false when the filler could not be written.
    bool Fill(size_t freeBytes) const
    {
        const int fd = ::open(FillerPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const std::string chunk(65536, 'x');
        off_t size = 0;
        for (;;) {
            const ssize_t n = ::write(fd, chunk.data(), chunk.size());
            if (n <= 0)
                break;
            size += n;
        }
        const bool full = errno == ENOSPC;
        const off_t page = ::sysconf(_SC_PAGESIZE);
        const off_t keep = size / page * page - off_t(freeBytes);
        const bool ok = full && ::ftruncate(fd, keep > 0 ? keep : 0) == 0;
        ::close(fd);
        return ok;
    }
    /// Removes the filler: the file system has room again.
    void Empty() const { ::unlink(FillerPath().c_str()); }
    std::string FillerPath() const { return FDir + "/.filler"; }

private:
    std::string FDir, FSkip;
    bool FMounted = false;
};

} // namespace hostile

#include "uFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {
// A link's own status: deleting a link removes the link, never its target.
bool Status(const std::string& fileName, fs::file_status& status)
{
    std::error_code ec;
    status = fs::symlink_status(fs::path(fileName), ec);
    return !ec && fs::exists(status);
}

// Follows symbolic links at most this often, as the kernel does.
constexpr int cMaxLinkHops = 40;

std::string MissingOrSystem(int error)
{
    return error == ENOENT ? "the file does not exist" : std::strerror(error);
}

std::string TooLarge(int64_t maxSize)
{
    return "the file is larger than " + std::to_string(maxSize / (1024 * 1024)) + " MiB";
}

std::string NotRegular(mode_t mode)
{
    const char* what = S_ISDIR(mode)                    ? "a folder"
                       : S_ISFIFO(mode)                 ? "a FIFO"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISSOCK(mode)                 ? "a socket"
                                                        : "a special file";
    return std::string("not a regular file (") + what + ")";
}

// Refuses what must not be read: anything but a regular file, or one too large.
bool CheckStatus(const struct stat& status, std::string& reason, int64_t maxSize)
{
    if (!S_ISREG(status.st_mode)) {
        reason = NotRegular(status.st_mode);
        return false;
    }
    if (int64_t(status.st_size) > maxSize) {
        reason = TooLarge(maxSize);
        return false;
    }
    return true;
}

bool IsReadOnly(const fs::file_status& status)
{
    // Links carry no permissions of their own.
    return !fs::is_symlink(status) &&
           (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}
} // namespace

// A link counts as a file whatever it points to, even a folder or nothing.
bool FileExists(const std::string& fileName)
{
    fs::file_status status;
    return Status(fileName, status) && !fs::is_directory(status);
}

bool FileDelete(const std::string& fileName)
{
    fs::file_status status;
    // Both refusals are needed: remove would also take an empty folder, and POSIX lets a read-only
    // file be deleted when its folder is writable.
    if (!Status(fileName, status) || fs::is_directory(status) || IsReadOnly(status))
        return false;
    std::error_code ec;
    return fs::remove(fs::path(fileName), ec) && !ec;
}

// -1 means the name was not found or could not be looked at; 0 is a valid answer, for a file its
// owner may write or for a link.
int32_t FileGetAttr(const std::string& fileName)
{
    fs::file_status status;
    if (!Status(fileName, status))
        return -1;
    int32_t attr = 0;
    if (fs::is_directory(status))
        attr |= faDirectory;
    if (IsReadOnly(status))
        attr |= faReadOnly;
    return attr;
}

bool FileSetAttr(const std::string& fileName, int32_t attr)
{
    fs::file_status status;
    if (!Status(fileName, status))
        return false;
    // Changing permissions follows links, so going on would alter the target; the link is left
    // alone and the call succeeds.
    if (fs::is_symlink(status))
        return true;
    constexpr fs::perms anyWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    std::error_code ec;
    // Setting read-only takes the write bit from everyone, while clearing it gives the bit back to
    // the owner only: mode 0664 becomes 0444 and then 0644.
    if (attr & faReadOnly)
        fs::permissions(fs::path(fileName), anyWrite, fs::perm_options::remove, ec);
    else
        fs::permissions(fs::path(fileName), fs::perms::owner_write, fs::perm_options::add, ec);
    return !ec;
}

bool ReadDirectory(const std::string& dir, std::vector<TDirEntry>& entries)
{
    // The entries are overwritten in place, so that a walk reusing one vector keeps the names'
    // memory from folder to folder.
    size_t count = 0;
    DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
    if (!handle) {
        entries.clear();
        return false;
    }
    while (const dirent* entry = readdir(handle)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems leave the type to a second look; lstat keeps links unfollowed.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status;
            const std::string full =
                (dir.empty() || dir.back() == '/') ? dir + name : dir + '/' + name;
            isDirectory = lstat(full.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        // Grows only when the folder holds more names than the vector had entries; surplus old
        // entries are cut off after the loop.
        if (count == entries.size())
            entries.emplace_back();
        entries[count].Name.assign(name);
        entries[count].IsDirectory = isDirectory;
        ++count;
    }
    closedir(handle);
    entries.resize(count);
    return true;
}

bool RealPath(const std::string& path, std::string& real)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return false;
    real.assign(resolved);
    std::free(resolved);
    return true;
}

// A missing file passes, so true does not mean that the file is there; a later read reports that
// it does not exist. On true, reason is left as it was.
bool CheckReadablePath(const std::string& path, std::string& reason, int64_t maxSize)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return true;
        reason = std::strerror(errno);
        return false;
    }
    return CheckStatus(status, reason, maxSize);
}

namespace {
// ReadRegularFile, with the look before the open left to the caller when `lookFirst` is false.
// With `reused`, the text is read into `bytes` as it stands (grown when too small, never
// cleared), its length in *reused and a NUL after it; else `bytes` becomes the text.
bool ReadRegular(const std::string& path, std::string& bytes, std::string& reason, int64_t maxSize,
                 bool lookFirst, TReadStatus* found, size_t* reused = nullptr)
{
    // A look before the open keeps devices unopened; the open never waits for a FIFO's writer,
    // and the descriptor's own status settles what was opened.
    struct stat status;
    if (lookFirst) {
        if (::stat(path.c_str(), &status) != 0) {
            reason = MissingOrSystem(errno);
            return false;
        }
        if (!CheckStatus(status, reason, maxSize))
            return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = MissingOrSystem(errno);
        return false;
    }
    struct TCloser {
        int fd;
        ~TCloser() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &status) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!CheckStatus(status, reason, maxSize))
        return false;
    if (found) {
        found->Device = uint64_t(status.st_dev);
        found->Inode = uint64_t(status.st_ino);
        found->Size = int64_t(status.st_size);
        found->MTimeNs = int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    }
    // One byte more than the size is asked for: a file that grew while it was read fills it. A
    // regular file gives less than asked only at its end, so that one read mostly does.
    const size_t size = size_t(status.st_size);
    std::string fresh;
    if (reused && bytes.size() < size + 1)
        bytes.resize(std::max(size + 1, 2 * bytes.size()));
    else if (!reused)
        fresh.assign(size + 1, '\0');
    std::string& data = reused ? bytes : fresh;
    size_t done = 0;
    for (;;) {
        const size_t asked = data.size() - done;
        const ssize_t n = ::read(fd, data.data() + done, asked);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = std::strerror(errno);
            return false;
        }
        done += size_t(n);
        if (n == 0 || done == data.size() || (done == size && size_t(n) < asked))
            break;
    }
    if (done != size) {
        reason = "it changed while it was read";
        return false;
    }
    if (reused) {
        data[size] = '\0';
        *reused = size;
        return true;
    }
    data.resize(size);
    bytes = std::move(data);
    return true;
}
} // namespace

bool ReadRegularFileReusing(const std::string& path, std::string& buffer, size_t& size,
                            std::string& reason, int64_t maxSize)
{
    return ReadRegular(path, buffer, reason, maxSize, true, nullptr, &size);
}

bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& reason,
                     int64_t maxSize, TReadStatus* status)
{
    return ReadRegular(path, bytes, reason, maxSize, true, status);
}

bool ReadLookedAtRegularFile(const std::string& path, std::string& bytes, std::string& reason,
                             int64_t maxSize, TReadStatus* status)
{
    return ReadRegular(path, bytes, reason, maxSize, false, status);
}

bool ResolveWriteTarget(const std::string& path, std::string& target, std::string& reason,
                        uint32_t* mode)
{
    std::string current = path;
    for (int hop = 0;; ++hop) {
        struct stat status;
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                target = current;
                if (mode)
                    *mode = 0;
                return true;
            }
            reason = std::strerror(errno);
            return false;
        }
        if (!S_ISLNK(status.st_mode)) {
            if (!S_ISREG(status.st_mode)) {
                reason = NotRegular(status.st_mode);
                return false;
            }
            target = current;
            if (mode)
                *mode = uint32_t(status.st_mode);
            return true;
        }
        if (hop == cMaxLinkHops) {
            reason = std::strerror(ELOOP);
            return false;
        }
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
        if (n < 0 || size_t(n) == sizeof buffer) {
            reason = n < 0 ? std::strerror(errno) : std::strerror(ENAMETOOLONG);
            return false;
        }
        const std::string link(buffer, size_t(n));
        if (!link.empty() && link.front() == '/') {
            current = link;
        } else {
            const size_t slash = current.rfind('/');
            current = slash == std::string::npos ? link : current.substr(0, slash + 1) + link;
        }
    }
}

} // namespace platform

#include "uTemporaryFile.h"

#include "uFolderIndex.h"

#include "platform/uSysUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace workbench {

namespace {

std::atomic<bool> gUnnamedAllowed{true};

void SetError(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
}

// A write of `target` that failed, as WriteFilesAtomically reports it.
void CannotWrite(std::string* error, const fs::path& target, const std::string& reason)
{
    SetError(error, "Cannot write \"" + target.string() + "\": " + reason);
}

fs::path TemporaryName(const fs::path& target)
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    return target.parent_path() /
           ("." + target.filename().string() + ".tmp" + std::to_string(random() % 1000000000));
}

// Writes all of `bytes`; 0, or the errno of the failure.
int WriteAll(int fd, const std::string& bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += n;
        left -= size_t(n);
    }
    return 0;
}

// From this many files on, one sync of their file system costs less than one per file.
constexpr size_t cSyncFileSystemFrom = 16;
// Files synced one by one are shared out over at most this many threads, this many per thread.
constexpr size_t cMaxSyncThreads = 16;
constexpr size_t cSyncsPerThread = 4;

// Whether syncfs reports the write errors of the files it flushed: only from Linux 5.8 on, before
// which a failed write would pass unnoticed.
bool SyncfsReportsErrors()
{
#ifdef __linux__
    static const bool reports = [] {
        struct utsname name {};
        int major = 0, minor = 0;
        return ::uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2 &&
               (major > 5 || (major == 5 && minor >= 8));
    }();
    return reports;
#else
    return false;
#endif
}

bool OnOneFileSystem(const std::vector<int>& fds)
{
    struct stat first {};
    if (fds.empty() || ::fstat(fds.front(), &first) != 0)
        return false;
    return std::all_of(fds.begin() + 1, fds.end(), [&](int fd) {
        struct stat other {};
        return ::fstat(fd, &other) == 0 && other.st_dev == first.st_dev;
    });
}

// Syncs each file; the errno of each (0 when it is on disk), by index. Many files are synced by
// a few threads at once, so that the file system commits them together.
std::vector<int> SyncEach(const std::vector<int>& fds)
{
    std::vector<int> failures(fds.size(), 0);
    std::atomic<size_t> next{0};
    auto syncSome = [&] {
        for (size_t i; (i = next++) < fds.size();)
            failures[i] = ::fsync(fds[i]) == 0 ? 0 : errno;
    };
    const size_t threads = std::min(cMaxSyncThreads, fds.size() / cSyncsPerThread);
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(syncSome);
        } catch (const std::system_error&) { // no thread to be had: the others do the work
            break;
        }
    }
    syncSome();
    for (std::thread& t : pool)
        t.join();
    return failures;
}

std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

mode_t ModeOf(fs::perms perms)
{
    return static_cast<mode_t>(perms) & 07777;
}

constexpr int cNameAttempts = 16;
constexpr size_t cMaxNameDigits = 9; // TemporaryName's numbers are below 10^9

// The base name of a temporary of ours (".NAME.tmpNNN" gives NAME), or "" for any other name.
std::string TemporaryBase(const std::string& name)
{
    const size_t tmp = name.rfind(".tmp");
    if (name.size() < 2 || name[0] != '.' || tmp == std::string::npos || tmp < 2)
        return {};
    const size_t digits = name.size() - (tmp + 4);
    if (digits == 0 || digits > cMaxNameDigits ||
        name.find_first_not_of("0123456789", tmp + 4) != std::string::npos)
        return {};
    return name.substr(1, tmp - 1);
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in the folder `dir` is still the file open as `fd`.
bool StillNamed(int dir, const char* name, int fd)
{
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(opened, named);
}

bool HasALink(int fd)
{
    struct stat opened {};
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0;
}

// Removes the leftover `name` of the folder `dir` when no writer holds it.
void RemoveLeftover(int dir, const std::string& name)
{
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink != 1)
        return;
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    // A writer at work holds its lock; a writer that was stopped holds nothing any more.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(dir, name.c_str(), fd))
        ::unlinkat(dir, name.c_str(), 0);
    ::close(fd);
}

} // namespace

TTemporaryFile::~TTemporaryFile()
{
    Discard();
}

TTemporaryFile::TTemporaryFile(TTemporaryFile&& other) noexcept
    : FTarget(std::move(other.FTarget)), FNamed(std::move(other.FNamed)), FFd(other.FFd),
      FReplacing(other.FReplacing)
{
    other.FNamed.clear();
    other.FFd = -1;
}

void TTemporaryFile::SetUnnamedAllowed(bool allowed)
{
    gUnnamedAllowed = allowed;
}

bool TTemporaryFile::Write(const fs::path& target, const std::string& bytes,
                           const std::optional<fs::perms>& perms, bool replacing,
                           std::string* error, bool named)
{
    Discard();
    FTarget = target;
    FReplacing = replacing;
    if (gUnnamedAllowed && !(named && replacing))
        switch (WriteUnnamed(bytes, perms, error)) {
        case TWritten::Yes: return true;
        case TWritten::Failed: return false;
        case TWritten::NotHere: break;
        }
    return WriteNamed(bytes, perms, error);
}

TTemporaryFile::TWritten TTemporaryFile::WriteUnnamed(const std::string& bytes,
                                                      const std::optional<fs::perms>& perms,
                                                      std::string* error)
{
#ifdef O_TMPFILE
    const fs::path dir = FTarget.parent_path();
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Any refusal here (no such files on this file system, no room, no right) is met again, and
    // then reported, by the named way.
    if (fd < 0)
        return TWritten::NotHere;
    // The file gets its name through /proc; without it, it could never get one. (Once seen,
    // /proc stays: it is not looked for again for each file of a large write.)
    static std::atomic<bool> procSeen{false};
    if (!procSeen) {
        if (::access(ProcPath(fd).c_str(), F_OK) != 0) {
            ::close(fd);
            return TWritten::NotHere;
        }
        procSeen = true;
    }
    // Locked before it has a name, so that no one ever finds it named and unlocked.
    ::flock(fd, LOCK_EX);
    int failure = WriteAll(fd, bytes);
    if (!failure && perms && ::fchmod(fd, ModeOf(*perms)) != 0)
        failure = errno;
    if (failure) {
        ::close(fd);
        CannotWrite(error, FTarget, std::strerror(failure));
        return TWritten::Failed;
    }
    FFd = fd;
    return TWritten::Yes;
#else
    (void)bytes, (void)perms, (void)error;
    return TWritten::NotHere;
#endif
}

bool TTemporaryFile::WriteNamed(const std::string& bytes, const std::optional<fs::perms>& perms,
                                std::string* error)
{
    for (int attempt = 0; attempt < cNameAttempts; ++attempt) {
        const fs::path name = TemporaryName(FTarget);
        // 0666 so that the umask gives a new file its usual permissions.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            CannotWrite(error, FTarget, std::strerror(errno));
            return false;
        }
        // Between the open and the lock, another process's RemoveLeftovers may have taken the
        // file for a leftover (it waits for no one) and removed it: then another name is taken.
        // (It only ever removes a name, and this file never had another: one left is this one.)
        ::flock(fd, LOCK_EX);
        if (!HasALink(fd)) {
            ::close(fd);
            continue;
        }
        FNamed = name;
        FFd = fd;
        int failure = WriteAll(fd, bytes);
        if (!failure && perms && ::fchmod(fd, ModeOf(*perms)) != 0)
            failure = errno;
        if (failure) {
            Discard();
            CannotWrite(error, FTarget, std::strerror(failure));
            return false;
        }
        return true;
    }
    CannotWrite(error, FTarget, "no temporary name is free");
    return false;
}

bool TTemporaryFile::Sync(const std::vector<TTemporaryFile*>& files, std::string* error)
{
    std::vector<int> fds;
    fds.reserve(files.size());
    for (const TTemporaryFile* f : files)
        fds.push_back(f->FFd);
    // One sync of the file system flushes whatever else is waiting there too: worth it for many
    // files, not for the few of a save. Where it fails, each file's own sync tells which it was.
    if (fds.size() >= cSyncFileSystemFrom && SyncfsReportsErrors() && OnOneFileSystem(fds) &&
        ::syncfs(fds.front()) == 0)
        return true;
    const std::vector<int> failures = SyncEach(fds);
    for (size_t i = 0; i < files.size(); ++i)
        if (failures[i] != 0) {
            CannotWrite(error, files[i]->FTarget, std::strerror(failures[i]));
            return false;
        }
    return true;
}

bool TTemporaryFile::SyncFolder(const fs::path& folder, std::string* error)
{
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int failure = dir < 0 ? errno : ::fsync(dir) == 0 ? 0 : errno;
    if (dir >= 0)
        ::close(dir);
    // A file system whose folders cannot be synced keeps their entries by its own rules.
    if (failure == EINVAL || failure == ENOTSUP || failure == EROFS)
        failure = 0;
    if (failure != 0)
        SetError(error, "Cannot write in the folder \"" + folder.string() +
                            "\": " + std::strerror(failure));
    return failure == 0;
}

bool TTemporaryFile::LinkAt(const fs::path& name) const
{
    if (::linkat(AT_FDCWD, ProcPath(FFd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
#ifdef AT_EMPTY_PATH
    // Without /proc the descriptor itself can be linked, where the process may.
    if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
        return ::linkat(FFd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
#endif
    return false;
}

bool TTemporaryFile::PutInPlace(std::string* error)
{
    if (Unnamed()) {
        // A new file is linked in under its own name: at no moment has it a second one.
        if (!FReplacing) {
            if (LinkAt(FTarget)) {
                Close();
                return true;
            }
            if (errno != EEXIST) {
                SetError(error, std::strerror(errno));
                return false;
            }
        }
        // An existing file is replaced by a rename, which needs a name to rename from.
        for (int attempt = 0; attempt < cNameAttempts && FNamed.empty(); ++attempt) {
            const fs::path name = TemporaryName(FTarget);
            if (LinkAt(name))
                FNamed = name;
            else if (errno != EEXIST) {
                SetError(error, std::strerror(errno));
                return false;
            }
        }
        if (FNamed.empty()) {
            SetError(error, "no temporary name is free");
            return false;
        }
    }
    std::error_code ec;
    fs::rename(FNamed, FTarget, ec);
    if (ec) {
        SetError(error, ec.message());
        return false;
    }
    FNamed.clear();
    Close(); // only now: until the rename the lock says that the name is in use
    return true;
}

void TTemporaryFile::Discard()
{
    if (!FNamed.empty()) {
        std::error_code ec;
        fs::remove(FNamed, ec);
        FNamed.clear();
    }
    Close();
}

void TTemporaryFile::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

void TTemporaryFile::RemoveLeftovers(const fs::path& folder)
{
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    const int listed = ::dup(dir);
    DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        ::close(dir);
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        const std::string base = TemporaryBase(name);
        struct stat st {};
        if (!base.empty() && ::fstatat(dir, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            leftovers.push_back(name);
    }
    ::closedir(entries);
    for (const std::string& name : leftovers)
        RemoveLeftover(dir, name);
    ::close(dir);
}

bool TTemporaryFile::RemoveLeftoversByKnownNames(const fs::path& folder)
{
    const std::shared_ptr<const TFolderNames> names = KnownFolderNames(folder.string());
    if (!names)
        return false;
    std::vector<std::string> leftovers;
    for (const auto& [lower, name] : *names) {
        const std::string base = TemporaryBase(name);
        if (base.empty())
            continue;
        const auto [first, last] = names->equal_range(platform::LowerCase(base));
        if (std::any_of(first, last, [&](const auto& n) { return n.second == base; }))
            leftovers.push_back(name);
    }
    if (leftovers.empty())
        return true;
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return true;
    for (const std::string& name : leftovers)
        RemoveLeftover(dir, name);
    ::close(dir);
    return true;
}

void TReplacedFiles::Hold(const fs::path& path)
{
    if (FHeld >= 0) // held, and then not replaced after all
        Release(FHeld);
#ifdef O_PATH
    FHeld = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
#else
    FHeld = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
#endif
}

void TReplacedFiles::Replaced()
{
    if (FHeld >= 0)
        Release(FHeld);
    FHeld = -1;
}

void TReplacedFiles::Release(int fd)
{
    // A thread for every few files replaced, up to a limit: a save of one or two files lets go
    // of them at the end, on the calling thread.
    if (++FReplaced % cSyncsPerThread == 0 && FThreads.size() < cMaxSyncThreads) {
        try {
            FThreads.emplace_back([this] { LetGo(); });
        } catch (const std::system_error&) { // no thread to be had: the others do the work
        }
    }
    bool wake = false;
    {
        std::lock_guard lock(FLock);
        FQueue.push_back(fd);
        wake = FIdle > 0; // a busy thread comes back for it: no call to the system to wake one
    }
    if (wake)
        FWork.notify_one();
}

void TReplacedFiles::LetGo()
{
    for (;;) {
        int fd;
        {
            std::unique_lock lock(FLock);
            ++FIdle;
            FWork.wait(lock, [&] { return !FQueue.empty() || FDone; });
            --FIdle;
            if (FQueue.empty())
                return;
            fd = FQueue.front();
            FQueue.pop_front();
        }
        ::close(fd);
    }
}

TReplacedFiles::~TReplacedFiles()
{
    if (FHeld >= 0)
        ::close(FHeld);
    {
        std::lock_guard lock(FLock);
        FDone = true;
    }
    FWork.notify_all();
    LetGo(); // this thread helps with the rest
    for (std::thread& t : FThreads)
        t.join();
}

} // namespace workbench

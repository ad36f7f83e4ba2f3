#include "uEditLock.h"

#include "uFilePaths.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::chrono::milliseconds cDefaultWait{5000};

// The locks this process holds, by lock file: a second edit of the process (the core's save
// inside a command's edit) shares the first one's lock instead of waiting for itself.
struct THeldLock {
    int Fd = -1;
    int Count = 0;
};

std::mutex gHeldMutex;
std::map<std::string, THeldLock> gHeld; // under gHeldMutex

void SetError(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
}

// A folder of ours alone: made when missing, and refused when it is someone else's or others may
// write in it (the temporary folder is shared by every user).
bool MakePrivateFolder(const fs::path& folder, std::string& reason)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        reason = ec ? ec.message() : std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        reason = "it is not a folder of this user's";
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<fs::path> LockFolderCandidates()
{
    std::vector<fs::path> folders;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cache && cache[0] == '/')
        folders.push_back(fs::path(cache) / "tessaly" / "locks");
    else if (home && home[0] == '/')
        folders.push_back(fs::path(home) / ".cache" / "tessaly" / "locks");
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    folders.push_back(temp / ("tessaly-locks-" + std::to_string(::getuid())));
    return folders;
}

// The lock file of `path`: the same for every name of the file (links, "..", relative names).
std::string LockFileOf(const std::string& folder, const std::string& path)
{
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    fs::path canonical = fs::weakly_canonical(full, ec);
    if (ec)
        canonical = full.lexically_normal();
    const std::string& bytes = canonical.native();
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray(bytes.data(), qsizetype(bytes.size())),
                                 QCryptographicHash::Sha256)
            .toHex();
    return folder + "/" + hash.left(40).toStdString() + ".lock";
}

// What the holder wrote: "PID\nDESCRIPTION\n".
void ReadHolder(int fd, TLockHolder& holder)
{
    char text[512];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return;
    const std::string content(text, size_t(n));
    const size_t eol = content.find('\n');
    if (eol == std::string::npos)
        return;
    holder.Pid = std::strtol(content.c_str(), nullptr, 10);
    std::string description = content.substr(eol + 1, content.find('\n', eol + 1) - eol - 1);
    // Shown to the user as it stands: only printable characters.
    description.erase(std::remove_if(description.begin(), description.end(),
                                     [](unsigned char c) { return c < 0x20 || c == 0x7f; }),
                      description.end());
    holder.Description = description;
}

enum class TTry { Taken, Busy, Failed };

// One attempt at the lock file `file`, without waiting.
TTry TryLock(const std::string& file, int& fd, TLockHolder& holder, std::string& reason)
{
    for (;;) {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            reason = std::strerror(errno);
            return TTry::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int failure = errno;
            if (failure == EWOULDBLOCK)
                ReadHolder(fd, holder);
            ::close(fd);
            fd = -1;
            if (failure == EINTR)
                continue;
            if (failure == EWOULDBLOCK)
                return TTry::Busy;
            reason = std::strerror(failure);
            return TTry::Failed;
        }
        // A holder removes its lock file before it lets go: a lock on a file that is no longer
        // (or no longer the file of) that name locks nothing, so try again.
        struct stat opened {
        }, named{};
        if (::fstat(fd, &opened) == 0 && ::stat(file.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            return TTry::Taken;
        ::close(fd);
    }
}

void WriteHolder(int fd, const std::string& description)
{
    const std::string text = std::to_string(::getpid()) + "\n" + description + "\n";
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) < 0) {
        // Only the message of a process that waits is poorer for it.
    }
}

// Drops one hold of `file`; the last removes the lock file, then lets go of it.
void ReleaseOne(const std::string& file)
{
    std::lock_guard lock(gHeldMutex);
    auto it = gHeld.find(file);
    if (it == gHeld.end() || --it->second.Count > 0)
        return;
    ::unlink(file.c_str());
    ::close(it->second.Fd);
    gHeld.erase(it);
}

} // namespace

std::string LockHeldMessage(const std::string& shown, const TLockHolder& holder)
{
    std::string who = holder.Description.empty() ? "another program" : holder.Description;
    if (holder.Pid > 0)
        who += " (pid " + std::to_string(holder.Pid) + ")";
    return shown + " is being changed by " + who + "; try again when it has finished";
}

std::chrono::milliseconds DefaultLockWait()
{
    if (const char* text = std::getenv("TESSALY_LOCK_WAIT"); text && *text) {
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        if (*end == '\0' && seconds >= 0 && seconds < 86400)
            return std::chrono::milliseconds(long(seconds * 1000));
    }
    return cDefaultWait;
}

std::string LockFolder(std::string* error)
{
    std::string reasons;
    for (const fs::path& folder : LockFolderCandidates()) {
        std::string reason;
        if (MakePrivateFolder(folder, reason))
            return folder.string();
        reasons += (reasons.empty() ? "" : "; ") + folder.string() + ": " + reason;
    }
    SetError(error, "No folder for lock files can be made (" + reasons + ")");
    return {};
}

TEditLock::~TEditLock()
{
    Release();
}

TEditLock::TEditLock(TEditLock&& other) noexcept : FFiles(std::move(other.FFiles))
{
    other.FFiles.clear();
}

TEditLock& TEditLock::operator=(TEditLock&& other) noexcept
{
    if (this != &other) {
        Release();
        FFiles = std::move(other.FFiles);
        other.FFiles.clear();
    }
    return *this;
}

bool TEditLock::Acquire(const std::vector<std::string>& paths, const std::string& description,
                        TLockHolder* busy, std::string* error, std::chrono::milliseconds wait)
{
    const std::string folder = LockFolder(error);
    if (folder.empty())
        return false;
    // One fixed order for every process: two edits that cover the same files never each hold
    // what the other waits for.
    std::map<std::string, std::string> files; // lock file -> the path it stands for
    for (const std::string& path : paths)
        files.emplace(LockFileOf(folder, path), path);
    const std::string holderText =
        description.empty() ? ExtractFileName(ApplicationFileName()) : description;
    const auto deadline = std::chrono::steady_clock::now() + wait;

    std::vector<std::string> taken;
    auto giveBack = [&] {
        for (const std::string& file : taken)
            ReleaseOne(file);
    };
    for (const auto& [file, path] : files) {
        auto pause = std::chrono::milliseconds(2);
        for (;;) {
            TLockHolder holder;
            std::string reason;
            TTry result;
            {
                // Under the mutex, so that two threads of this process never find each other's
                // lock taken.
                std::lock_guard lock(gHeldMutex);
                if (auto it = gHeld.find(file); it != gHeld.end()) {
                    ++it->second.Count;
                    break;
                }
                int fd = -1;
                result = TryLock(file, fd, holder, reason);
                if (result == TTry::Taken) {
                    WriteHolder(fd, holderText);
                    gHeld[file] = {fd, 1};
                    break;
                }
            }
            if (result == TTry::Failed) {
                giveBack();
                SetError(error, "Cannot lock " + path + ": " + file + ": " + reason);
                return false;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                giveBack();
                holder.Path = path;
                SetError(error, LockHeldMessage(path, holder));
                if (busy)
                    *busy = holder;
                return false;
            }
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                pause, deadline - std::chrono::steady_clock::now()));
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
        taken.push_back(file);
    }
    FFiles.insert(FFiles.end(), taken.begin(), taken.end());
    return true;
}

void TEditLock::Release()
{
    for (const std::string& file : FFiles)
        ReleaseOne(file);
    FFiles.clear();
}

} // namespace platform

#pragma once
// The lock an edit holds on the files it covers (a project, the projects of a group, a file), so
// that no two processes plan, write and check the same files at once: the command line's edits
// hold it from their plan to their last write, the workbench while it saves. It is an advisory
// lock (flock) on a per-user lock file named by a hash of the file's canonical path; the holder
// writes its process id and what it does into it, so that a process that finds it taken can say
// whom it waits for. The kernel releases the lock of a process that ends, however it ends.

#include "uExport.h"

#include <chrono>
#include <string>
#include <vector>

namespace platform {

/// Who holds a lock that could not be taken.
struct TLockHolder {
    std::string Path;        ///< the file whose lock is held, as the caller named it
    std::string Description; ///< what the holder does ("tessaly rename-unit"); "" when unknown
    long Pid = 0;            ///< 0 when unknown (the holder had not written it yet)
};

/// "SHOWN is being changed by tessaly rename-unit (pid 1234); try again when it has finished".
PLATFORM_API std::string LockHeldMessage(const std::string& shown, const TLockHolder& holder);

/// How long an edit waits for another process's lock: TESSALY_LOCK_WAIT seconds (a decimal
/// number) when that is set, else 5 seconds.
PLATFORM_API std::chrono::milliseconds DefaultLockWait();

/// The folder of the lock files, made when missing: $XDG_CACHE_HOME/tessaly/locks (by default
/// ~/.cache/tessaly/locks), or, when that cannot be made, a folder of this user's own in the
/// temporary folder. "" with `error` set when neither can be.
PLATFORM_API std::string LockFolder(std::string* error = nullptr);

/// The locks of one edit. Not copyable; released by Release or the destructor. Any thread, but
/// one object is used by one thread at a time.
class PLATFORM_API TEditLock {
public:
    TEditLock() = default;
    ~TEditLock();
    TEditLock(TEditLock&& other) noexcept;
    TEditLock& operator=(TEditLock&& other) noexcept;
    TEditLock(const TEditLock&) = delete;
    TEditLock& operator=(const TEditLock&) = delete;

    /// Takes the lock of every file of `paths` (absolute or relative to the current folder; links
    /// followed), adding them to those held, in one fixed order so that two edits never wait for
    /// each other. A lock this process holds already is taken again at once: it stays held until
    /// its last holder releases it. A lock another process holds is waited for up to `wait`, in
    /// all; then false, with `busy` (when given) naming the holder and `error` the message. False
    /// with `error` too when a lock file cannot be made. A failed call takes nothing.
    /// `description` says what this process does ("tessaly add-unit"); "" gives the program's
    /// name.
    bool Acquire(const std::vector<std::string>& paths, const std::string& description,
                 TLockHolder* busy, std::string* error,
                 std::chrono::milliseconds wait = DefaultLockWait());
    /// Releases every lock this object holds.
    void Release();
    bool Held() const { return !FFiles.empty(); }

private:
    std::vector<std::string> FFiles; ///< the lock files held through this object
};

} // namespace platform

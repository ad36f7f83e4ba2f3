/*
 * Records a set of files and later compares the disk with that record or puts it back. Take fills
 * the entries; Unchanged and Restore only read them, and both judge an entry by IsAsRecorded, so
 * Restore writes nothing for a file that still matches. Each entry keeps the path as given apart
 * from the file behind it, which lets a symbolic link and its target be compared and rebuilt
 * separately.
 */
#include "cli/uFileSnapshot.h"

#include "platform/uFileSystem.h"
#include "workbench/core/uFileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_set>

namespace fs = std::filesystem;

namespace tessaly {

namespace {

// Writes the bytes in one step (a reader sees the old file or the whole new one), then gives the
// file the permissions it had.
bool WriteBack(const std::string& path, const std::string& bytes, mode_t mode, std::string& reason)
{
    if (!workbench::WriteFilesAtomically({{path, bytes, ""}}, &reason))
        return false;
    // st_mode also carries the file type, so the mask leaves just the bits chmod sets: a regular
    // file recorded as 0100644 gets 0644.
    if (::chmod(path.c_str(), mode & 07777) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

bool TFileSnapshot::Take(const std::vector<std::string>& paths, std::string* error)
{
    FEntries.clear();
    std::unordered_set<std::string> taken; // a path named twice is recorded once
    for (const std::string& path : paths) {
        if (!taken.insert(path).second)
            continue;
        TEntry e;
        e.Path = e.Target = path;
        std::error_code ec;
        // The status is that of a link itself, so a dangling link counts as existing; Take then
        // fails at the stat below, which follows it to nothing.
        const fs::file_status own = fs::symlink_status(path, ec);
        if (fs::exists(own)) {
            if (fs::is_symlink(own))
                e.LinkTo = fs::read_symlink(path, ec).string();
            fs::path target = fs::canonical(path, ec);
            if (!ec)
                e.Target = target.string();
            struct stat status;
            std::string reason;
            if (::stat(e.Target.c_str(), &status) != 0 ||
                !platform::ReadRegularFile(e.Target, e.Bytes, reason)) {
                if (error)
                    *error = "cannot read " + path + ": " +
                             (reason.empty() ? std::strerror(errno) : reason);
                return false;
            }
            e.Existed = true;
            e.Mode = status.st_mode;
        }
        FEntries.push_back(std::move(e));
    }
    return true;
}

bool TFileSnapshot::IsAsRecorded(const TEntry& e)
{
    std::error_code ec;
    // Here too a link is not followed: even a dangling one now at the path counts as a change.
    if (!e.Existed)
        return !fs::exists(fs::symlink_status(e.Path, ec));
    // The path itself first: a link deleted leaves the file it led to as it was.
    const fs::file_status own = fs::symlink_status(e.Path, ec);
    if (!fs::exists(own) || fs::is_symlink(own) != !e.LinkTo.empty() ||
        (!e.LinkTo.empty() && fs::read_symlink(e.Path, ec).string() != e.LinkTo))
        return false;
    struct stat status;
    std::string bytes, reason;
    return ::stat(e.Target.c_str(), &status) == 0 && (status.st_mode & 07777) == (e.Mode & 07777) &&
           platform::ReadRegularFile(e.Target, bytes, reason) && bytes == e.Bytes;
}

bool TFileSnapshot::Unchanged() const
{
    return std::all_of(FEntries.begin(), FEntries.end(), IsAsRecorded);
}

bool TFileSnapshot::Restore(std::vector<std::string>& failed) const
{
    failed.clear();
    for (const TEntry& e : FEntries) {
        if (IsAsRecorded(e))
            continue;
        std::string reason;
        if (!e.Existed) {
            // ENOENT means the file is already gone, which is the recorded state, so it is no
            // failure.
            if (::unlink(e.Path.c_str()) != 0 && errno != ENOENT)
                failed.push_back(e.Path + ": " + std::strerror(errno));
            continue;
        }
        // A link comes back as a link, and the file it leads to as it was.
        std::error_code ec;
        if (!e.LinkTo.empty() && (!fs::is_symlink(fs::symlink_status(e.Path, ec)) ||
                                  fs::read_symlink(e.Path, ec).string() != e.LinkTo)) {
            // create_symlink does not replace what stands at the path, so that has to go first.
            fs::remove(e.Path, ec);
            fs::create_symlink(e.LinkTo, e.Path, ec);
            if (ec) {
                failed.push_back(e.Path + ": " + ec.message());
                continue;
            }
        }
        // The writer is handed Target and not Path, so for a link it gets the file behind it.
        if (!WriteBack(e.Target, e.Bytes, e.Mode, reason))
            failed.push_back(e.Path + ": " + reason);
    }
    return failed.empty();
}

} // namespace tessaly

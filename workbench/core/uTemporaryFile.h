#pragma once
// The new bytes of one file, written in the target's folder but not yet in its place. Where the
// file system allows it the file has no name until it is put in place (an O_TMPFILE file, linked
// in at the end), so that a process killed before then leaves nothing behind; elsewhere it is a
// named file ".NAME.tmpNNN" beside the target, as it has to be (and as a writer of many files
// asks for a file that replaces another, to spare it a link). (An unnamed file that replaces an
// existing one gets that name too, for the moment of the rename.) While such a name is in use the
// writer holds an advisory lock (flock) on the file, so that RemoveLeftovers, run by any process,
// tells a leftover of a writer that was killed from the file of one still at work.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace workbench {

class TTemporaryFile {
public:
    TTemporaryFile() = default;
    /// Discards what was written and not put in place.
    ~TTemporaryFile();
    TTemporaryFile(TTemporaryFile&& other) noexcept;
    TTemporaryFile& operator=(TTemporaryFile&& other) = delete;
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    /// Whether files without a name may be used at all (true unless a test says otherwise).
    static void SetUnnamedAllowed(bool allowed);

    /// Writes `bytes` for `target` (a path with its links followed, `replacing` when it exists);
    /// the file gets `perms` when given, else the umask's. They are not durable yet: Sync does
    /// that, for many files at once. False with a message naming the target.
    /// `named`: a file that replaces another is named from the start (one link less to make when
    /// it is put in place, for writes of many files); a new file still has no name until then.
    bool Write(const std::filesystem::path& target, const std::string& bytes,
               const std::optional<std::filesystem::perms>& perms, bool replacing,
               std::string* error, bool named = false);
    /// Flushes the written bytes and status of all `files` to disk, in one step for a batch: one
    /// sync of their file system when they share one, else each file's own, in parallel. False
    /// with a message naming a target whose bytes could not be flushed.
    static bool Sync(const std::vector<TTemporaryFile*>& files, std::string* error);
    /// Flushes the entries of `folder` (a file put in place there) to disk. False with a message.
    static bool SyncFolder(const std::filesystem::path& folder, std::string* error);
    /// Replaces the target, or creates it, with the written file in one step.
    bool PutInPlace(std::string* error);
    /// Removes what was written and not put in place.
    void Discard();

    /// True when the written file has no name (yet).
    bool Unnamed() const { return FFd >= 0 && FNamed.empty(); }
    const std::filesystem::path& Target() const { return FTarget; }

    /// Removes from `folder` what writers that were stopped left behind: files named
    /// ".NAME.tmpNNN" (the names these files have) beside an existing NAME, regular, this user's,
    /// of one link, and locked by no writer. Anything else is left alone.
    static void RemoveLeftovers(const std::filesystem::path& folder);
    /// RemoveLeftovers by the names of a reading of the folder made before (ReadFolderNames)
    /// when the folder has not changed since: a folder of thousands of files is not read again
    /// for the few leftovers it may hold. False, with nothing done, when there is no such reading.
    static bool RemoveLeftoversByKnownNames(const std::filesystem::path& folder);

private:
    enum class TWritten { Yes, Failed, NotHere };
    TWritten WriteUnnamed(const std::string& bytes,
                          const std::optional<std::filesystem::perms>& perms, std::string* error);
    bool WriteNamed(const std::string& bytes, const std::optional<std::filesystem::perms>& perms,
                    std::string* error);
    bool LinkAt(const std::filesystem::path& name) const;
    void Close();

    std::filesystem::path FTarget;
    std::filesystem::path FNamed; ///< the temporary's name, or empty
    /// The written file, open and locked until it is in place or discarded (-1 when none).
    int FFd = -1;
    bool FReplacing = false; ///< the target existed when the file was written
};

/// The old files that renames replace, held open across the rename: the file system frees a
/// file's blocks when the last hold on it goes, and where it discards them it waits for the disk.
/// Held here, the rename does not wait; the holds are let go on a few threads of their own while
/// the next files are put in place, and all are gone when this ends.
class TReplacedFiles {
public:
    TReplacedFiles() = default;
    /// Lets go of whatever is still held, and waits until every hold is gone.
    ~TReplacedFiles();
    TReplacedFiles(const TReplacedFiles&) = delete;
    TReplacedFiles& operator=(const TReplacedFiles&) = delete;

    /// Holds the file `path` names now, if it can be opened; nothing else changes either way.
    void Hold(const std::filesystem::path& path);
    /// The file held last has been replaced: it may be let go now.
    void Replaced();

private:
    void Release(int fd);
    void LetGo();

    int FHeld = -1; ///< held, not yet replaced
    std::size_t FReplaced = 0;
    std::mutex FLock;
    std::condition_variable FWork;
    std::deque<int> FQueue; ///< replaced, to be let go
    std::size_t FIdle = 0;  ///< threads waiting for one
    bool FDone = false;
    std::vector<std::thread> FThreads;
};

} // namespace workbench

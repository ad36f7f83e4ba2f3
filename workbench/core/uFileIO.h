#pragma once
// The workbench's own file access: reading a text file with the checks that keep binary and
// huge files out of the editors, and writing a set of files all-or-nothing.

#include "uDiskStamp.h"
#include "uExport.h"

#include "platform/uFileSystem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace workbench {

/// Files larger than this are not opened in an editor.
constexpr int64_t MaxTextFileSize = platform::MaxReadFileSize;

enum class TReadMode { Text, Bytes };

/// Reads a whole regular file (links followed). Text mode refuses a file holding a NUL byte; both
/// refuse one larger than MaxTextFileSize and anything not a regular file (FIFOs, devices, folders)
/// without blocking. False with a message naming the file.
/// `status`, when given, gets the file's status as the open file had it before the read.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string* error,
                   TReadMode mode = TReadMode::Text, platform::TReadStatus* status = nullptr);

/// ReadFileBytes, with the file's stamp taken just before the read (so that a change during the
/// read shows as a change later).
bool ReadFileStamped(const std::string& path, std::string& bytes, TDiskStamp& stamp,
                     std::string* error, TReadMode mode = TReadMode::Text);
/// The stamp of `path` as a read of it finds it now, for `bytes` that were just written to it.
TDiskStamp DiskStampOf(const std::string& path, std::string_view bytes);

enum class TDiskState : uint8_t {
    dsSame,      ///< the file holds what the stamp says
    dsChanged,   ///< other bytes, or a file where there was none
    dsDeleted,   ///< the file is gone
    dsUnreadable ///< it cannot be compared (not a regular file any more, too large, no access)
};
struct TDiskLook {
    TDiskState State = TDiskState::dsSame;
    /// The file's stamp now (Known); for dsChanged its bytes, for dsUnreadable why.
    TDiskStamp Now;
    std::string Bytes, Error;
};
/// Compares the file with the stamp a buffer keeps of it. Its status (size, time, inode) is
/// looked at first; its bytes are read when that differs, or always with `readContent`, and
/// compared by hash, so that a file touched but not changed is the same. A stamp not Known is
/// always the same.
TDiskLook LookAtDisk(const std::string& path, const TDiskStamp& stamp, bool readContent);

struct TFileWrite {
    std::string Path;
    std::string Bytes;
    /// Whose permissions a new file gets (an existing file keeps its own); "" for the default.
    std::string PermissionsFrom;
};

/// Writes every file to a temporary file beside it, makes all their bytes durable together, then
/// puts them in place in their order, each in one step (a rename), and flushes each folder written
/// once: a failure leaves each target not yet in place as it was, and a crash leaves each file
/// whole, old or new. `beforeEach`, when given, is called with a file's index before it is put in
/// place. The temporary files have no name
/// where the file system allows it, so that a kill leaves nothing behind; elsewhere, and in a
/// write of many files for those that replace others, they are named ".NAME.tmpNNN". Once they are
/// in place, such names that writers killed on the way left in the folders written are removed
/// (TTemporaryFile::RemoveLeftovers). A target whose owner lacks write permission is refused.
/// Symbolic links are followed and kept: the file they point to is replaced in its own folder. A
/// target that is not a regular file (device, FIFO, socket, folder) is refused, nothing written.
WORKBENCH_CORE_API bool WriteFilesAtomically(const std::vector<TFileWrite>& files,
                                             std::string* error,
                                             const std::function<void(size_t)>& beforeEach = {});

/// For a tool that works on a private copy of files and removes it whole: files written below
/// `folder` (clean and absolute; "" for none) are not made durable, and no leftovers are looked for
/// there. Set while no file is written on another thread.
WORKBENCH_CORE_API void SetScratchFolder(const std::string& folder);
/// Whether `path` (clean and absolute) lies below the scratch folder: a file no other program
/// knows, which a save writes without taking the lock of an edit.
bool InScratchFolder(const std::string& path);

/// Removes from `folder` the temporary files that writers killed before putting them in place left
/// there (as WriteFilesAtomically does in the folders it writes); for a tool that changes a folder
/// otherwise, by deleting a file.
WORKBENCH_CORE_API void RemoveWriteLeftovers(const std::string& folder);

/// Test seams of WriteFilesAtomically, not for use while writes run on other threads: whether a
/// temporary file may be one without a name (true until set otherwise), and a function called
/// once every file of a write is written, before the first is put in place (none when empty).
WORKBENCH_CORE_API void SetUnnamedTemporaryFilesAllowed(bool allowed);
WORKBENCH_CORE_API void SetBeforePutInPlace(std::function<void()> hook);
/// Test seam: called before each step that makes written data durable: with the number of files
/// one step flushes the bytes of (and an empty folder), or with 0 and a folder whose entries it
/// flushes. None when empty.
WORKBENCH_CORE_API void
SetSyncObserver(std::function<void(size_t files, const std::string& folder)> observer);

/// For a tool that runs the core on a private copy of a project and leaves the files it only
/// reads where they are: `map` gives, for a path of the copy, the file a read of it takes instead
/// ("" for the path itself), a file its owner has looked at and found a regular file (a read
/// of it opens it without a second look first). Reads and FileExists follow it. A save of such a
/// path below the scratch folder is held in memory, not written: reads, the disk checks and
/// FileExists see it from then on, and ForEachHeldWrite gives it to the owner. Saves of other
/// paths write to the path itself, which from then on reads as itself. Empty: every path is read as
/// itself, and what was held is dropped. Set while no file is read or written on another thread.
/// `take`, when given, hands over the bytes the map's owner read already of a file read through
/// (by the path the map gave), with the status of the open file before that read; false when it
/// holds none. It is asked at each read of such a file and gives a file's bytes once, so that a
/// later read (the disk check's before a save) reads the disk.
using TReadThroughBytes =
    std::function<bool(const std::string& real, std::string& bytes, platform::TReadStatus& status)>;
WORKBENCH_CORE_API void SetReadThrough(std::function<std::string(const std::string&)> map,
                                       TReadThroughBytes take = {});
/// The saves held in memory, in path order: the copy's path, the bytes the file read through had
/// when the save found it unchanged, and the bytes saved.
WORKBENCH_CORE_API void
ForEachHeldWrite(const std::function<void(const std::string& path, const std::string& before,
                                          const std::string& after)>& visit);

bool FileExists(const std::string& path);

} // namespace workbench

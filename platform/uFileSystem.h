#pragma once
// Files as the platform presents them: existence, deletion and the read-only attribute.
// Read-only means the owner may not write the file; such a file cannot be deleted, as on Windows,
// so a caller always gets the chance to ask before it is removed. Names are 8-bit paths.

#include "uExport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Attribute bits, with the values the system's file attributes use.
constexpr int32_t faReadOnly = 0x01;
constexpr int32_t faDirectory = 0x10;

/// True when the name is an existing file or link (not a directory).
PLATFORM_API bool FileExists(const std::string& fileName);

/// Deletes a file or link; false when it does not exist, is a directory, is read-only or cannot be
/// removed. A read-only file is never removed.
PLATFORM_API bool FileDelete(const std::string& fileName);

/// The attribute bits of the name (a link's own, not its target's), or -1 when it does not exist.
PLATFORM_API int32_t FileGetAttr(const std::string& fileName);

/// Sets the read-only bit as `attr` has it (set: no one may write; clear: the owner may write);
/// other bits are ignored. False when the name does not exist or its permissions cannot be changed.
PLATFORM_API bool FileSetAttr(const std::string& fileName, int32_t attr);

/// One entry of a folder as a single read of it gives it.
struct TDirEntry {
    std::string Name;
    /// A folder in its own right; a link to a folder is not one (walks never follow links).
    bool IsDirectory = false;
};

/// Replaces `entries` with the folder's entries in the order the file system gives them ("." and
/// ".." left out): one read of the folder. False, with no entries, when it cannot be read.
PLATFORM_API bool ReadDirectory(const std::string& dir, std::vector<TDirEntry>& entries);

/// The name of the folder or file `path` is, every link, "." and ".." resolved and no separator
/// doubled ("//x/../dev" of the root is "/dev"). False when it does not exist or cannot be looked
/// up.
PLATFORM_API bool RealPath(const std::string& path, std::string& real);

/// The largest file any reader takes in whole.
constexpr int64_t MaxReadFileSize = 64 * 1024 * 1024;

/// Reads a whole file, links followed, without ever blocking: only a regular file of at most
/// `maxSize` bytes is read. False with `reason` saying why ("not a regular file (a FIFO)", "the
/// file does not exist", "the file is larger than 64 MiB", the system's text); the caller names
/// the file.
/// The status of a file as a read found it on the open descriptor, before reading.
struct TReadStatus {
    uint64_t Device = 0, Inode = 0;
    int64_t Size = 0, MTimeNs = 0;
};
PLATFORM_API bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& reason,
                                  int64_t maxSize = MaxReadFileSize, TReadStatus* status = nullptr);
/// ReadRegularFile for a file the caller has looked at already and found a regular file (as
/// CheckReadablePath does): without a second look before the open. What was opened is still
/// checked through the descriptor; the reasons are the same.
PLATFORM_API bool ReadLookedAtRegularFile(const std::string& path, std::string& bytes,
                                          std::string& reason, int64_t maxSize = MaxReadFileSize,
                                          TReadStatus* status = nullptr);
/// ReadRegularFile into a buffer kept from one read to the next, for a reader of many files that
/// needs each text only until the next: no allocation and no clearing of the bytes per file. The
/// text is buffer[0, size), a NUL after it; the buffer only grows, and what stands after the NUL
/// is left from earlier reads. On failure the buffer's bytes are undefined.
PLATFORM_API bool ReadRegularFileReusing(const std::string& path, std::string& buffer, size_t& size,
                                         std::string& reason, int64_t maxSize = MaxReadFileSize);

/// Checks, without opening it, that `path` (links followed) is a regular file of at most
/// `maxSize` bytes, or absent; for readers that open the file themselves. False with `reason`.
PLATFORM_API bool CheckReadablePath(const std::string& path, std::string& reason,
                                    int64_t maxSize = MaxReadFileSize);

/// The file a save of `path` replaces: `path` with every link followed, so that the link stays
/// and its target is replaced in its own folder. The target may be absent (a new file); one that
/// exists must be a regular file. False with `reason` ("not a regular file (a device)", the
/// system's text for a link loop) when nothing may be written.
/// `mode`, when given, gets the target's st_mode (0 for an absent target): the look the
/// resolving took, for a writer that needs it.
PLATFORM_API bool ResolveWriteTarget(const std::string& path, std::string& target,
                                     std::string& reason, uint32_t* mode = nullptr);

} // namespace platform

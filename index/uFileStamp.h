#pragma once
// What the index remembers of a file to tell that it changed: its size and modification time.

#include <cstdint>
#include <string>

namespace identifiers {

struct TFileStamp {
    int64_t Size = -1;   ///< -1: the file does not exist (or cannot be looked at)
    int64_t MTimeNs = 0; ///< nanoseconds since the epoch
    bool operator==(const TFileStamp&) const = default;
};

/// The stamp of `path`, links followed; Size -1 when there is no such file.
TFileStamp StampOf(const std::string& path);

/// The stamp of the folder at `path`, links followed: its modification time changes when a file
/// is added to it, removed or renamed. Size -1 when there is no such folder.
TFileStamp FolderStampOf(const std::string& path);

/// FolderStampOf, taken once per folder and thread until ForgetFolderStamps: the units read in
/// one refresh look in the same folders over and over.
TFileStamp KeptFolderStampOf(const std::string& path);
/// Makes KeptFolderStampOf look at every folder again (at the start of a refresh). Any thread.
void ForgetFolderStamps();

} // namespace identifiers

#pragma once
// The names of the files in folders, kept for the whole process and shared by its threads. A
// folder is read once, and again after something in it was added, removed or renamed, as the
// kernel reports it to a watch on the folder; where a folder cannot be watched, its status is
// looked at on every use instead, and its listing read again when that changed.

#include "index/uNameTable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace identifiers {

struct TFolderListing {
    bool Watched = false;
    // For a folder without a watch: its status when it was read, and whether that was so soon
    // after a change that another one may share its time stamp (then it is read again).
    int64_t MTimeNs = 0;
    uint64_t Device = 0, Inode = 0;
    bool Racy = false;
    std::vector<std::string> Names; ///< its files (and links), not its folders
    TNameTable ByName;              ///< rows of Names, without regard to case
};

class TFolderListings {
public:
    /// The process's listings. Any thread.
    static TFolderListings& Instance();

    /// Takes in what changed in the watched folders since the last call. The number returned
    /// changes whenever one of them changed: a listing kept from a call that returned another
    /// number may be out of date. Any thread.
    uint64_t Sync();

    /// The folder's listing, up to date as of the last Sync (a folder without a watch: as of
    /// now); null when it is no folder or cannot be read. Any thread.
    std::shared_ptr<const TFolderListing> Of(const std::string& dir);

private:
    TFolderListings();

    int FNotify = -1;
    std::mutex FLock;
    uint64_t FGeneration = 0;
    std::unordered_map<std::string, std::shared_ptr<const TFolderListing>> FListings;
    std::unordered_map<int, std::vector<std::string>> FWatched; // a watch's folders, by name
};

} // namespace identifiers

#pragma once
// What a file on disk was when a buffer last matched it: enough to tell, without reading it, that
// it is still the same file as it was, and a hash of its bytes for when that is not enough (two
// writes within one tick of the file system's clock).

#include <cstdint>

namespace workbench {

struct TDiskStamp {
    /// False until the buffer was read from or written to its file: nothing to compare with.
    bool Known = false;
    /// False when the file was not on disk (found deleted).
    bool Exists = false;
    uint64_t Device = 0, Inode = 0;
    int64_t Size = 0, MTimeNs = 0;
    uint64_t Hash = 0;

    /// The same file with the same size and modification time (the hash not compared).
    bool SameStatus(const TDiskStamp& other) const
    {
        return Exists == other.Exists && Device == other.Device && Inode == other.Inode &&
               Size == other.Size && MTimeNs == other.MTimeNs;
    }
};

} // namespace workbench

#pragma once
// The files an edit may touch, as they were before it: bytes and permissions, or that the file
// did not exist. Put back, every file is again exactly as it was: changed files get their old
// bytes (line ends included) and permissions, deleted ones come back, new ones are removed.

#include <string>
#include <sys/types.h>
#include <vector>

namespace tessaly {

class TFileSnapshot {
public:
    /// Records each path (absolute); a link is recorded as itself and the file it leads to.
    /// False with a message when an existing file cannot be read.
    bool Take(const std::vector<std::string>& paths, std::string* error);

    /// True when every file is as recorded.
    bool Unchanged() const;

    /// Puts every file back that differs from the record, each in one step through the core's
    /// atomic writer. False when one could not be: `failed` then names each with the reason.
    bool Restore(std::vector<std::string>& failed) const;

private:
    struct TEntry {
        std::string Path;   ///< as given
        std::string Target; ///< the file written: the path, or where its link leads
        std::string LinkTo; ///< the link's own text when the path is a link
        bool Existed = false;
        std::string Bytes;
        mode_t Mode = 0;
    };
    static bool IsAsRecorded(const TEntry& e);

    std::vector<TEntry> FEntries;
};

} // namespace tessaly

#pragma once
// The result lists of one search: the display names found (FNames, sorted, each name once) and
// beside each the full path of the first file found under it (FPaths), guarded by one lock
// (FLock) because the search thread adds to them while the finder reads them. No widgets: the
// finder dialogs and the command line keep their results here.

#include "uFoundFiles.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lokset {

/// The name a file is listed under: its file name, or without `keepExtension` the name without
/// its last extension (a start of the file name).
std::string_view DisplayName(std::string_view fileName, bool keepExtension);

class TSearchResults {
public:
    /// Records one file found, given its name and its folder (with its trailing separator, or
    /// empty). The display name is the file name, or without `keepExtension` the name without its
    /// last extension. The first file found keeps the name's path; later ones of that name are
    /// dropped. Any thread.
    void Add(const std::string& fileName, const std::string& dir, bool keepExtension);
    void Clear();

    /// Puts the names found in order now (the walk's end, on its thread), so that the next filter
    /// only scans them.
    void Settle();

    /// The names found so far, in order.
    std::vector<std::string> Names();
    /// The path found for a name (ignoring letter case) into `path`; false when there is none.
    bool FindPath(std::string_view name, std::string& path);
    /// Calls `visit(name)`, under the lock, for every name in list order that contains `text`
    /// ignoring letter case (A-Z): the finder's filter. An empty text matches nothing.
    template <class TVisit>
    void ForEachContaining(std::string_view text, TVisit&& visit);

    /// Calls `read(names)` under the lock, so that a reader on another thread sees the names and
    /// their paths as they stood at one moment while the search goes on.
    template <class TRead>
    auto Read(TRead&& read)
    {
        std::lock_guard lock(FLock);
        return read(static_cast<const TNameList&>(FNames));
    }

    /// The lists themselves, without the lock: only while no search adds to them.
    const TNameList& UnlockedNames() const { return FNames; }
    const TPathColumn& UnlockedPaths() const { return FPaths; }

private:
    std::mutex FLock;
    TNameList FNames;
    TPathColumn FPaths{FNames};
};

template <class TVisit>
void TSearchResults::ForEachContaining(std::string_view text, TVisit&& visit)
{
    const std::string upper = platform::UpperCase(text);
    std::lock_guard lock(FLock);
    FNames.ForEachContaining(upper, visit);
}

} // namespace lokset

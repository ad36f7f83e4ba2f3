#pragma once
// The include lookups of one refresh, shared by all its units and threads. Thousands of units
// name the same few include files from the same folders (`{$I fpcdefs.inc}` in every unit of
// the compiler), and a name found nowhere is looked for in every unit search folder: each
// lookup is made once per (folder of the including file, folder of the unit, name), its answer
// and the folders it looked in kept for every unit that makes it again. The folders are known
// by number (the unit search folders by their place in the search), each stamped once, before
// the first look in it; the folders a unit's lookups looked in are packed once per distinct
// set, and that packed set is shared by the units whose lookups looked in the same folders.

#include "index/uDeclaration.h"
#include "index/uIncludeTexts.h"
#include "index/uIndexStore.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace identifiers {

/// The folders one lookup looked in, by number, in the order it looked.
using TLookedFolders = std::vector<uint32_t>;

struct TIncludeLookup {
    std::string Found;                      ///< the file, normalised; empty when there is none
    const TLookedFolders* Looked = nullptr; ///< never null; lives as long as the lookups
};

class TIncludeLookups {
public:
    /// `search` must outlive the lookups.
    explicit TIncludeLookups(const TIncludeSearch& search);
    ~TIncludeLookups();
    TIncludeLookups(const TIncludeLookups&) = delete;
    TIncludeLookups& operator=(const TIncludeLookups&) = delete;

    const TIncludeSearch& Search() const { return FSearch; }
    /// The texts of the include files of the refresh.
    TIncludeTexts& Texts() { return FTexts; }

    /// What `{$I name}` in `includingFile` (of the unit in `unitDir`) opens, as TIncludeFinder
    /// finds it, normalised. Any thread.
    const TIncludeLookup& Find(const std::string& name, const std::string& includingFile,
                               const std::string& unitDir);

    /// The folders of the lookups packed as the store keeps them; null for none. Any thread.
    std::shared_ptr<const TPackedFolders> Packed(std::vector<const TLookedFolders*> lookups);

    /// The folders of the lookups with their stamps, each once, in the order first looked in.
    /// Any thread.
    std::vector<std::pair<std::string, TFileStamp>>
    Folders(const std::vector<const TLookedFolders*>& lookups);

private:
    uint32_t FolderId(const std::string& folder);
    void StampUnitDir(size_t index);
    std::pair<std::string_view, TFileStamp> FolderOf(uint32_t id);
    std::shared_ptr<const TPackedFolders> PackedSet(const std::vector<uint32_t>& ids);

    const TIncludeSearch& FSearch;
    TIncludeTexts FTexts;
    std::mutex FLock;
    std::unordered_map<std::string, std::unique_ptr<const TIncludeLookup>> FLookups;
    std::vector<std::unique_ptr<const TLookedFolders>> FLooked;
    // The unit search folders are numbered by their place in the search, stamped on the
    // first look; the other folders follow them, stamped when first named.
    std::vector<TFileStamp> FUnitDirStamps;
    std::unique_ptr<std::once_flag[]> FUnitDirStamped;
    std::unordered_map<std::string, uint32_t> FFolderIds;         // guarded by FLock
    std::deque<std::pair<std::string, TFileStamp>> FOtherFolders; // guarded by FLock
    std::once_flag FOrdered;
    std::vector<uint32_t> FUnitDirsByPath;
    std::unordered_map<std::string, std::shared_ptr<const TPackedFolders>> FPackedLookups;
    std::unordered_map<std::string, std::shared_ptr<const TPackedFolders>> FPackedSets;
};

} // namespace identifiers

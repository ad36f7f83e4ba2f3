#pragma once
// The include lookups of one refresh, shared by all its units and threads. Thousands of units
// name the same few include files from the same folders (`{$I fpcdefs.inc}` in every unit of
// the compiler), and a name found nowhere is looked for in every unit search folder: each
// lookup is made once per (folder of the including file, folder of the unit, name), its answer
// and the folders it looked in kept for every unit that makes it again. The folders a unit's
// lookups looked in are packed once per distinct combination of lookups, and that packed set
// is shared by the units that made the same ones.

#include "index/uDeclaration.h"
#include "index/uIndexStore.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace identifiers {

/// The folders one lookup looked in, in the order it looked, each once, with its stamp taken
/// before the first look of the refresh.
using TLookedFolders = std::vector<std::pair<std::string, TFileStamp>>;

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

    /// What `{$I name}` in `includingFile` (of the unit in `unitDir`) opens, as TIncludeFinder
    /// finds it, normalised. Any thread.
    TIncludeLookup Find(const std::string& name, const std::string& includingFile,
                        const std::string& unitDir);

    /// The folders of the lookups (distinct, in any order) packed as the store keeps them;
    /// null for none. Any thread.
    std::shared_ptr<const TPackedFolders> Packed(std::vector<const TLookedFolders*> lookups);

private:
    const TIncludeSearch& FSearch;
    std::mutex FLock;
    std::unordered_map<std::string, std::unique_ptr<const TIncludeLookup>> FLookups;
    std::vector<std::unique_ptr<const TLookedFolders>> FLooked;
    std::unordered_map<std::string, std::shared_ptr<const TPackedFolders>> FPacked;
};

} // namespace identifiers

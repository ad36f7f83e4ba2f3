/*
 * Remembers where include names were found and which folders were searched for them, so that units
 * sharing a folder and a name share one search. Find runs the finder on the first request and
 * keeps its answer with the ids of the folders looked in, which FolderId and StampUnitDir pair
 * with a stamp. Folders turns such id lists back into paths and stamps, while Packed and PackedSet
 * make one shared packed list for equal sets. FLock guards the tables that grow. The stamps of the
 * unit search folders are read without it, so an id must come from a lookup before it is resolved.
 */
#include "index/uIncludeLookups.h"

#include "index/uIncludeFinder.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

namespace identifiers {

namespace fs = std::filesystem;

namespace {

// What a lookup's answer depends on: the folder of the including file (its name too for
// `{$I *.inc}`, which names the including file's own name), the unit's folder (the unit search
// folders are tried nearest to it first) and the name as written.
std::string KeyOf(const std::string& name, const std::string& includingFile,
                  const std::string& unitDir)
{
    const size_t slash = name.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const bool ownName = nameStart < name.size() && name[nameStart] == '*';
    const size_t folderEnd = includingFile.rfind('/');
    std::string key = ownName || folderEnd == std::string::npos
                          ? includingFile
                          : includingFile.substr(0, folderEnd);
    // A path cannot contain a null character, so the joined parts cannot run into each other and
    // make two different lookups look alike.
    key += '\0';
    key += unitDir;
    key += '\0';
    key += name;
    return key;
}

} // namespace

TIncludeLookups::TIncludeLookups(const TIncludeSearch& search)
    : FSearch(search), FUnitDirStamps(search.UnitDirs.size()),
      FUnitDirStamped(std::make_unique<std::once_flag[]>(search.UnitDirs.size()))
{
    // Ids below the number of unit search folders are indexes in UnitDirs. A folder listed twice
    // keeps its first index here, though the finder's callback may still report the second.
    for (size_t i = 0; i < search.UnitDirs.size(); ++i)
        FFolderIds.try_emplace(search.UnitDirs[i], static_cast<uint32_t>(i));
}

TIncludeLookups::~TIncludeLookups() = default;

// Takes the stamp once per index, whichever thread comes first; others wait until it is written.
// It must not take FLock, because FolderId calls it with that lock held.
void TIncludeLookups::StampUnitDir(size_t index)
{
    std::call_once(FUnitDirStamped[index],
                   [&] { FUnitDirStamps[index] = FolderStampOf(FSearch.UnitDirs[index]); });
}

uint32_t TIncludeLookups::FolderId(const std::string& folder)
{
    const std::lock_guard<std::mutex> guard(FLock);
    // With 5 unit search folders and 2 others known, the next new folder gets id 7, which FolderOf
    // finds at position 2 of FOtherFolders. The number and the append below must stay under the
    // same lock to agree. The map's own size would not do, as repeated unit search folders share
    // an entry.
    const auto [at, added] = FFolderIds.try_emplace(
        folder, static_cast<uint32_t>(FSearch.UnitDirs.size() + FOtherFolders.size()));
    if (added)
        FOtherFolders.emplace_back(folder, FolderStampOf(folder));
    else if (at->second < FSearch.UnitDirs.size())
        StampUnitDir(at->second);
    return at->second;
}

// The path returned is a view of the stored string, not a copy, so it is good only while that
// string stays in place.
std::pair<std::string_view, TFileStamp> TIncludeLookups::FolderOf(uint32_t id)
{
    if (id < FSearch.UnitDirs.size())
        return {FSearch.UnitDirs[id], FUnitDirStamps[id]};
    const std::lock_guard<std::mutex> guard(FLock);
    const auto& folder = FOtherFolders[id - FSearch.UnitDirs.size()];
    return {folder.first, folder.second};
}

const TIncludeLookup& TIncludeLookups::Find(const std::string& name,
                                            const std::string& includingFile,
                                            const std::string& unitDir)
{
    std::string key = KeyOf(name, includingFile, unitDir);
    {
        const std::lock_guard<std::mutex> guard(FLock);
        if (const auto known = FLookups.find(key); known != FLookups.end())
            return *known->second;
    }
    // Looked up without the lock: another thread may make the same lookup meanwhile, to the
    // same answer; the first one kept serves from then on.
    auto looked = std::make_unique<TLookedFolders>();
    TIncludeFinder finder(FSearch, unitDir);
    // The callback takes FLock through FolderId, so running the search with the lock held would
    // deadlock. Each folder is stamped before the finder looks in it, so a later change to it
    // shows against the stamp.
    finder.OnLooking([&](const std::string& folder) { looked->push_back(FolderId(folder)); });
    finder.OnLookingInUnitDir([&](size_t index) {
        StampUnitDir(index);
        looked->push_back(static_cast<uint32_t>(index));
    });
    auto lookup = std::make_unique<TIncludeLookup>();
    // The finder leaves `..` as written, so `/p/a/../x.inc` becomes `/p/x.inc`. A failed search is
    // kept as well, with the folders it tried.
    if (std::string found = finder.Find(name, includingFile); !found.empty())
        lookup->Found = fs::path(found).lexically_normal().string();
    const std::lock_guard<std::mutex> guard(FLock);
    const auto [at, added] = FLookups.try_emplace(std::move(key));
    if (added) {
        // The raw pointer stays valid when the owner moves into FLooked, since only the owning
        // pointer moves. A thread that lost the race drops its own list, so one key has one list
        // address, which Packed relies on.
        lookup->Looked = looked.get();
        FLooked.push_back(std::move(looked));
        at->second = std::move(lookup);
    }
    return *at->second;
}

std::vector<std::pair<std::string, TFileStamp>>
TIncludeLookups::Folders(const std::vector<const TLookedFolders*>& lookups)
{
    std::vector<std::pair<std::string, TFileStamp>> folders;
    // Compares paths rather than ids, since a folder listed twice in the search has two ids. The
    // first stamp met is kept, and the result follows the order of looking.
    std::unordered_set<std::string_view> seen;
    for (const TLookedFolders* looked : lookups)
        for (const uint32_t id : *looked)
            if (const auto [path, stamp] = FolderOf(id); seen.insert(path).second)
                folders.emplace_back(std::string(path), stamp);
    return folders;
}

std::shared_ptr<const TPackedFolders>
TIncludeLookups::Packed(std::vector<const TLookedFolders*> lookups)
{
    std::erase_if(lookups, [](const TLookedFolders* l) { return l->empty(); });
    if (lookups.empty())
        return nullptr;
    // Sorting by address and dropping repeats makes the key independent of the caller's order:
    // lists B, A, B and A, B give the same bytes.
    std::sort(lookups.begin(), lookups.end());
    lookups.erase(std::unique(lookups.begin(), lookups.end()), lookups.end());
    const std::string key(reinterpret_cast<const char*>(lookups.data()),
                          lookups.size() * sizeof lookups[0]);
    {
        const std::lock_guard<std::mutex> guard(FLock);
        if (const auto known = FPackedLookups.find(key); known != FPackedLookups.end())
            return known->second;
    }
    // Different groups of lookups can cover the same folders, so the ids are merged and PackedSet
    // is asked by content.
    std::vector<uint32_t> ids;
    for (const TLookedFolders* looked : lookups)
        ids.insert(ids.end(), looked->begin(), looked->end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::shared_ptr<const TPackedFolders> packed = PackedSet(ids);
    const std::lock_guard<std::mutex> guard(FLock);
    // If another thread stored this key meanwhile, its entry is returned and this one is dropped.
    return FPackedLookups.try_emplace(key, std::move(packed)).first->second;
}

// The folders `ids` (sorted, distinct) packed in path order; the same set once.
std::shared_ptr<const TPackedFolders> TIncludeLookups::PackedSet(const std::vector<uint32_t>& ids)
{
    const std::string key(reinterpret_cast<const char*>(ids.data()), ids.size() * sizeof ids[0]);
    {
        const std::lock_guard<std::mutex> guard(FLock);
        if (const auto known = FPackedSets.find(key); known != FPackedSets.end())
            return known->second;
    }
    // Ids follow the search's order, not path order, so the path order of the unit search folders
    // is worked out once and reused for every set.
    std::call_once(FOrdered, [&] {
        FUnitDirsByPath.resize(FSearch.UnitDirs.size());
        for (uint32_t i = 0; i < FUnitDirsByPath.size(); ++i)
            FUnitDirsByPath[i] = i;
        std::stable_sort(
            FUnitDirsByPath.begin(), FUnitDirsByPath.end(),
            [&](uint32_t a, uint32_t b) { return FSearch.UnitDirs[a] < FSearch.UnitDirs[b]; });
    });
    const size_t unitDirs = FSearch.UnitDirs.size();
    std::vector<bool> inSet(unitDirs);
    std::vector<std::pair<std::string_view, TFileStamp>> others;
    for (const uint32_t id : ids) {
        if (id < unitDirs)
            inSet[id] = true;
        else
            others.push_back(FolderOf(id));
    }
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.MTimeNs < b.second.MTimeNs;
    });
    // The unit search folders and the others merged in path order. A folder named twice (the
    // search may list one twice) keeps the earlier stamp: if they differ, it changed during the
    // refresh, and the next refresh is to see that.
    std::vector<std::pair<std::string_view, TFileStamp>> folders;
    folders.reserve(ids.size());
    auto add = [&](std::string_view path, TFileStamp stamp) {
        // Checking the last entry is enough, because paths arrive in order and equal ones are
        // neighbours.
        if (!folders.empty() && folders.back().first == path) {
            if (stamp.MTimeNs < folders.back().second.MTimeNs)
                folders.back().second = stamp;
            return;
        }
        folders.emplace_back(path, stamp);
    };
    size_t other = 0;
    for (const uint32_t i : FUnitDirsByPath) {
        if (!inSet[i])
            continue;
        const std::string_view path = FSearch.UnitDirs[i];
        // With `/b` and `/d` from the unit search folders and `/a` and `/c` from the others, this
        // yields `/a`, `/b`, `/c`, `/d`.
        for (; other < others.size() && others[other].first <= path; ++other)
            add(others[other].first, others[other].second);
        add(path, FUnitDirStamps[i]);
    }
    // Others that sort after the last unit search folder in the set are still left here.
    for (; other < others.size(); ++other)
        add(others[other].first, others[other].second);
    auto packed = std::make_shared<const TPackedFolders>(PackSortedFolders(folders));
    const std::lock_guard<std::mutex> guard(FLock);
    return FPackedSets.try_emplace(key, std::move(packed)).first->second;
}

} // namespace identifiers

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
    const size_t nameStart = name.find_last_of("/\\");
    const bool ownName = name.size() > (nameStart == std::string::npos ? 0 : nameStart + 1) &&
                         name[nameStart == std::string::npos ? 0 : nameStart + 1] == '*';
    const size_t slash = includingFile.rfind('/');
    std::string key =
        ownName || slash == std::string::npos ? includingFile : includingFile.substr(0, slash);
    key += '\0';
    key += unitDir;
    key += '\0';
    key += name;
    return key;
}

} // namespace

TIncludeLookups::TIncludeLookups(const TIncludeSearch& search) : FSearch(search) {}

TIncludeLookups::~TIncludeLookups() = default;

TIncludeLookup TIncludeLookups::Find(const std::string& name, const std::string& includingFile,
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
    std::unordered_set<std::string> seen;
    TIncludeFinder finder(FSearch, unitDir);
    finder.OnLooking([&](const std::string& folder) {
        if (seen.insert(folder).second)
            looked->emplace_back(folder, KeptFolderStampOf(folder));
    });
    auto lookup = std::make_unique<TIncludeLookup>();
    if (std::string found = finder.Find(name, includingFile); !found.empty())
        lookup->Found = fs::path(found).lexically_normal().string();
    const std::lock_guard<std::mutex> guard(FLock);
    const auto [at, added] = FLookups.try_emplace(std::move(key));
    if (added) {
        lookup->Looked = looked.get();
        FLooked.push_back(std::move(looked));
        at->second = std::move(lookup);
    }
    return *at->second;
}

std::shared_ptr<const TPackedFolders>
TIncludeLookups::Packed(std::vector<const TLookedFolders*> lookups)
{
    std::erase_if(lookups, [](const TLookedFolders* l) { return l->empty(); });
    if (lookups.empty())
        return nullptr;
    std::sort(lookups.begin(), lookups.end());
    lookups.erase(std::unique(lookups.begin(), lookups.end()), lookups.end());
    const std::string key(reinterpret_cast<const char*>(lookups.data()),
                          lookups.size() * sizeof lookups[0]);
    {
        const std::lock_guard<std::mutex> guard(FLock);
        if (const auto known = FPacked.find(key); known != FPacked.end())
            return known->second;
    }
    TLookedFolders folders;
    for (const TLookedFolders* l : lookups)
        folders.insert(folders.end(), l->begin(), l->end());
    // A folder that two threads stamped apart changed during the refresh: the earlier stamp is
    // kept, so that the next refresh sees the change.
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.MTimeNs < b.second.MTimeNs;
    });
    folders.erase(std::unique(folders.begin(), folders.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  folders.end());
    auto packed = std::make_shared<const TPackedFolders>(PackFolders(std::move(folders)));
    const std::lock_guard<std::mutex> guard(FLock);
    return FPacked.try_emplace(key, std::move(packed)).first->second;
}

} // namespace identifiers

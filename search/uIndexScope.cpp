#include "uIndexScope.h"

#include "index/uCompilerFolders.h"
#include "platform/uFilePaths.h"
#include "platform/uOrderedWork.h"
#include "platform/uStringList.h"
#include "platform/uSysUtils.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace lokset {

namespace {

bool IsSourceFile(const std::string& fileName)
{
    const std::string extension = platform::ExtractFileExt(fileName);
    return platform::SameText(extension, ".pas") || platform::SameText(extension, ".pp");
}

// A folder as the include search joins names to it: without its trailing separator, the root
// kept whole.
std::string WithoutTrailingSeparator(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// The semicolon-separated folders of `path`, empty pieces skipped.
std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> dirs = platform::ExpandSearchPath(path);
    for (std::string& dir : dirs)
        dir = WithoutTrailingSeparator(std::move(dir));
    return dirs;
}

// True when `path` names no folder.
bool Blank(const std::string& path)
{
    return path.find_first_not_of("; \t") == std::string::npos;
}

// The folders the scope's walk searches, in order: the unit finder's, then the compiler's.
void ScopeSearchDirs(const TSearchSnapshot& ide, const std::string& rootDir,
                     const std::vector<std::string>& compilerFolders, platform::TStringList& list)
{
    UnitSearchDirs(ide, true, rootDir, list);
    for (const std::string& dir : compilerFolders)
        list.Add(platform::IncludeTrailingPathDelimiter(dir));
}

// The entries of each folder, read on several threads: one after the other, the reads are most
// of the walk's time over hundreds of folders (the Free Pascal sources have some 900).
class TFoldersReadAhead {
public:
    explicit TFoldersReadAhead(const platform::TStringList& dirs)
    {
        std::vector<std::string> unique;
        for (const std::string& dir : dirs) {
            const auto [at, added] = FListings.try_emplace(dir);
            ++at->second.Uses;
            if (added)
                unique.push_back(dir);
        }
        std::vector<TListing*> listings;
        for (const std::string& dir : unique)
            listings.push_back(&FListings.at(dir));
        platform::RunInOrder(
            unique.size(), std::min(platform::ProcessorCount(), MaxThreads),
            [&](size_t i) {
                listings[i]->Read = platform::ReadDirectory(unique[i], listings[i]->Entries);
            },
            [](size_t) {});
    }

    // The walk's reader: the entries read ahead (handed over at the folder's last use), or read
    // now for a folder that was not.
    bool Read(const std::string& dir, std::vector<platform::TDirEntry>& entries)
    {
        const auto at = FListings.find(dir);
        if (at == FListings.end() || at->second.Uses == 0)
            return platform::ReadDirectory(dir, entries);
        TListing& listing = at->second;
        if (--listing.Uses == 0)
            entries = std::move(listing.Entries);
        else
            entries = listing.Entries;
        return listing.Read;
    }

private:
    // More threads than this only wait on the same folder locks of the file system.
    static constexpr unsigned MaxThreads = 8;
    struct TListing {
        size_t Uses = 0; // the times the walk is yet to read it
        bool Read = false;
        std::vector<platform::TDirEntry> Entries;
    };
    std::unordered_map<std::string, TListing> FListings;
};

// The Add Unit walk over the unit finder's folders, each unit name kept once.
class TScopeHooks final : public TSearchHooks {
public:
    TScopeHooks(const TSearchSnapshot& ide, const std::string& rootDir,
                const std::vector<std::string>& compilerFolders, TIndexScope& scope)
        : FIde(ide), FRootDir(rootDir), FCompilerFolders(compilerFolders), FScope(scope)
    {
    }

private:
    void GetExtensions(platform::TStringList& list) override { UnitFileExtensions(list); }
    void GetSearchDirs(platform::TStringList& list) override
    {
        ScopeSearchDirs(FIde, FRootDir, FCompilerFolders, list);
        // A folder named twice is looked in once for include files.
        std::unordered_set<std::string> seen;
        for (const std::string& dir : list)
            if (seen.insert(WithoutTrailingSeparator(dir)).second)
                FScope.Includes.UnitDirs.push_back(WithoutTrailingSeparator(dir));
    }
    bool SearchSubdirs() override { return false; }
    void AddProjectFile() override {}
    void AddResult(const std::string& fileName, const std::string& dir) override
    {
        const std::string unitName =
            fileName.substr(0, fileName.size() - platform::ExtractFileExt(fileName).size());
        const auto [at, added] =
            FPlaceOf.try_emplace(platform::UpperCase(unitName), FScope.Units.size());
        if (added) {
            FScope.Units.push_back({dir + fileName, unitName});
            return;
        }
        // A compiled unit found first is read from a source of its name found later.
        identifiers::TUnitFile& unit = FScope.Units[at->second];
        if (IsSourceFile(fileName) && !IsSourceFile(unit.Path))
            unit.Path = dir + fileName;
    }

    const TSearchSnapshot& FIde;
    const std::string& FRootDir;
    const std::vector<std::string>& FCompilerFolders;
    TIndexScope& FScope;
    std::unordered_map<std::string, size_t> FPlaceOf; // the upper-case unit name's place
};

} // namespace

TIndexScope IndexScopeOf(const TSearchSnapshot& ide, const std::string& rootDir,
                         std::function<bool()> terminated,
                         const std::vector<std::string>& compilerFolders)
{
    ide.Check();
    TIndexScope scope;
    scope.Includes.IncludePath = SplitPath(ide.IncludePath);
    TScopeHooks hooks(ide, rootDir, compilerFolders, scope);
    platform::TStringList dirs;
    ScopeSearchDirs(ide, rootDir, compilerFolders, dirs);
    TFoldersReadAhead readAhead(dirs);
    TSearchWalk walk(std::move(terminated));
    walk.SetDirectoryReader([&readAhead](const std::string& dir, auto& entries) {
        return readAhead.Read(dir, entries);
    });
    walk.Run(hooks, ide);
    return scope;
}

std::vector<std::string> CompilerFoldersOf(const TSearchSnapshot& ide, std::string& note)
{
    note.clear();
    ide.Check();
    if (!Blank(ide.LibraryPath) || !Blank(ide.BrowsingPath))
        return {};
    const std::string fpc = identifiers::FindFpc();
    if (fpc.empty()) {
        note = "the Free Pascal compiler (fpc) is not on the PATH: the folders where it finds "
               "units are not searched; name them in the library path";
        return {};
    }
    return identifiers::FpcUnitFolders(fpc, {});
}

} // namespace lokset

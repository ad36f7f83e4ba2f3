#include "uIndexScope.h"

#include "index/uCompilerFolders.h"
#include "platform/uFilePaths.h"
#include "platform/uStringList.h"
#include "platform/uSysUtils.h"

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
        UnitSearchDirs(FIde, true, FRootDir, list);
        for (const std::string& dir : FCompilerFolders)
            list.Add(platform::IncludeTrailingPathDelimiter(dir));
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
    TSearchWalk(std::move(terminated)).Run(hooks, ide);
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

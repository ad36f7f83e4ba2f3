#include "index/uCompiledUnitSources.h"

#include "index/uFileStamp.h"

#include <sys/stat.h>

#include <unordered_map>
#include <unordered_set>

namespace identifiers {

namespace {

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string InFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Looks for the sources of one unit, and keeps each folder it looks in with the folder's stamp
// taken before the look: a source that appears later (or nearer) changes that stamp, and so
// brings the unit back to be placed again though the compiled unit did not change.
class TSourceLookup {
public:
    TSourceLookup(const std::string& unitPath, const TIncludeSearch& search,
                  TUnitDeclarations& unit)
        : FSearch(search), FUnit(unit)
    {
        const size_t slash = unitPath.rfind('/');
        FUnitDir = slash == std::string::npos ? std::string() : unitPath.substr(0, slash);
        for (const auto& looked : unit.LookedIn)
            FLookedIn.insert(looked.first);
    }

    std::string SourceOf(const std::string& name)
    {
        if (name.starts_with('/')) {
            const size_t slash = name.rfind('/');
            return Found(slash == 0 ? std::string("/") : name.substr(0, slash), name);
        }
        if (std::string beside = Found(FUnitDir, InFolder(FUnitDir, name)); !beside.empty())
            return beside;
        for (const auto* folders : {&FSearch.IncludePath, &FSearch.UnitDirs})
            for (const std::string& folder : *folders)
                if (std::string there = Found(folder, InFolder(folder, name)); !there.empty())
                    return there;
        return {};
    }

private:
    // `path` when it is a file; `folder`, where it would be, is kept as looked in.
    std::string Found(const std::string& folder, const std::string& path)
    {
        if (!folder.empty() && FLookedIn.insert(folder).second)
            FUnit.LookedIn.emplace_back(folder, KeptFolderStampOf(folder));
        return IsRegularFile(path) ? path : std::string();
    }

    const TIncludeSearch& FSearch;
    TUnitDeclarations& FUnit;
    std::string FUnitDir;
    std::unordered_set<std::string> FLookedIn; // the folders in FUnit.LookedIn
};

} // namespace

void PlaceInSources(TUnitDeclarations& unit, const std::string& unitPath,
                    const TIncludeSearch& search)
{
    TSourceLookup lookup(unitPath, search, unit);
    // A unit's declarations come from a handful of files: each is looked for once.
    std::unordered_map<std::string, std::string> sources;
    for (TDeclaration& d : unit.Declarations) {
        auto known = sources.find(d.File);
        if (known == sources.end())
            known =
                sources.emplace(d.File, d.File.empty() ? std::string() : lookup.SourceOf(d.File))
                    .first;
        d.File = known->second;
        if (d.File.empty()) {
            d.Line = 0;
            d.Column = 0;
        }
    }
}

} // namespace identifiers

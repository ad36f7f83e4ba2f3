#include "index/uCompiledUnitSources.h"

#include <sys/stat.h>

#include <unordered_map>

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

std::string SourceOf(const std::string& name, const std::string& unitDir,
                     const TIncludeSearch& search)
{
    if (name.starts_with('/'))
        return IsRegularFile(name) ? name : std::string();
    if (const std::string beside = InFolder(unitDir, name); IsRegularFile(beside))
        return beside;
    for (const auto* folders : {&search.IncludePath, &search.UnitDirs})
        for (const std::string& folder : *folders)
            if (const std::string there = InFolder(folder, name); IsRegularFile(there))
                return there;
    return {};
}

} // namespace

void PlaceInSources(TUnitDeclarations& unit, const std::string& unitPath,
                    const TIncludeSearch& search)
{
    const size_t slash = unitPath.rfind('/');
    const std::string unitDir =
        slash == std::string::npos ? std::string() : unitPath.substr(0, slash);
    // A unit's declarations come from a handful of files: each is looked for once.
    std::unordered_map<std::string, std::string> sources;
    for (TDeclaration& d : unit.Declarations) {
        auto known = sources.find(d.File);
        if (known == sources.end())
            known = sources
                        .emplace(d.File,
                                 d.File.empty() ? std::string() : SourceOf(d.File, unitDir, search))
                        .first;
        d.File = known->second;
        if (d.File.empty()) {
            d.Line = 0;
            d.Column = 0;
        }
    }
}

} // namespace identifiers

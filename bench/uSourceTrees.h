// The unit sources of the installed Free Pascal and Lazarus trees as the index's benchmarks and
// its whole-trees test take them: every `.pas`/`.pp` in path order, their folders as the unit
// search folders.
#pragma once

#include "index/uDeclaration.h"
#include "index/uIdentifierIndex.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace benchutil {

struct TSourceTrees {
    std::vector<std::string> Roots; ///< those of the roots asked for that are folders
    std::vector<identifiers::TUnitFile> Units;
    identifiers::TIncludeSearch Includes;
};

inline bool IsUnitSource(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == ".pas" || ext == ".pp";
}

/// The units under the roots (an empty root or one that is no folder is left out).
inline TSourceTrees FindSourceTrees(std::initializer_list<const char*> roots)
{
    namespace fs = std::filesystem;
    TSourceTrees t;
    std::set<std::string> folders;
    for (const char* root : roots) {
        std::error_code ec;
        if (root[0] == '\0' || !fs::is_directory(root, ec))
            continue;
        t.Roots.emplace_back(root);
        for (const auto& e : fs::recursive_directory_iterator(
                 root, fs::directory_options::skip_permission_denied, ec)) {
            if (!e.is_regular_file() || !IsUnitSource(e.path()))
                continue;
            t.Units.push_back({e.path().string(), e.path().stem().string()});
            folders.insert(e.path().parent_path().string());
        }
    }
    std::sort(t.Units.begin(), t.Units.end(),
              [](const auto& a, const auto& b) { return a.Path < b.Path; });
    t.Includes.UnitDirs.assign(folders.begin(), folders.end());
    return t;
}

} // namespace benchutil

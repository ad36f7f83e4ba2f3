#include "index/uIncludeFinder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace identifiers {

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

std::string Cased(std::string text, bool upper)
{
    for (char& c : text)
        if (upper ? c >= 'a' && c <= 'z' : c >= 'A' && c <= 'Z')
            c = static_cast<char>(c ^ 0x20);
    return text;
}

// The name in `dir` as written, else in lower case, else in upper case (on a file system that
// tells cases apart, the compiler's own order).
std::string InFolder(const std::string& dir, const std::string& name)
{
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + '/';
    for (int variant = 0; variant < 3; ++variant) {
        const std::string n = variant == 0 ? name : Cased(name, variant == 2);
        if (variant > 0 && n == name)
            continue;
        if (std::string path = prefix + n; IsRegularFile(path))
            return path;
    }
    return {};
}

std::string Extension(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

} // namespace

size_t CommonComponents(const std::string& a, const std::string& b)
{
    const fs::path pa = fs::path(a).lexically_normal(), pb = fs::path(b).lexically_normal();
    size_t n = 0;
    for (auto i = pa.begin(), j = pb.begin(); i != pa.end() && j != pb.end() && *i == *j; ++i, ++j)
        if (!i->empty())
            ++n;
    return n;
}

TIncludeFinder::TIncludeFinder(const TIncludeSearch& search, const std::string& unitDir)
    : FFolders(search.IncludePath)
{
    // "Nearest" is the most leading components in common with the unit's folder; folders as
    // near as each other keep the order they were given in.
    std::vector<std::pair<size_t, const std::string*>> units;
    units.reserve(search.UnitDirs.size());
    for (const std::string& dir : search.UnitDirs)
        units.emplace_back(CommonComponents(dir, unitDir), &dir);
    std::stable_sort(units.begin(), units.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
    for (const auto& unit : units)
        FFolders.push_back(*unit.second);
}

std::string TIncludeFinder::Find(const std::string& name, const std::string& includingFile) const
{
    std::string written = name;
    std::replace(written.begin(), written.end(), '\\', '/');
    const size_t slash = written.rfind('/');
    const std::string path =
        slash == std::string::npos ? std::string() : written.substr(0, slash + 1);
    std::string fileName = written.substr(path.size());
    if (fileName.empty())
        return {};
    // `{$I *.inc}` names the including file's own name with that extension.
    if (fileName[0] == '*') {
        const fs::path including = fs::path(includingFile).filename();
        fileName = including.stem().string() + Extension(fileName);
    }
    std::vector<std::string> names{fileName};
    const std::string extension = Extension(fileName);
    if (extension.empty())
        for (const char* e : {".inc", ".pp", ".pas"})
            names.push_back(fileName + e);
    else if (extension == "." && fileName.size() >= 2)
        names.push_back(fileName.substr(0, fileName.size() - 1));

    const std::string beside = fs::path(includingFile).parent_path().string();
    for (const std::string& n : names) {
        if (!path.empty() && path[0] == '/') {
            if (std::string found = InFolder(path, n); !found.empty())
                return found;
            continue;
        }
        if (std::string found = InFolder(beside, path + n); !found.empty())
            return found;
        for (const std::string& dir : FFolders)
            if (std::string found = InFolder(dir, path + n); !found.empty())
                return found;
    }
    return {};
}

} // namespace identifiers

// The finder's result list against a sorted map, and the file-name routines the search composes
// its folders with. Input: lines; each line is a name to add, and the first line's first three
// bytes are also the filter text.
#include "platform/uFilePaths.h"
#include "platform/uStringList.h"
#include "search/uFoundFiles.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace {

// Orders the reference map by the same comparison the list is checked for, so names that differ
// only in case are one key and both sides can be walked in step.
struct TCaseless {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return platform::CompareText(a, b) < 0;
    }
};

// Unlike assert, this also stops the run in builds that define NDEBUG.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckExpanded(const std::string& piece)
{
    const std::string full = platform::ExpandFileName(piece);
    Check(!full.empty() && full[0] == '/');
    Check(full.find("/./") == std::string::npos && full.find("/../") == std::string::npos);
    Check(full.find("//") == std::string::npos);
    // Appending a file name to the folder and splitting it again must give back exactly the two
    // parts.
    const std::string dir = platform::IncludeTrailingPathDelimiter(full);
    Check(dir.back() == '/');
    Check(platform::ExtractFilePath(dir + "x.pas") == dir);
    Check(platform::ExtractFileName(dir + "x.pas") == "x.pas");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    lokset::TNameList list;
    std::map<std::string, std::string, TCaseless> reference;
    size_t start = 0, line = 0;
    std::string filter;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string name(input.substr(start, end - start));
        if (line == 0)
            filter = platform::UpperCase(name.substr(0, 3));
        const std::string path = "/d" + std::to_string(line) + "/" + name;
        list.Add(name, path);
        reference.emplace(name, path);
        // Now and then a read merges the names added since into the sorted ones.
        if (line % 7 == 3)
            Check(list.Count() == int(reference.size()));
        if (name.size() < 256)
            CheckExpanded(name);
        start = end + 1;
        ++line;
    }
    Check(list.Count() == int(reference.size()));
    std::string expected, found;
    int index = 0;
    for (const auto& [name, path] : reference) {
        Check(list.Name(index) == name && list.Path(index) == path);
        Check(list.IndexOf(name) == index);
        if (!filter.empty() && filter.find('\0') == std::string::npos &&
            platform::UpperCase(name).find(filter) != std::string::npos)
            expected += name + '\n';
        ++index;
    }
    list.ForEachContaining(filter,
                           [&](std::string_view name) { found += std::string(name) + '\n'; });
    Check(found == expected);
    return 0;
}

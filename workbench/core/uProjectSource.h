#pragma once
// What the workbench reads from Pascal sources itself: the heading (`unit Unit1;`,
// `program Demo;`, ...) and a project's `uses` (or a package's `contains`) entries with their
// `in 'file'` parts, as byte ranges so that a save-as can rewrite them in place.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workbench {

struct TUsesEntry {
    std::string Name; ///< as written, dots included
    int32_t NameStart = 0, NameEnd = 0;
    bool HasFile = false;               ///< an `in 'file'` part follows
    std::string File;                   ///< the literal's text, '' read as '
    int32_t FileStart = 0, FileEnd = 0; ///< the literal's contents, quotes excluded
};

struct TPascalSource {
    std::string
        HeadingKeyword; ///< "unit", "program", "library", "package" in lower case; "" for none
    int32_t HeadingNameStart = -1, HeadingNameEnd = -1;
    std::vector<TUsesEntry> Entries; ///< of the first `uses` / `contains` clause after the heading
};

TPascalSource ScanPascalSource(std::string_view text);

/// An identifier, or identifiers joined by dots ("Demo.Money"), none of them a reserved word.
bool IsValidUnitName(std::string_view name);

/// Quotes a text as a Pascal literal's contents (' doubled).
std::string QuotePascal(std::string_view text);

} // namespace workbench

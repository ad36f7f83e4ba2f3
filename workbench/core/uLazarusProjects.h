#pragma once
// Readers of the Lazarus project files the workbench opens: projects (.lpi) and packages (.lpk).
// Both are XML files that the Lazarus IDE writes itself, in two forms: numbered elements with a
// Count (<Units Count="2"><Unit0>..., <Files Count="2"><Item1>...) and plain repeated ones
// (<Units><Unit>..., <Files><Item>...). Names come back as written, with the byte range of each
// value so that a save-as can rewrite it in place.

#include "uXmlTags.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workbench {

struct TXmlValue {
    std::string Value;            ///< unescaped
    int32_t Start = -1, End = -1; ///< the raw attribute text; -1 when the element is missing
};

/// A `Units` entry of a project or a `Files` entry of a package.
struct TLazarusEntry {
    TXmlValue FileName;         ///< as written: relative to the project file, either separator
    TXmlValue UnitName;         ///< the Pascal name of a unit, when the file gives it
    bool PartOfProject = false; ///< a project's IsPartOfProject; every package file is one
};

struct TLazarusProjectInfo {
    bool Package = false;               ///< an .lpk
    std::string PackageName;            ///< an .lpk's Name
    std::vector<TLazarusEntry> Entries; ///< in file order
    int32_t MainUnit = 0;               ///< index into Entries of an .lpi's program; -1 for none
    std::string OtherUnitFiles;         ///< the search path for units, as written
    std::string IncludeFiles;           ///< the search path for include files, as written
    std::string UnitOutputDirectory;    ///< where compiled units go, as written
    char PathDelim = '/';               ///< the separator the file writes its paths with

    /// The files that are modules of the project, as written, in file order.
    std::vector<std::string> Modules() const;
    /// The entry of the program source of an .lpi, or none.
    const TLazarusEntry* MainEntry() const;
};

/// True for the extensions of Lazarus projects and packages (.lpi, .lpk).
bool IsLazarusProjectFile(const std::string& path);

/// Reads an .lpi or .lpk (by the extension of `path`); false with a message naming the file (and
/// the line) when the XML is not well formed or fails CheckProjectXml (uProjectFiles.h).
bool ReadLazarusProject(const std::string& path, std::string_view bytes, TLazarusProjectInfo& info,
                        std::string* error);

} // namespace workbench

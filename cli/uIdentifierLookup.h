#pragma once
// What `which` and `add-unit --for` share: the identifier index brought up to date for a
// project's scope (the Add Unit walk's units, cli-given paths over the workbench's settings),
// with its notes on stderr.

#include "index/uIdentifierIndex.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

/// The paths a command takes; what is not given comes from the workbench's settings.
struct TIndexPaths {
    std::optional<std::string> Project, LibraryPath, BrowsingPath;
};

/// The usage lines of the three options, for the commands' help texts.
#define TESSALY_INDEX_PATHS_HELP                                                                   \
  "  --project P          open the project (or project group) P first, as the\n"                   \
  "                       workbench opens it: its modules, folder, unit and include\n"             \
  "                       folders join the search\n"                                               \
  "  --library-path PATH  folders separated by ';' (default: the workbench's setting)\n"           \
  "  --browsing-path PATH folders separated by ';' (default: the workbench's setting)\n"

/// Reads one of the three options at `option` (with its value through `takeValue`); false when
/// `option` is none of them. `why` says what is wrong when the value is missing or empty.
template <class TTakeValue>
bool ReadIndexPathOption(const std::string& option, TTakeValue takeValue, TIndexPaths& paths,
                         std::string& why)
{
    std::optional<std::string>* valued = option == "--project"         ? &paths.Project
                                         : option == "--library-path"  ? &paths.LibraryPath
                                         : option == "--browsing-path" ? &paths.BrowsingPath
                                                                       : nullptr;
    if (!valued)
        return false;
    std::string value;
    if (!takeValue(value))
        why = option + " needs a value";
    else if (option == "--project" && value.empty())
        why = "--project needs a project file";
    *valued = value;
    return true;
}

/// The index of the scope of `paths`, refreshed: every file stat'ed, the changed ones read again.
/// The index's own notes, and once the note that compiled units are known by name only, go to
/// `err` after "tessaly COMMAND: ". None, with the reason on `err`, when the project cannot be
/// opened. A cache folder that cannot hold the database gives an index of this run only, with a
/// note; with neither a library nor a browsing path, the compiler's unit folders are searched
/// after the project's (a note when there is no compiler). `units`, when given, gets the scope's
/// units. `askedFor`, when given, holds every identifier the command will look up: the index
/// then loads the declarations of the units that may declare one of them only
/// (TIdentifierIndex::LoadOnlyFor).
std::unique_ptr<identifiers::TIdentifierIndex>
RefreshedIndex(const char* command, const TIndexPaths& paths, std::FILE* err,
               std::vector<identifiers::TUnitFile>* units = nullptr,
               const std::vector<std::string>* askedFor = nullptr);

} // namespace tessaly

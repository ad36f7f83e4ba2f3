#pragma once
// What `find` and `find-project` share: a finder's search run to its end on the calling thread,
// by the search engine the dialogs use, then the dialog's filter and first item; and the printing
// of the files found as lines, NUL-separated paths or one JSON document.

#include "search/uSearchEngine.h"
#include "search/uSearchResults.h"

#include "platform/uStringList.h"

#include <cstdio>
#include <string>

namespace tessaly {

/// The finder's list for a typed text: the search's names, each of which contains it, in list
/// order, and the item the dialog selects first (-1 when nothing is listed). The names and paths
/// stay in the search's list, which outlives this.
struct TFinderList {
    const lokset::TNameList* Names = nullptr;
    int Count = 0;
    int First = -1;
};

/// A search with the hooks' answers given up front, as one finder dialog would give them.
class TCommandSearch final : public lokset::TSearchHooks {
public:
    platform::TStringList Extensions; ///< as GetExtensions fills them
    platform::TStringList Dirs;       ///< as GetSearchDirs fills them
    bool Subdirs = false;
    bool KeepExtensions = true;
    bool ProjectFile = true; ///< whether the active project's own file is added last
    lokset::TSearchSnapshot Ide;

    /// Searches (once) and lists the matches of `text`. Errors of the walk pass.
    TFinderList List(const std::string& text);

private:
    void GetExtensions(platform::TStringList& list) override;
    void GetSearchDirs(platform::TStringList& list) override;
    bool SearchSubdirs() override;
    void AddProjectFile() override;
    void AddResult(const std::string& fileName, const std::string& dir) override;

    // The walk runs on the caller's thread, so the list needs no lock.
    lokset::TNameList FNames;
    // Only the files whose names contain the text are recorded: a name's repeats in other letter
    // cases contain it as well, so the list and the first of each name are the same.
    std::string FLowerText;
    bool FTextMatches = false; // false for a text no name can contain
    std::string FFoldBuffer;
};

/// How the list is printed.
struct TFinderOutput {
    bool Json = false;      ///< one JSON document
    bool Nul = false;       ///< the paths only, each ended by a NUL byte
    bool FirstOnly = false; ///< the first item alone
};

/// Reads "--json", "-0" and "--first" (when `firstAllowed`); false for any other option.
bool ReadOutputOption(const std::string& option, bool firstAllowed, TFinderOutput& output);

/// Prints the list of `command` ("find"): by default one path a line, the first item marked "* "
/// and the others indented by two blanks. Exit status 0 when something was listed, else 1.
int PrintFinderList(const char* command, const std::string& text, const TFinderList& list,
                    const TFinderOutput& output, std::FILE* out);

} // namespace tessaly

#pragma once
// The rounds of `tessaly fix-uses`: build the program, read the errors on identifiers the
// compiler does not know, add each one's declaring unit to the file and section of the error,
// build again; all on copies of the files' bytes, none written here.

#include "cli/uDryRun.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

struct TFixUsesOptions {
    std::optional<std::string> Project, LibraryPath;
    std::string FpcArgs = "-Mdelphi";
    int FpcTimeoutSeconds = 120;
    int MaxRounds = 10;
};

struct TFixUsesOutcome {
    bool Failed = false; ///< it could not run or the compiler gave no verdict (said on err)
    std::string Program; ///< the (first) program built
    bool BuiltAtFirst = false;
    bool Built = false; ///< the last build succeeded
    bool Worse = false; ///< the last build has more errors than the first
    size_t FirstErrors = 0, LastErrors = 0;
    /// The first error lines of the last build, or of the first when Worse (the files as left)
    std::vector<std::string> LastErrorLines;
    /// "FILE:L:C: added Classes for TStringList" ("tried" when Worse), then the units taken out
    /// again: "FILE:L:C: left out X for Y: the errors where Y stands did not go"
    std::vector<std::string> Added;
    std::vector<std::string> Unresolved;       ///< the identifiers the files as left do not know
    std::vector<TDryRunTree::TChange> Changes; ///< the files the rounds changed, as they left them
};

/// Runs the rounds for the program `file` (empty: the programs of the project). Opens workbench
/// cores of its own, one at a time: call it while no other core exists, on the main thread.
TFixUsesOutcome RunFixUsesRounds(const TFixUsesOptions& options, const std::string& file,
                                 std::FILE* err);

} // namespace tessaly

#pragma once
// Rename Unit for the language server: `tessaly rename-unit --dry-run --json` run as a process of
// this very program (the command line's own plan, on a private copy; nothing is written), its
// diffs applied to the files' bytes to give what each file would become.

#include <string>
#include <vector>

namespace lsp {

struct TRenamePlan {
    struct TFile {
        std::string Path;
        std::string Before, After; ///< Before: the bytes on disk; After: with the rename
    };
    std::vector<TFile> Changed;       ///< files corrected in place
    std::vector<TFile> Created;       ///< new files (Before empty): the unit under its new name...
    std::vector<std::string> Deleted; ///< the old files
    std::vector<std::string> Leftovers; ///< "FILE:LINE:COLUMN: still uses OLD", as printed
    std::string Error;                  ///< why there is no plan (the command's message)
};

/// The plan of renaming the unit `file` of `project` to `newPath`, by the program `tessaly`.
TRenamePlan PlanRename(const std::string& tessaly, const std::string& project,
                       const std::string& file, const std::string& newPath);

/// `before` with a unified diff of it applied; false when the diff does not fit it.
bool ApplyUnifiedDiff(const std::string& before, const std::string& diff, std::string& after);

/// The path of the running program.
std::string ThisProgram();

} // namespace lsp

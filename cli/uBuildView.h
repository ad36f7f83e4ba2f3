#pragma once
// The file system as an edit would leave it, for a build that judges the edit before any file is
// written. Under a temporary folder the real tree is laid out again from "/" at the same paths:
// each folder that holds a changed file is a real folder there, every other entry of it a
// symbolic link to the real one; the changed and created files are written there, deleted ones
// are left out. So a build in the view finds every file by the same relative paths as in the real
// tree (`uses X in '..\lib\X.pas'`, include files, unit folders), and never a file the edit
// deletes.

#include "cli/uDryRun.h"
#include "cli/uScratchFolder.h"

#include <string>
#include <vector>

namespace tessaly {

class TBuildView {
public:
    TBuildView() = default;
    TBuildView(const TBuildView&) = delete;
    TBuildView& operator=(const TBuildView&) = delete;

    /// Lays out the view over the folders of `changes` (absolute, clean paths); with `apply`
    /// false the changed files are links to the real ones like the rest, so that a build of the
    /// tree as it is runs in the same layout. `ownFolders` are real folders in the view too (a
    /// file made in one lands in the view, not beside the user's files). False with a message.
    bool Make(const std::vector<TDryRunTree::TChange>& changes, bool apply,
              const std::vector<std::string>& ownFolders, std::string* error);

    /// The path in the view of an absolute real path.
    std::string ToView(const std::string& realPath) const;
    /// `text` with the view's paths turned back into the real ones.
    std::string MapText(const std::string& text) const;

private:
    TScratchFolder FDir;
    std::string FRoot; ///< where "/" of the real tree lies in the view
};

} // namespace tessaly

#pragma once
// A temporary folder of this run in TMPDIR (or /tmp), named `tessaly-XXXXXX` by the system from
// the bytes of TMPDIR as they are. The run holds an flock on the folder itself for as long as it
// lives, so a run killed before it could remove its folder leaves one that nobody holds: every run
// sweeps those away (SweepDeadScratchFolders), and never a folder that a live run holds, one of
// another user or one of any other name. A stop signal removes the folders too (uStopSignals.h).

#include <string>

namespace tessaly {

class TScratchFolder {
public:
    /// Makes the folder; Path() is empty and Error() says why when it cannot be made.
    TScratchFolder();
    /// Removes the folder with everything in it.
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::string& Path() const { return FPath; }
    const std::string& Error() const { return FError; }

private:
    std::string FPath, FError;
    int FFd = -1;   ///< the folder, open and locked
    int FSlot = -1; ///< its registration for the stop signals
};

/// Removes the `tessaly-XXXXXX` folders in TMPDIR that belong to this user and that no run holds.
void SweepDeadScratchFolders();

} // namespace tessaly

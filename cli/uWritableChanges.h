#pragma once
// The look an edit takes at its files before it writes the first: every file it writes, and every
// folder it writes or deletes in, must be one this process may write, or nothing is done.

#include "uDryRun.h"

#include <string>
#include <vector>

namespace tessaly {

/// "" when this process can make every change, else why the first that it cannot make fails,
/// naming the file (as DisplayPath shows it) and the folder. A file to write (a link's target) must
/// be a regular file or absent, and not read-only; the folder it is written in, where a save puts a
/// temporary file and renames it over the file, must be writable, as must the folder of a file to
/// delete. `targets` gets the file each change writes, by index ("" for a deletion).
std::string WhyChangesCannotBeMade(const std::vector<TDryRunTree::TChange>& changes,
                                   std::vector<std::string>& targets);

} // namespace tessaly

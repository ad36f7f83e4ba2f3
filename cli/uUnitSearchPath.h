#pragma once
// Where a project's program finds a unit that it names without a path: in the project's folder and
// the folders of its unit search path. A rename that moves a unit elsewhere must give the program
// the new folder, or the program no longer builds.

#include "ota/uOpenTools.h"

#include <string>
#include <vector>

namespace tessaly {

struct TOffPathProject {
    ota::IOTAProject* Project;
    bool UsesUnit; ///< it lists the unit, or its program names it
};

/// The projects among `projects` that find the unit `unit` at `oldPath` by its name, on their
/// unit search path, and would not find it at `newPath`; not those whose program gives the unit's
/// file (`uses U in 'file'`, which the rename corrects). Looked at before the rename.
std::vector<TOffPathProject>
ProjectsOffPath(const std::vector<ota::TComPtr<ota::IOTAProject>>& projects,
                const std::string& oldPath, const std::string& newPath, const std::string& unit);

/// Of `offPath`, the projects that use the unit, whose programs would no longer build: those
/// that list it or whose program names it, and those with a module among `correctedFiles`, the
/// files in which the rename corrected a reference to it.
std::vector<ota::IOTAProject*> ProjectsLosingUnit(const std::vector<TOffPathProject>& offPath,
                                                  const std::vector<std::string>& correctedFiles);

} // namespace tessaly

#pragma once
// Where a project's program finds a unit that it names without a path: in the project's folder and
// the folders of its unit search path. A rename that moves a unit elsewhere must give the program
// the new folder, or the program no longer builds.

#include "ota/uOpenTools.h"

#include <string>
#include <vector>

namespace tessaly {

/// The projects among `projects` whose program finds the unit `unit` at `oldPath` by its name, on
/// the project's unit search path, and would not find it at `newPath`: those that list the unit or
/// whose program names it, except where the program gives its file (`uses U in 'file'`, which the
/// rename corrects).
std::vector<ota::IOTAProject*>
ProjectsLosingUnit(const std::vector<ota::TComPtr<ota::IOTAProject>>& projects,
                   const std::string& oldPath, const std::string& newPath, const std::string& unit);

} // namespace tessaly

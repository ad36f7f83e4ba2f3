#pragma once
// Where the declarations of a compiled unit are written. The dumper gives each declaration the
// source file name as the compiler stored it (mostly a bare `classesh.inc`), which names no file
// anyone can open. The name is looked for beside the unit and on the include and unit search
// folders; a declaration whose source is nowhere keeps no file and no line, so that it points at
// the compiled unit itself.

#include "index/uDeclaration.h"

#include <string>

namespace identifiers {

/// Replaces each declaration's File by the existing file it names, or by nothing (Line and
/// Column 0) when there is none; `unitPath` is the compiled unit's own file. The folders looked
/// in join the unit's LookedIn, so that a source appearing there brings the unit back.
void PlaceInSources(TUnitDeclarations& unit, const std::string& unitPath,
                    const TIncludeSearch& search);

} // namespace identifiers

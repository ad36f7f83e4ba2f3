#pragma once
// The IDE's kinds of source file, by extension (compared without regard to letter case). Free
// Pascal's kinds stand beside the original ones: ".pp" units beside ".pas", ".lpr" programs beside
// ".dpr".

#include <string>

namespace lokset {

/// A unit's source: ".pas" or ".pp".
bool IsUnitSource(const std::string& fileName);
/// A program's source: ".dpr" or ".lpr".
bool IsProgramSource(const std::string& fileName);

} // namespace lokset

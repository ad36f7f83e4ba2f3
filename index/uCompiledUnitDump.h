#pragma once
// What the compiled-unit dumper (`ppudump`) prints, read into a unit's declarations: its JSON
// dump (`-Fj`) for the interface's symbols and, since that dump does not say which enumeration
// types are scoped, its text dump of the interface symbols (`-VS`) for the enumeration values
// that stand in the unit's own scope.

#include "index/uDeclaration.h"
#include "index/uDumperRun.h"

#include <optional>
#include <string>
#include <vector>

namespace identifiers {

/// The unit of a `-Fj` dump: its name and interface symbols, routines once per name, a generic
/// under its plain name, the compiler's own symbols (`$vmtdef$...`, operators) left out, every
/// enumeration's values included. Line and column are where the compiler saw the name, File the
/// name (not the path) of the source file it was in. Nothing when the text is not a dump; a
/// symbol that cannot be read is skipped. Reads a whole dump of any size without copying it.
std::optional<TUnitDeclarations> DeclarationsFromDump(const std::string& json);

/// The names of the enumeration values that a `-VS` text dump lists in the interface's own
/// symbol table (those of scoped enumerations live only in their type's).
std::vector<std::string> UnscopedEnumValues(const std::string& textDump);

/// Drops the enumeration values that are not among `unscoped` (compared ignoring letter case).
void KeepUnscopedEnumValues(TUnitDeclarations& unit, const std::vector<std::string>& unscoped);

/// ReadCompiledUnit with the dumper at `dumper` (empty: none) and the given limits.
TUnitDeclarations ReadCompiledUnitWith(const std::string& dumper, const std::string& path,
                                       const TDumperLimits& limits);

} // namespace identifiers

#pragma once
// The source reader of the identifier index: the identifiers that the interface part of a unit
// source (`.pas`, `.pp`) declares, read with the lexer in one pass, following the include files
// that the interface part names as the compiler finds them.

#include "index/uDeclaration.h"
#include "index/uIndexStore.h"

#include <memory>

#include <string>

namespace identifiers {

/// Reads the unit source at `path` and the include files its interface part names. Never throws
/// for a bad text: what can be read is returned; a file that cannot be opened gives NamesOnly.
TUnitDeclarations ReadSourceUnit(const std::string& path, const TIncludeSearch& includes);

class TIncludeLookups;

/// ReadSourceUnit with the include lookups of a refresh, shared with the other units it reads:
/// the folders its lookups looked in come packed in `lookedIn` (null for none), not in the
/// result's LookedIn.
TUnitDeclarations ReadSourceUnit(const std::string& path, TIncludeLookups& lookups,
                                 std::shared_ptr<const TPackedFolders>& lookedIn);

} // namespace identifiers

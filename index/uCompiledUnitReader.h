#pragma once
// The compiled-unit reader of the identifier index: the interface of a Free Pascal `.ppu` as the
// compiler's own dumper (`ppudump -Fj`) lists it.

#include "index/uDeclaration.h"

#include <string>

namespace identifiers {

/// Whether the dumper can be run (looked for once per process).
bool CompiledUnitReaderAvailable();

/// The interface of the compiled unit at `path`; NamesOnly (the unit's name only) when the
/// dumper is missing or cannot read it. Safe to call from several threads at once.
TUnitDeclarations ReadCompiledUnit(const std::string& path);

} // namespace identifiers

#pragma once
// The identifier the user points at in an editor: the word around the cursor, for commands that
// start from it (Find Declaring Unit types it for the user). Main thread.

#include "ota/uOpenTools.h"

#include <cstdint>
#include <string>

namespace lokset {

/// The identifier that `offset` stands in or directly after ("Str|ingList" and "TStringList|"
/// both give "TStringList"); "" between two non-identifier characters or on a number ("12",
/// "$FF", "#13").
std::string IdentifierAt(const std::string& text, int32_t offset);

/// IdentifierAt the cursor of the editor's top view; "" when the editor has no view.
std::string IdentifierAtCursor(ota::IOTASourceEditor* editor);

} // namespace lokset

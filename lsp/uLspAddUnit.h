#pragma once
// Add Unit on an editor's text: the add-in's Add Unit helper run on a headless workbench core
// whose buffer holds the text, so that the result is the very bytes `tessaly add-unit` would
// write for that file (its own line ends kept, the new ones in the file's style). One core at a
// time: call on the server's worker thread only.

#include "editing/uUsesSection.h"

#include <cstdint>
#include <string>

namespace lsp {

struct TAddUnitResult {
    enum class TOutcome {
        Added,            ///< Bytes hold the text with the unit added
        Moved,            ///< Bytes hold the text with the unit moved to the interface part
        AlreadyUsed,      ///< the clause, or the interface part, uses it already
        InImplementation, ///< the implementation part uses it and `move` was not asked
        Failed,           ///< the clause cannot take it (Message says why)
    };
    TOutcome Outcome = TOutcome::Failed;
    std::string Bytes;
    std::string Message;
};

/// Adds `unit` to the clause of `section` in `text`, the editor's text of the file `path`, as
/// Add Unit does; `move` answers the question whether to move a unit the implementation part
/// uses. Nothing is written.
TAddUnitResult AddUnitToText(const std::string& path, const std::string& text,
                             const std::string& unit, lokset::TUsesSection section, bool move);

/// Add Unit as the IDE runs it for a cursor at `offset` of `text`: to the clause the add-in
/// chooses for that place (a program's own; in a unit the interface's before the implementation
/// keyword, else the implementation's), which `section` receives; a unit the implementation part
/// uses, wanted by the interface, is moved (Outcome Moved).
TAddUnitResult AddUnitAtCursor(const std::string& path, const std::string& text,
                               const std::string& unit, int32_t offset,
                               lokset::TUsesSection& section);

} // namespace lsp

#pragma once
// The add-in's Add Unit run on a text that is not written anywhere yet: the text goes into a
// private copy under the file's own name (its kind decides the clauses), the helper adds the unit
// as `tessaly add-unit` does, and the copy's bytes come back. For an edit that is planned on
// many files over several rounds and written, if at all, at the end.

#include <cstdint>
#include <string>

namespace tessaly {

struct TUnitAdded {
    bool Added = false;
    bool Moved = false;  ///< it was used in the implementation part and moved up
    std::string Section; ///< "interface", "implementation" or "program"
    std::string Text;    ///< the file's bytes with the unit in them
    std::string WhyNot;  ///< when not Added: already used, errors in the clause...
};

/// Adds `unit` to the clause that Add Unit chooses for the cursor on `line` of `text`, the
/// bytes of the file `path` (a program, in any file: its program clause). A unit that the
/// implementation part uses is moved to the interface part when the line is in the interface.
/// Opens an editing host of its own: call it while no other core exists, on the main thread.
TUnitAdded AddUnitToText(const std::string& path, const std::string& text, const std::string& unit,
                         int32_t line);

} // namespace tessaly

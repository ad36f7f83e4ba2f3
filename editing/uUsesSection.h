#pragma once
// The `uses` clause a unit name is added to; the adder dialog holds one as its target.

#include <cstdint>

namespace lokset {

enum TUsesSection : uint8_t {
    usInterface,      ///< the clause of a unit's interface part
    usImplementation, ///< the clause of a unit's implementation part
    usProgram,        ///< the clause of a program or library file
};

/// The section as reports and requests name it: "interface", "implementation" or "program".
inline const char* UsesSectionName(TUsesSection section)
{
    switch (section) {
    case usInterface: return "interface";
    case usImplementation: return "implementation";
    case usProgram: break;
    }
    return "program";
}

} // namespace lokset

#pragma once
// One unit's declarations as the index stores them: a single block of bytes, so that a unit is
// one row of the database (written and read whole, cheaply) and lookups can scan it in memory
// without unpacking it. Layout, little-endian:
//   u32 count, then count records of 20 bytes
//     { u32 nameOffset, u16 nameLength, u8 kind, u8 flags (1: conditional),
//       i32 line, i32 column, i32 include (-1: the unit's own file, else the include's place) },
//   then the names, back to back, as written.

#include "index/uDeclaration.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace identifiers {

/// Packs the declarations; `includes[i]` is the include place of declarations[i] (-1 for the
/// unit's own file).
std::string PackDeclarations(const std::vector<TDeclaration>& declarations,
                             const std::vector<int32_t>& includes);

/// A view over packed declarations; the bytes must outlive it.
class TPackedDeclarations {
public:
    TPackedDeclarations() = default;
    /// False when `bytes` is not a well-formed block (every record and name inside it, every
    /// kind known): such a block is never looked into.
    static bool Valid(std::string_view bytes, size_t includeCount);
    /// `bytes` must be Valid.
    explicit TPackedDeclarations(std::string_view bytes);

    size_t Count() const { return FCount; }
    std::string_view Name(size_t i) const;
    /// The declaration whole; File left empty, its include's place in `include`.
    TDeclaration Declaration(size_t i, int32_t& include) const;

private:
    std::string_view FBytes;
    size_t FCount = 0;
};

} // namespace identifiers

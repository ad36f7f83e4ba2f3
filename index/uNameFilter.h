#pragma once
// A unit's declared names in a few bytes: a Bloom filter kept beside its declarations, so that
// a process that asks for known names (`tessaly which TStringList`) loads the declarations of
// the few units whose filter may hold one, not those of every unit of the scope. It never says
// no for a name the unit declares; it says "may" for about one in a hundred it does not.
// Layout, little-endian: u32 count of names, then BitsPerName bits per name rounded up to whole
// 64-bit words.

#include "index/uDeclaration.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace identifiers {

/// The hash the filter keeps of `name`, ASCII letter case ignored (as the index compares names).
uint64_t NameHash(std::string_view name);

/// The filter of the declarations' names.
std::string NameFilterOf(const std::vector<TDeclaration>& declarations);

/// A view over a filter; the bytes must outlive it.
class TNameFilter {
public:
    /// False when `bytes` is not a filter NameFilterOf could have made (its size does not fit
    /// its count): such a filter is never trusted.
    static bool Valid(std::string_view bytes);
    /// `bytes` must be Valid.
    explicit TNameFilter(std::string_view bytes);

    /// False only when no name of the unit has the hash `nameHash` (NameHash's).
    bool MayHold(uint64_t nameHash) const;

private:
    std::string_view FBits;
};

} // namespace identifiers

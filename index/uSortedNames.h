#pragma once
// Every declaration of a scope table in the order of its name (letter case ignored), then the
// scope's order, then each unit's written order: the identifiers that begin with a text are one
// binary search away, and their declarations one run of the table. It holds places in the scope
// table, not copies: it answers only for the state of the table it was built from, and its owner
// keeps it with that state. Not synchronised.

#include "index/uIdentifierIndex.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace identifiers {

class TScopeTable;

class TSortedNames {
public:
    TSortedNames() = default;
    /// Sorts the declarations of `scope`, which must not change meanwhile.
    explicit TSortedNames(const TScopeTable& scope);

    /// As many as `maxIdentifiers` of the distinct names that begin with `upperPrefix`
    /// (UpperName's spelling), the least first, each as the best unit writes it and with its
    /// declarations in the scope's order; `scope` must be the table it was built from, unchanged.
    std::vector<TIdentifierDeclarations>
    Find(const TScopeTable& scope, std::string_view upperPrefix, size_t maxIdentifiers) const;

private:
    struct TPlace {
        uint32_t Unit;        ///< the unit's position in the scope
        uint32_t Declaration; ///< the declaration's position in its block
    };
    std::vector<TPlace> FPlaces;
};

} // namespace identifiers

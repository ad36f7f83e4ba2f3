#pragma once
// The units a lookup answers for, in memory: each with its packed declarations, in the scope's
// order. Lookups scan the units' keys (half a million identifiers of the Free Pascal and Lazarus
// trees in well under a millisecond), so that a unit can be replaced whole in one step while a
// refresh reads the others. Not synchronised: its owner guards it.

#include "index/uFileStamp.h"
#include "index/uIdentifierIndex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace identifiers {

/// `name` with its ASCII letters upper-cased, as the index compares names (Pascal's identifiers
/// are ASCII; other bytes are kept as they are).
std::string UpperName(std::string_view name);

/// A unit's packed declarations (uPackedDeclarations.h, checked) with a key per declaration
/// that settles most comparisons without looking at the name: its first eight letters
/// upper-cased, big-endian, zero-padded (so keys order as the names do).
struct TUnitBlock {
    explicit TUnitBlock(std::string packed);
    std::string Packed;
    std::vector<uint64_t> Keys;
};

/// What the table knows of one unit of the scope.
struct TScopeUnit {
    std::string Path;        ///< as the scope gives it
    std::string SearchName;  ///< the name the scope lists it under
    std::string HeadingName; ///< as its heading spells it; empty when unknown
    /// Its declarations; null when none are known. Shared with the next refresh's table when
    /// the file has not changed.
    std::shared_ptr<const TUnitBlock> Block;
    std::vector<std::string> Includes; ///< the include files the declarations refer to
    int64_t FileId = 0;                ///< its row in the database; 0 when it has none
    TFileStamp Stamp;                  ///< the stamp its row was read at
    /// A print of how its row was read (the include search, the folders looked in, the include
    /// files' stamps), to tell a row that another process read again; 0 when not known.
    int64_t RowPrint = 0;

    const std::string& UnitName() const { return HeadingName.empty() ? SearchName : HeadingName; }
};

class TScopeTable {
public:
    TScopeTable() = default;
    explicit TScopeTable(std::vector<TScopeUnit> units) : FUnits(std::move(units)) {}

    size_t Size() const { return FUnits.size(); }
    TScopeUnit& operator[](size_t position) { return FUnits[position]; }
    const TScopeUnit& operator[](size_t position) const { return FUnits[position]; }

    /// The declarations named `upperName` (UpperName's spelling), in the scope's order and each
    /// unit's written order; only those of the unit called `upperUnit` when it is not empty.
    std::vector<TFoundDeclaration> Find(std::string_view upperName,
                                        std::string_view upperUnit = {}) const;

    /// The declaration at `declaration` in `unit`'s block (which must have one), its file filled
    /// in.
    static TFoundDeclaration Found(const TScopeUnit& unit, size_t declaration);

    /// The distinct names beginning with `upperPrefix`, ordered as their upper-cased spellings,
    /// at most `limit`; each as the best unit writes it.
    std::vector<std::string> NamesWithPrefix(std::string_view upperPrefix, size_t limit) const;

private:
    std::vector<TScopeUnit> FUnits;
};

} // namespace identifiers

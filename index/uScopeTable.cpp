/*
 * Answers name lookups by scanning the units in scope order, each through its array of eight-byte
 * keys. A key that fits leads to the name in the packed block, which decides, and only then is a
 * result built. Keys[i] belongs to declaration i of the same block, and both lookups depend on
 * that pairing.
 */
#include "index/uScopeTable.h"

#include "index/uNameOrder.h"
#include "index/uPackedDeclarations.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace identifiers {

namespace {

TPackedDeclarations Declarations(const TScopeUnit& unit)
{
    // A unit without a block gives an empty view, whose Count is 0; otherwise the view borrows the
    // block's bytes.
    return unit.Block ? TPackedDeclarations(unit.Block->Packed) : TPackedDeclarations();
}

} // namespace

TFoundDeclaration TScopeTable::Found(const TScopeUnit& unit, size_t declaration)
{
    int32_t include = -1;
    TFoundDeclaration found{unit.UnitName(), unit.Path,
                            Declarations(unit).Declaration(declaration, include)};
    // The stored include is a position in this unit's Includes, so that list must be the one the
    // block was packed against; a negative one means the unit's own file.
    found.Declaration.File = include < 0 ? unit.Path : unit.Includes[size_t(include)];
    return found;
}

std::string UpperName(std::string_view name)
{
    std::string upper(name);
    for (char& c : upper)
        c = UpperLetter(c);
    return upper;
}

TUnitBlock::TUnitBlock(std::string packed) : Packed(std::move(packed))
{
    // Reads the member, since the parameter has been moved from.
    const TPackedDeclarations decls(Packed);
    Keys.reserve(decls.Count());
    for (size_t i = 0; i < decls.Count(); ++i)
        Keys.push_back(KeyOf(decls.Name(i)));
}

std::vector<TFoundDeclaration> TScopeTable::Find(std::string_view upperName,
                                                 std::string_view upperUnit) const
{
    std::vector<TFoundDeclaration> found;
    if (upperName.empty())
        return found;
    const uint64_t key = KeyOf(upperName);
    for (const TScopeUnit& unit : FUnits) {
        if (!unit.Block)
            continue;
        const std::vector<uint64_t>& keys = unit.Block->Keys;
        for (auto at = std::find(keys.begin(), keys.end(), key); at != keys.end();
             at = std::find(at + 1, keys.end(), key)) {
            const TPackedDeclarations decls = Declarations(unit);
            const size_t i = size_t(at - keys.begin());
            const std::string_view name = decls.Name(i);
            // Equal keys prove only the first eight letters: TStringList and TStringLiteral share
            // TSTRINGL. Equal length plus the prefix test makes a full comparison; it folds the
            // stored name only, so upperName must come upper-cased.
            if (name.size() != upperName.size() || !StartsWithUpper(name, upperName))
                continue;
            // Tested only after a name matches, as UpperName builds a string. The answer is the
            // same for the whole unit, hence break and not continue.
            if (!upperUnit.empty() && UpperName(unit.UnitName()) != upperUnit &&
                UpperName(unit.SearchName) != upperUnit)
                break;
            found.push_back(Found(unit, i));
        }
    }
    return found;
}

std::vector<std::string> TScopeTable::NamesWithPrefix(std::string_view upperPrefix,
                                                      size_t limit) const
{
    const size_t keyed = std::min<size_t>(upperPrefix.size(), 8);
    // Keeps the key bytes the prefix covers: for TS the mask is 0xFFFF000000000000 and the wanted
    // key 0x5453000000000000. An empty prefix is handled apart because shifting 64 bits by 64 is
    // undefined.
    const uint64_t mask = keyed == 0 ? 0 : ~uint64_t(0) << (64 - 8 * keyed);
    const uint64_t wanted = KeyOf(upperPrefix) & mask;
    // The `limit` least names seen so far. Units come in scope order, so the spelling kept for
    // a name is the best unit's: a later equal one is not inserted, and a name once pushed out
    // never comes back (only lesser names push out).
    std::set<TKeyedName> least;
    for (const TScopeUnit& unit : FUnits) {
        if (!unit.Block)
            continue;
        const std::vector<uint64_t>& keys = unit.Block->Keys;
        const TPackedDeclarations decls = Declarations(unit);
        for (size_t i = 0; i < keys.size(); ++i) {
            if ((keys[i] & mask) != wanted)
                continue;
            const TKeyedName name{keys[i], decls.Name(i)};
            if (upperPrefix.size() > keyed && !StartsWithUpper(name.Name, upperPrefix))
                continue;
            if (least.size() == limit) {
                if (!(name < *least.rbegin()))
                    continue;
                // Only a name that was really added pushes out the greatest; a duplicate must
                // leave the set as it is.
                if (least.insert(name).second)
                    least.erase(std::prev(least.end()));
            } else {
                least.insert(name);
            }
        }
    }
    std::vector<std::string> names;
    names.reserve(least.size());
    for (const TKeyedName& name : least)
        names.emplace_back(name.Name);
    return names;
}

} // namespace identifiers

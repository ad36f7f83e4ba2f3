#include "index/uSortedNames.h"

#include "index/uNameOrder.h"
#include "index/uPackedDeclarations.h"
#include "index/uScopeTable.h"

#include <algorithm>

namespace identifiers {

namespace {

std::string_view NameAt(const TScopeTable& scope, uint32_t unit, uint32_t declaration)
{
    return TPackedDeclarations(scope[unit].Block->Packed).Name(declaration);
}

// NextKeyOf's length byte for a name that is not plain ASCII: such names are compared whole, as
// LessUpper compares bytes beyond ASCII.
constexpr uint64_t kNotPlain = 0xff;

// The letters of `name` after its key's eight, the next seven upper-cased and zero-padded, above
// its length (at most 254) in the low byte: for names of plain ASCII letters, this orders as the
// names do up to their fifteenth letter. kNotPlain for others.
uint64_t NextKeyOf(std::string_view name)
{
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c > 0 && c < 0x7f; }))
        return kNotPlain;
    uint64_t next = 0;
    for (size_t i = 8; i < 15; ++i)
        next =
            next << 8 | (i < name.size() ? static_cast<unsigned char>(UpperLetter(name[i])) : 0u);
    return next << 8 | std::min<uint64_t>(name.size(), kNotPlain - 1);
}

} // namespace

TSortedNames::TSortedNames(const TScopeTable& scope)
{
    // Sorted with each key beside its place: most comparisons end at the keys, without a look
    // into the blocks.
    struct TSortItem {
        uint64_t Key;
        uint64_t Next; // NextKeyOf
        TPlace Place;
    };
    size_t count = 0;
    for (size_t u = 0; u < scope.Size(); ++u)
        if (scope[u].Block)
            count += scope[u].Block->Keys.size();
    std::vector<TSortItem> items;
    items.reserve(count);
    for (size_t u = 0; u < scope.Size(); ++u)
        if (scope[u].Block) {
            const std::vector<uint64_t>& keys = scope[u].Block->Keys;
            const TPackedDeclarations decls(scope[u].Block->Packed);
            for (size_t i = 0; i < keys.size(); ++i)
                items.push_back({keys[i], NextKeyOf(decls.Name(i)), {uint32_t(u), uint32_t(i)}});
        }
    std::sort(items.begin(), items.end(), [&](const TSortItem& a, const TSortItem& b) {
        if (a.Key != b.Key)
            return a.Key < b.Key;
        const uint64_t aLength = a.Next & 0xff, bLength = b.Next & 0xff;
        if (aLength != kNotPlain && bLength != kNotPlain) {
            if (a.Next >> 8 != b.Next >> 8)
                return a.Next >> 8 < b.Next >> 8;
            // The same first 15 letters: names no longer than that are the same name, or the
            // shorter begins the longer.
            if (aLength <= 15 && bLength <= 15 && aLength != bLength)
                return aLength < bLength;
        }
        if (aLength > 15 || bLength > 15) {
            const std::string_view x = NameAt(scope, a.Place.Unit, a.Place.Declaration);
            const std::string_view y = NameAt(scope, b.Place.Unit, b.Place.Declaration);
            if (LessUpper(x, y))
                return true;
            if (LessUpper(y, x))
                return false;
        }
        return a.Place.Unit != b.Place.Unit ? a.Place.Unit < b.Place.Unit
                                            : a.Place.Declaration < b.Place.Declaration;
    });
    FPlaces.reserve(items.size());
    for (const TSortItem& item : items)
        FPlaces.push_back(item.Place);
}

std::vector<TIdentifierDeclarations> TSortedNames::Find(const TScopeTable& scope,
                                                        std::string_view upperPrefix,
                                                        size_t maxIdentifiers) const
{
    std::vector<TIdentifierDeclarations> found;
    if (maxIdentifiers == 0)
        return found;
    const auto keyedName = [&](const TPlace& place) {
        return TKeyedName{scope[place.Unit].Block->Keys[place.Declaration],
                          NameAt(scope, place.Unit, place.Declaration)};
    };
    // Every name that begins with the prefix orders at or after the prefix itself, and they
    // follow each other.
    const TKeyedName prefix{KeyOf(upperPrefix), upperPrefix};
    auto at = std::partition_point(FPlaces.begin(), FPlaces.end(),
                                   [&](const TPlace& place) { return keyedName(place) < prefix; });
    TKeyedName last{0, {}};
    for (; at != FPlaces.end(); ++at) {
        const TKeyedName name = keyedName(*at);
        if (!StartsWithUpper(name.Name, upperPrefix))
            break;
        if (found.empty() || last < name) {
            if (found.size() == maxIdentifiers)
                break;
            found.push_back({std::string(name.Name), {}});
            last = name;
        }
        found.back().Declarations.push_back(TScopeTable::Found(scope[at->Unit], at->Declaration));
    }
    return found;
}

} // namespace identifiers

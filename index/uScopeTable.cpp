#include "index/uScopeTable.h"

#include "index/uPackedDeclarations.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace identifiers {

namespace {

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `name` begins with `upperPrefix`, letter case ignored.
bool StartsWithUpper(std::string_view name, std::string_view upperPrefix)
{
    if (name.size() < upperPrefix.size())
        return false;
    for (size_t i = 0; i < upperPrefix.size(); ++i)
        if (Upper(name[i]) != upperPrefix[i])
            return false;
    return true;
}

TPackedDeclarations Declarations(const TScopeUnit& unit)
{
    return unit.Packed ? TPackedDeclarations(*unit.Packed) : TPackedDeclarations();
}

bool LessUpper(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Upper(x) < Upper(y); });
}

} // namespace

std::string UpperName(std::string_view name)
{
    std::string upper(name);
    for (char& c : upper)
        c = Upper(c);
    return upper;
}

std::vector<TFoundDeclaration> TScopeTable::Find(std::string_view upperName,
                                                 std::string_view upperUnit) const
{
    std::vector<TFoundDeclaration> found;
    if (upperName.empty())
        return found;
    for (const TScopeUnit& unit : FUnits) {
        if (!upperUnit.empty() && UpperName(unit.UnitName()) != upperUnit &&
            UpperName(unit.SearchName) != upperUnit)
            continue;
        const TPackedDeclarations decls = Declarations(unit);
        for (size_t i = 0; i < decls.Count(); ++i) {
            const std::string_view name = decls.Name(i);
            if (name.size() != upperName.size() || !StartsWithUpper(name, upperName))
                continue;
            int32_t include = -1;
            TFoundDeclaration f{unit.UnitName(), unit.Path, decls.Declaration(i, include)};
            f.Declaration.File = include < 0 ? unit.Path : unit.Includes[size_t(include)];
            found.push_back(std::move(f));
        }
    }
    return found;
}

std::vector<std::string> TScopeTable::NamesWithPrefix(std::string_view upperPrefix,
                                                      size_t limit) const
{
    // The `limit` least names seen so far. Units come in scope order, so the spelling kept for
    // a name is the best unit's: a later equal one is not inserted, and a name once pushed out
    // never comes back (only lesser names push out).
    std::set<std::string_view, decltype(&LessUpper)> least(&LessUpper);
    for (const TScopeUnit& unit : FUnits) {
        const TPackedDeclarations decls = Declarations(unit);
        for (size_t i = 0; i < decls.Count(); ++i) {
            const std::string_view name = decls.Name(i);
            if (!StartsWithUpper(name, upperPrefix))
                continue;
            if (least.size() == limit) {
                if (!LessUpper(name, *least.rbegin()))
                    continue;
                if (least.insert(name).second)
                    least.erase(std::prev(least.end()));
            } else {
                least.insert(name);
            }
        }
    }
    return std::vector<std::string>(least.begin(), least.end());
}

} // namespace identifiers

#pragma once
// How the index orders and compares names, letter case ignored: the key of a name (its first
// eight letters upper-cased, big-endian, zero-padded, so that keys order as the names do) and the
// order of names with their keys. One definition for the scans of the scope and the table of names.

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace identifiers {

inline char UpperLetter(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// Whether `name` begins with `upperPrefix`, letter case ignored.
inline bool StartsWithUpper(std::string_view name, std::string_view upperPrefix)
{
    if (name.size() < upperPrefix.size())
        return false;
    for (size_t i = 0; i < upperPrefix.size(); ++i)
        if (UpperLetter(name[i]) != upperPrefix[i])
            return false;
    return true;
}

inline bool LessUpper(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return UpperLetter(x) < UpperLetter(y);
    });
}

inline uint64_t KeyOf(std::string_view name)
{
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i)
        key = key << 8 | (i < name.size() ? static_cast<unsigned char>(UpperLetter(name[i])) : 0u);
    return key;
}

/// A name with its key, ordered as the names are, letter case ignored.
struct TKeyedName {
    uint64_t Key;
    std::string_view Name;
    bool operator<(const TKeyedName& other) const
    {
        return Key != other.Key ? Key < other.Key : LessUpper(Name, other.Name);
    }
};

} // namespace identifiers

/*
 * Tests names against the reserved words, with ASCII rules only. One lookup folds a single word to
 * lower case and searches a constant sorted table; a second applies it to each part between
 * points. The unit name check first walks the characters to settle the shape, then asks the second
 * for reserved parts. No state is kept between calls.
 */
#include "pascal/uReservedWords.h"

#include <algorithm>
#include <array>
#include <string>

namespace pascal {

namespace {

// Those of Delphi and of Free Pascal's objfpc and delphi modes, in lower case and sorted.
constexpr std::array<std::string_view, 65> kReserved = {
    "and",
    "array",
    "as",
    "asm",
    "begin",
    "case",
    "class",
    "const",
    "constructor",
    "destructor",
    "dispinterface",
    "div",
    "do",
    "downto",
    "else",
    "end",
    "except",
    "exports",
    "file",
    "finalization",
    "finally",
    "for",
    "function",
    "goto",
    "if",
    "implementation",
    "in",
    "inherited",
    "initialization",
    "inline",
    "interface",
    "is",
    "label",
    "library",
    "mod",
    "nil",
    "not",
    "object",
    "of",
    "or",
    "out",
    "packed",
    "procedure",
    "program",
    "property",
    "raise",
    "record",
    "repeat",
    "resourcestring",
    "set",
    "shl",
    "shr",
    "string",
    "then",
    "threadvar",
    "to",
    "try",
    "type",
    "unit",
    "until",
    "uses",
    "var",
    "while",
    "with",
    "xor",
};

} // namespace

bool IsReservedWord(std::string_view word)
{
    if (word.size() > 14) // "implementation", "initialization", the longest
        return false;
    std::string lower(word);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // Binary search needs the table sorted and in lower case; a word added out of order could make
    // lookups miss.
    return std::binary_search(kReserved.begin(), kReserved.end(), std::string_view(lower));
}

bool HasReservedPart(std::string_view dottedName)
{
    for (size_t start = 0;;) {
        // For `System.Type` the first point is at 6, so the parts are `System` and, from 7,
        // `Type`. With no point left, the huge count is clamped by substr to the rest of the name.
        const size_t point = dottedName.find('.', start);
        if (IsReservedWord(dottedName.substr(start, point - start)))
            return true;
        if (point == std::string_view::npos)
            return false;
        start = point + 1;
    }
}

bool IsUnitName(std::string_view name)
{
    auto identStart = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    auto identChar = [&](char c) { return identStart(c) || (c >= '0' && c <= '9'); };
    // Still true after the loop for an empty name or one ending in a point, so both are refused.
    bool atStart = true;
    for (char c : name) {
        if (atStart) {
            if (!identStart(c))
                return false;
            atStart = false;
        } else if (c == '.') {
            atStart = true;
        } else if (!identChar(c)) {
            return false;
        }
    }
    // `uses File;` or `unit Type;` is no Pascal: a reserved word names nothing.
    return !atStart && !HasReservedPart(name);
}

} // namespace pascal

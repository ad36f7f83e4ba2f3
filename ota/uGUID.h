/*
 * Turns a GUID literal into a comparable value while compiling: StringToGUID checks the
 * punctuation, then has Hex and HexDigit read each group of digits into the fields of TGUID. A
 * throw reached during that evaluation is what stops the build.
 */
#pragma once
// Interface identities: 128-bit GUIDs written in their registry form and parsed at compile time.

#include "uExport.h"

#include <cstdint>
#include <string>

namespace ota {

struct OTA_API TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};

    friend constexpr bool operator==(const TGUID& a, const TGUID& b)
    {
        if (a.D1 != b.D1 || a.D2 != b.D2 || a.D3 != b.D3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.D4[i] != b.D4[i])
                return false;
        return true;
    }

    /// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
    std::string ToString() const;
};

namespace detail {
constexpr uint32_t HexDigit(char c)
{
    return c >= '0' && c <= '9'   ? uint32_t(c - '0')
           : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10)
           : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
                                  : throw "bad hex digit in GUID";
}
// At most 8 digits fit the 32-bit result. "11D1" gives 0x11D1, which is 4561.
constexpr uint32_t Hex(const char* s, int from, int digits)
{
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i)
        v = v * 16 + HexDigit(s[from + i]);
    return v;
}
} // namespace detail

/// Parses "{B75C0CE3-EEA6-11D1-9504-00608CCBF153}"; a malformed text fails to compile.
consteval TGUID StringToGUID(const char (&s)[39])
{
    // The array size of 39 admits only 38 characters plus the terminator, so these fixed positions
    // are always in range.
    if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
        throw "malformed GUID";
    TGUID g;
    g.D1 = detail::Hex(s, 1, 8);
    g.D2 = uint16_t(detail::Hex(s, 10, 4));
    g.D3 = uint16_t(detail::Hex(s, 15, 4));
    g.D4[0] = uint8_t(detail::Hex(s, 20, 2));
    g.D4[1] = uint8_t(detail::Hex(s, 22, 2));
    // The fourth group fills D4[0] and D4[1], the last one the other six: i = 5 reads characters
    // 35 and 36 into D4[7].
    for (int i = 0; i < 6; ++i)
        g.D4[2 + i] = uint8_t(detail::Hex(s, 25 + 2 * i, 2));
    return g;
}

} // namespace ota

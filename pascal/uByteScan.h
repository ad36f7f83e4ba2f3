// Runs of bytes found sixteen at a time: the inner loops of the lexer (blanks, words, comment
// and string bodies) and of the uses walk's look-ahead. SSE2 where the compiler has it (always
// on x86-64), a plain table loop elsewhere.
//
// Every scan stops at the text's NUL at the latest, and reads only whole aligned 16-byte blocks
// that hold at least one byte of the text up to that NUL: such a block never reaches into
// another page, so reading the bytes of it beyond the NUL is harmless. It is still a read past
// the end of the object, which the address sanitizer would report (and the thread sanitizer,
// when the bytes beyond were freed); the scans are exempt from both.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

#if defined(__clang__) || defined(__GNUC__)
#  define TESSALY_NO_ASAN __attribute__((no_sanitize("address", "thread")))
#else
#  define TESSALY_NO_ASAN
#endif

namespace pascal::scan {

/// A word character: letter, digit or underscore.
inline bool IsWordByte(unsigned char c)
{
    const unsigned char lower = c | 0x20;
    return (lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

/// A blank: 1-9, 11, 12, 14-32 (every control character but NUL, LF and CR, and the space).
inline bool IsBlankByte(unsigned char c)
{
    return c >= 1 && c <= 32 && c != 10 && c != 13;
}

#if defined(__SSE2__)

namespace detail {

// The offset of the first byte at or after p for which stops(block) sets its bit.
template <class TStops>
TESSALY_NO_ASAN inline int32_t FirstStop(const unsigned char* s, int32_t p, TStops stops)
{
    const unsigned char* at = s + p;
    const uintptr_t misalign = reinterpret_cast<uintptr_t>(at) & 15;
    const unsigned char* block = at - misalign;
    unsigned mask = stops(_mm_load_si128(reinterpret_cast<const __m128i*>(block))) >> misalign;
    if (mask)
        return p + __builtin_ctz(mask);
    for (;;) {
        block += 16;
        mask = stops(_mm_load_si128(reinterpret_cast<const __m128i*>(block)));
        if (mask)
            return static_cast<int32_t>(block - s) + __builtin_ctz(mask);
    }
}

inline unsigned Mask(__m128i m)
{
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}

} // namespace detail

/// The 16 bytes from at. Where they would reach into the next page, only those up to the text's
/// NUL are read and the rest are zero.
TESSALY_NO_ASAN inline __m128i Load16(const unsigned char* at)
{
    if ((reinterpret_cast<uintptr_t>(at) & 4095) <= 4096 - 16)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    alignas(16) unsigned char copy[16] = {};
    for (int i = 0; i < 16 && (copy[i] = at[i]) != 0; ++i) {
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(copy));
}

/// Bit i set when byte i of the block is a word character.
inline unsigned WordMask(__m128i b)
{
    const __m128i lower = _mm_or_si128(b, _mm_set1_epi8(0x20));
    // Signed compares: bytes of 128 and more are negative and fall outside every range.
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(b, _mm_set1_epi8('9' + 1)));
    return detail::Mask(
        _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(b, _mm_set1_epi8('_'))));
}

/// Bit i set when byte i of the block is a blank.
inline unsigned BlankMask(__m128i b)
{
    const __m128i range =
        _mm_and_si128(_mm_cmpgt_epi8(b, _mm_setzero_si128()), _mm_cmplt_epi8(b, _mm_set1_epi8(33)));
    const __m128i lineEnd =
        _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(10)), _mm_cmpeq_epi8(b, _mm_set1_epi8(13)));
    return detail::Mask(_mm_andnot_si128(lineEnd, range));
}

/// Which bytes of an aligned 64-byte block are word characters and which are blanks (bit i for
/// byte i). The block must hold a byte of the text up to its NUL: it then lies in one page.
struct TBlockBits {
    uint64_t Word;
    uint64_t Blank;
};

TESSALY_NO_ASAN inline TBlockBits ClassifyBlock(const unsigned char* block)
{
    TBlockBits bits{0, 0};
    for (int i = 0; i < 4; ++i) {
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
        bits.Word |= static_cast<uint64_t>(WordMask(b)) << (16 * i);
        bits.Blank |= static_cast<uint64_t>(BlankMask(b)) << (16 * i);
    }
    return bits;
}

/// The first sixteen bytes from word, folded by `| 0x20`, and those from `length` on zero.
inline __m128i FoldedHead(const unsigned char* word, int32_t length)
{
    // Sixteen ones then sixteen zeros: the sixteen bytes from 16 - n keep the first n.
    alignas(32) static constexpr unsigned char kKeep[32] = {255, 255, 255, 255, 255, 255, 255, 255,
                                                            255, 255, 255, 255, 255, 255, 255, 255};
    const int32_t n = length < 16 ? length : 16;
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + 16 - n));
    return _mm_and_si128(_mm_or_si128(Load16(word), _mm_set1_epi8(0x20)), keep);
}

/// The first byte at or after p that is NUL, a, b, c or d.
inline int32_t FindAny(const unsigned char* s, int32_t p, unsigned char a, unsigned char b,
                       unsigned char c, unsigned char d)
{
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
    const __m128i vd = _mm_set1_epi8(static_cast<char>(d));
    return detail::FirstStop(s, p, [&](__m128i x) {
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(x, _mm_setzero_si128()), _mm_cmpeq_epi8(x, va)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, vb), _mm_cmpeq_epi8(x, vc)),
                         _mm_cmpeq_epi8(x, vd)));
        return detail::Mask(hit);
    });
}

/// The first byte at or after p that is NUL, a, b or c.
inline int32_t FindAny(const unsigned char* s, int32_t p, unsigned char a, unsigned char b,
                       unsigned char c)
{
    return FindAny(s, p, a, b, c, c);
}

/// The first byte at or after p that is NUL or, in any case, the first letter of one of the
/// four pairs of letters (given in lower case) followed by its second; where the second falls
/// beyond a block of sixteen, the first alone may be taken.
inline int32_t FindPairs(const unsigned char* s, int32_t p, const char (&pairs)[4][2])
{
    __m128i first[4], second[4];
    for (int i = 0; i < 4; ++i) {
        first[i] = _mm_set1_epi8(pairs[i][0]);
        second[i] = _mm_set1_epi8(pairs[i][1]);
    }
    return detail::FirstStop(s, p, [&](__m128i x) {
        const __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
        const __m128i after = _mm_srli_si128(lower, 1);
        __m128i starts = _mm_setzero_si128(), matches = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            const __m128i start = _mm_cmpeq_epi8(lower, first[i]);
            starts = _mm_or_si128(starts, start);
            matches = _mm_or_si128(matches, _mm_and_si128(start, _mm_cmpeq_epi8(after, second[i])));
        }
        return detail::Mask(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_setzero_si128()), matches)) |
               (detail::Mask(starts) & 0x8000u);
    });
}

#else // the portable loops

inline int32_t SkipWord(const unsigned char* s, int32_t p)
{
    while (IsWordByte(s[p]))
        ++p;
    return p;
}

inline int32_t SkipBlanks(const unsigned char* s, int32_t p)
{
    while (IsBlankByte(s[p]))
        ++p;
    return p;
}

inline int32_t FindAny(const unsigned char* s, int32_t p, unsigned char a, unsigned char b,
                       unsigned char c, unsigned char d = 0)
{
    for (unsigned char x; (x = s[p]) != 0 && x != a && x != b && x != c && (d == 0 || x != d);)
        ++p;
    return p;
}

inline int32_t FindPairs(const unsigned char* s, int32_t p, const char (&pairs)[4][2])
{
    for (;; ++p) {
        if (s[p] == 0)
            return p;
        for (const auto& pair : pairs)
            if ((s[p] | 0x20) == pair[0] && (s[p + 1] | 0x20) == pair[1])
                return p;
    }
}

#endif

} // namespace pascal::scan

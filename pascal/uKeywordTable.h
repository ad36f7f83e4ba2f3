// The keywords' perfect hash table, shared by the lexer's scanning loops so that they can look a
// word up inline.
#pragma once

#include <array>
#include <cstdint>

#include "pascal/uByteScan.h"
#include "pascal/uPasTokenKind.h"

namespace pascal::keywords {

struct TKeyword {
    const char* Spelling;
    int32_t Length;
    TTokenKind Kind;
};

inline constexpr TKeyword kKeywords[] = {
#define KEYWORD(Kind, Spelling) {Spelling, sizeof(Spelling) - 1, Kind},
#include "pascal/uPasTokenKinds.def"
};
inline constexpr int kKeywordCount = sizeof(kKeywords) / sizeof(kKeywords[0]);
static_assert(kKeywordCount == 104);

// KeywordHash: a perfect hash of the keywords over their first eight characters folded to lower
// case (a little-endian word, zero beyond the keyword) and their length. The multiplier was
// searched for so that no two keywords share a slot; the table's construction checks that they
// still do. A word is a keyword only if it is the one keyword of its slot.
inline constexpr uint32_t kHashSlots = 512;

constexpr uint32_t KeywordHash(uint64_t head, int32_t length)
{
    return static_cast<uint32_t>(((head + static_cast<uint64_t>(length)) * 0x20c0e506b976cf09ull) >>
                                 (64 - 9));
}

// Slot i of the table names entry Slot[i]; the entries are the keywords and, last, one that no
// word matches (all zero), named by every free slot.
struct TKeywordTable {
    std::array<uint8_t, kHashSlots> Slot{};
    std::array<TTokenKind, kKeywordCount + 1> Kind{};
    alignas(16) std::array<std::array<char, 16>, kKeywordCount + 1> Lower{}; // zero beyond
};

constexpr TKeywordTable MakeKeywordTable()
{
    TKeywordTable t;
    for (uint8_t& s : t.Slot)
        s = kKeywordCount;
    t.Kind[kKeywordCount] = tkIdentifier;
    for (int i = 0; i < kKeywordCount; ++i) {
        uint64_t head = 0;
        for (int32_t j = 0; j < kKeywords[i].Length; ++j) {
            const auto lower = static_cast<unsigned char>(kKeywords[i].Spelling[j] | 0x20);
            t.Lower[i][j] = static_cast<char>(lower);
            if (j < 8)
                head |= static_cast<uint64_t>(lower) << (8 * j);
        }
        const uint32_t h = KeywordHash(head, kKeywords[i].Length);
        if (t.Slot[h] != kKeywordCount)
            throw "two keywords share a hash slot"; // a compile-time error
        t.Slot[h] = static_cast<uint8_t>(i);
        t.Kind[i] = kKeywords[i].Kind;
    }
    return t;
}

inline constexpr TKeywordTable kKeywordTable = MakeKeywordTable();

/// The kind of the word (letters, digits, underscores) of `length` characters at word: a
/// keyword's kind, or tkIdentifier. Reads nothing past the text's NUL on another page.
inline TTokenKind KindOfWord(const unsigned char* word, int32_t length)
{
    // Folded to lower case and cut to the word, its first sixteen bytes are those of its
    // keyword's entry, zeros included, only if it is that keyword: a folded byte is never zero.
    // No branch on the outcome: whether a word is a keyword is as good as random from one word
    // to the next.
#if defined(__SSE2__)
    const __m128i folded = scan::FoldedHead(word, length);
    const auto head = static_cast<uint64_t>(_mm_cvtsi128_si64(folded));
    const uint32_t i = kKeywordTable.Slot[KeywordHash(head, length)];
    const __m128i lower =
        _mm_load_si128(reinterpret_cast<const __m128i*>(kKeywordTable.Lower[i].data()));
    const bool same = _mm_movemask_epi8(_mm_cmpeq_epi8(folded, lower)) == 0xFFFF;
#else
    uint64_t head = 0;
    for (int32_t j = 0; j < length && j < 8; ++j)
        head |= static_cast<uint64_t>(word[j] | 0x20) << (8 * j);
    const uint32_t i = kKeywordTable.Slot[KeywordHash(head, length)];
    bool same = length <= 16;
    for (int32_t j = 0; j < 16 && same; ++j)
        same = (j < length ? (word[j] | 0x20) : 0) ==
               static_cast<unsigned char>(kKeywordTable.Lower[i][j]);
#endif
    const uint32_t keep = same ? ~0u : 0u;
    return kKeywordTable.Kind[kKeywordCount + ((i - kKeywordCount) & keep)];
}

} // namespace pascal::keywords

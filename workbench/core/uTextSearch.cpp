#include "uTextSearch.h"

#include "uEditBuffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace workbench {

namespace {

// Latin-1 lower case: A-Z and the accented capitals (but the multiplication sign).
constexpr std::array<unsigned char, 256> FoldTable()
{
    std::array<unsigned char, 256> fold{};
    for (int c = 0; c < 256; ++c)
        fold[size_t(c)] = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)
                              ? static_cast<unsigned char>(c + 32)
                              : static_cast<unsigned char>(c);
    return fold;
}
constexpr std::array<unsigned char, 256> Fold = FoldTable();

// Letters, digits, the underscore and every byte above ASCII (a letter of some code page, or part
// of a UTF-8 sequence) join a word.
bool IsWordByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || u == '_' || (u >= '0' && u <= '9') || (Fold[u] >= 'a' && Fold[u] <= 'z');
}

bool WholeWordAt(std::string_view text, size_t at, size_t length)
{
    return (at == 0 || !IsWordByte(text[at - 1])) &&
           (at + length >= text.size() || !IsWordByte(text[at + length]));
}

bool SameAt(std::string_view text, size_t at, std::string_view pattern, bool matchCase)
{
    if (matchCase)
        return std::memcmp(text.data() + at, pattern.data(), pattern.size()) == 0;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (Fold[static_cast<unsigned char>(text[at + i])] !=
            Fold[static_cast<unsigned char>(pattern[i])])
            return false;
    return true;
}

// The first start in [from, to] (to is the last start allowed) where the pattern matches. The
// scan jumps with memchr to the next byte that can begin a match (its two cases without
// MatchCase), which is what makes a search of a large unit cost a plain scan.
size_t ScanForward(std::string_view text, std::string_view pattern, size_t from, size_t to,
                   const TSearchOptions& options)
{
    const auto first = static_cast<unsigned char>(pattern[0]);
    const unsigned char lower = Fold[first];
    unsigned char upper = lower;
    for (int c = 0; c < 256; ++c)
        if (c != lower && Fold[size_t(c)] == lower)
            upper = static_cast<unsigned char>(c);
    const bool twoCases = !options.MatchCase && upper != lower;
    const char* base = text.data();
    for (size_t at = from; at <= to;) {
        const size_t span = to - at + 1;
        const void* a = std::memchr(base + at, options.MatchCase ? first : lower, span);
        size_t hit = a ? size_t(static_cast<const char*>(a) - base) : std::string_view::npos;
        if (twoCases) {
            const size_t limit = hit == std::string_view::npos ? span : hit - at;
            if (const void* b = std::memchr(base + at, upper, limit))
                hit = size_t(static_cast<const char*>(b) - base);
        }
        if (hit == std::string_view::npos)
            return std::string_view::npos;
        if (SameAt(text, hit, pattern, options.MatchCase) &&
            (!options.WholeWords || WholeWordAt(text, hit, pattern.size())))
            return hit;
        at = hit + 1;
    }
    return std::string_view::npos;
}

// The last start in [from, to] where the pattern matches.
size_t ScanBackward(std::string_view text, std::string_view pattern, size_t from, size_t to,
                    const TSearchOptions& options)
{
    for (size_t at = to + 1; at-- > from;)
        if (SameAt(text, at, pattern, options.MatchCase) &&
            (!options.WholeWords || WholeWordAt(text, at, pattern.size())))
            return at;
    return std::string_view::npos;
}

} // namespace

bool MatchesAt(std::string_view text, std::string_view pattern, int32_t offset,
               const TSearchOptions& options)
{
    if (pattern.empty() || offset < 0 || size_t(offset) + pattern.size() > text.size())
        return false;
    return SameAt(text, size_t(offset), pattern, options.MatchCase) &&
           (!options.WholeWords || WholeWordAt(text, size_t(offset), pattern.size()));
}

int32_t FindText(std::string_view text, std::string_view pattern, int32_t from,
                 const TSearchOptions& options, bool backward, bool* wrapped)
{
    if (wrapped)
        *wrapped = false;
    if (pattern.empty() || pattern.size() > text.size())
        return -1;
    const size_t last = text.size() - pattern.size(); // the last start a match can have
    const size_t at = size_t(std::clamp<int64_t>(from, 0, int64_t(text.size())));
    size_t hit;
    if (!backward) {
        hit = at <= last ? ScanForward(text, pattern, at, last, options) : std::string_view::npos;
        if (hit == std::string_view::npos && at > 0) {
            hit = ScanForward(text, pattern, 0, std::min(last, at - 1), options);
            if (wrapped)
                *wrapped = hit != std::string_view::npos;
        }
    } else {
        // A match ending at or before `from` starts at or before from - length.
        const bool any = at >= pattern.size();
        hit = any ? ScanBackward(text, pattern, 0, std::min(last, at - pattern.size()), options)
                  : std::string_view::npos;
        const size_t resume = any ? at - pattern.size() + 1 : 0;
        if (hit == std::string_view::npos && resume <= last) {
            hit = ScanBackward(text, pattern, resume, last, options);
            if (wrapped)
                *wrapped = hit != std::string_view::npos;
        }
    }
    return hit == std::string_view::npos ? -1 : int32_t(hit);
}

int32_t ReplaceAll(TEditBuffer& buffer, std::string_view pattern, std::string_view replacement,
                   const TSearchOptions& options)
{
    if (pattern.empty())
        return 0;
    // The matches of the text as it is, found first; replaced from the last one back so that each
    // offset still holds when its turn comes.
    const std::string& text = buffer.Text();
    std::vector<int32_t> matches;
    for (size_t at = 0; at + pattern.size() <= text.size();) {
        const size_t hit = ScanForward(text, pattern, at, text.size() - pattern.size(), options);
        if (hit == std::string_view::npos)
            break;
        matches.push_back(int32_t(hit));
        at = hit + pattern.size();
    }
    if (matches.empty())
        return 0;
    buffer.BeginUndoGroup();
    for (auto m = matches.rbegin(); m != matches.rend(); ++m)
        buffer.Replace(*m, int32_t(pattern.size()), replacement);
    buffer.EndUndoGroup();
    return int32_t(matches.size());
}

} // namespace workbench

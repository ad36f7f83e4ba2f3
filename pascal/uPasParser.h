// The Pascal lexer: splits a NUL-terminated 8-bit text into tokens, one per call, on demand.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pascal/uByteScan.h"
#include "pascal/uKeywordTable.h"
#include "pascal/uPasTokenKind.h"

namespace pascal {

/// The kind's name as written in code ("tkUses"); "tk?" for a value outside the enum.
const char* TokenKindName(TTokenKind k);

/// The number of keywords in the list (104).
int KeywordCount();

/// The upper-case spelling of the i-th keyword (0 <= i < KeywordCount()) and its kind.
const char* KeywordSpelling(int i);
TTokenKind KeywordKind(int i);

/// The ASCII upper case of c; any other character unchanged.
inline char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

enum TCommentState : uint8_t { csParenComment, csBraceComment, csNone, csSlashComment };

/// The token last scanned: a kind, a start and a length over the parser's text.
class TmPasToken {
public:
    TTokenKind Kind = tkNotScanned;
    int32_t LineNumber = 0; ///< 0-based line being scanned
    int32_t LineStart = 0;  ///< offset of the character after the latest LF
    int32_t Start = 0;
    int32_t Length = 0;
    const char* Source = nullptr; ///< shared with the parser, not owned

    /// A copy of the token's characters; the only place a token's text is copied.
    std::string TokenText() const;
    int32_t End() const { return Start + Length; }
};

/// The kind of the word (letters, digits, underscores) of `length` characters at word: a
/// keyword's kind, or tkIdentifier. Reads nothing past the text's NUL on another page.
[[gnu::pure]] TTokenKind WordKind(const unsigned char* word, int32_t length);

/// The length of the marker (`{$` or `(*$`) that opens a compiler directive, when the token is a
/// comment piece starting with one; 0 for any other token.
int32_t DirectiveMarkerLength(const TmPasToken& t);

class TmPasParser;

/// Scans a parser just pointed at its text to the text's first token that is no filler, past a
/// UTF-8 byte order mark at its start: editors on other systems write one, and it is no part of
/// the program.
void FirstNonFiller(TmPasParser& p);

/// One parser per caller and thread. The text is not owned: the caller keeps it alive and
/// unchanged while it scans. Scanning never fails and always makes progress; the end of the
/// text (its first NUL) is tkNull, every time it is scanned.
class TmPasParser {
public:
    TmPasParser();
    ~TmPasParser();
    TmPasParser(const TmPasParser&) = delete;
    TmPasParser& operator=(const TmPasParser&) = delete;

    TmPasToken& Token() { return FToken; }
    const TmPasToken& Token() const { return FToken; }

    // The scan state: only CommentState carries meaning from one scan to the next.
    TCommentState CommentState = csNone;

    // Bookkeeping updated while scanning; nothing in this library reads it.
    int32_t NestingLevel = 0;
    int32_t ImplementationStart = 0;
    int32_t CommentStart = 0;
    int32_t LastIdentifierStart = 0;
    int32_t LastSemicolon = 0;

    // What the caller set, and where the scan stands.
    const char* Source = nullptr;
    int32_t Position = 0; ///< offset of the next character to examine

    uint8_t RoundDepth = 0;
    uint8_t SquareDepth = 0;

    /// False for the CR LF text of an editor buffer. True for a text whose line ends were left
    /// as read: an LF then ends a `//` comment, and a piece of a `{ }` or `(* *)` comment, as a
    /// CR does, so that the tokens other than line ends are those of the text made CR LF.
    bool LineEndsAsRead = false;

    /// Points the parser (and its token) at Text and Position at 0, outside any comment. No scan.
    void SetSource(const char* text);
    /// Moves to offset (0 .. the offset of the text's NUL), outside any comment, and scans there.
    void SetPosition(int32_t offset);
    /// Scans the token at Position into Token() and leaves Position after it.
    inline void NextToken();
    /// Scans at least once, until the token has the given kind or is tkNull.
    void SkipTo(TTokenKind kind);
    /// True for blanks, line ends and the three comment forms (compiler directives included).
    bool IsFiller() const;
    /// Scans at least once, and on while the token is a filler.
    void NextNonFiller();

private:
    /// The next piece of the comment in progress; opening: length of a delimiter just met.
    void ContinueComment(int32_t opening);
    void NextTokenSlow();
    TTokenKind ClassifyIdentifier();
    inline void CountWord(TTokenKind kind);
    inline int32_t RunEnd(int32_t p, bool word);
    /// Classifies the block around the address at; out of line, so that the loops that call
    /// RunEnd keep nothing of it but the call.
    [[gnu::noinline]] void LoadBlock(uintptr_t at);

    // The byte classes of the 64-byte block of the text at address FBlock (see RunEnd).
    static constexpr uintptr_t kNoBlock = 1; // no block starts there
    uintptr_t FBlock = kNoBlock;
    uint64_t FWordBits = 0;
    uint64_t FBlankBits = 0;

    TmPasToken FToken;
};

// The kind of each character that is a token of one character whatever follows it; tkNotScanned
// for the others.
constexpr std::array<TTokenKind, 256> MakeSingleKinds()
{
    std::array<TTokenKind, 256> kinds{};
    for (int c = 0; c < 256; ++c)
        kinds[c] = c >= 127 ? tkUnknown : tkNotScanned;
    for (unsigned char c : {'!', '"', '%', '&', '?', '@', '\\', '^', '~', '`'})
        kinds[c] = tkSymbol;
    kinds['|'] = kinds['}'] = tkUnknown;
    kinds[';'] = tkSemicolon;
    kinds[','] = tkComma;
    kinds['='] = tkEqual;
    kinds['+'] = tkPlus;
    kinds['-'] = tkMinus;
    kinds['*'] = tkStar;
    kinds[')'] = tkRoundClose;
    kinds['['] = tkSquareOpen;
    kinds[']'] = tkSquareClose;
    return kinds;
}
inline constexpr std::array<TTokenKind, 256> kSingleKinds = MakeSingleKinds();

// Words and blanks, nearly half the tokens of a text, are scanned inline: in the caller's loop
// the position then stays in a register from one token to the next. Everything else, and
// every token inside a comment, goes through NextTokenSlow.
inline void TmPasParser::NextToken()
{
    const auto* s = reinterpret_cast<const unsigned char*>(Source);
    int32_t p = Position;
    unsigned char c = s[p];
    if (CommentState == csNone) {
        // The LF of a CR LF belongs to no token.
        if (c == 10) {
            ++FToken.LineNumber;
            FToken.LineStart = ++p;
            Position = p;
            c = s[p];
        }
        const bool word = static_cast<unsigned char>((c | 0x20) - 'a') < 26 || c == '_';
        if (word || scan::IsBlankByte(c)) {
            const int32_t end = RunEnd(p + 1, word);
            FToken.Start = p;
            FToken.Length = end - p;
            Position = end;
            if (word) {
                const TTokenKind kind = keywords::KindOfWord(s + p, end - p);
                FToken.Kind = kind;
                CountWord(kind);
            } else {
                FToken.Kind = tkSpace;
            }
            return;
        }
        if (const TTokenKind single = kSingleKinds[c]; single != tkNotScanned) {
            FToken.Start = p;
            Position = p + 1;
            FToken.Kind = single;
            FToken.Length = 1;
            LastSemicolon = single == tkSemicolon ? p : LastSemicolon;
            RoundDepth = static_cast<uint8_t>(RoundDepth - (single == tkRoundClose));
            SquareDepth = static_cast<uint8_t>(SquareDepth + (c == '[') - (c == ']'));
            return;
        }
        if (c == 13) {
            FToken.Start = p;
            Position = p + 1;
            FToken.Kind = tkLineEnd;
            FToken.Length = 2;
            FToken.LineNumber += s[p + 1] != 10;
            return;
        }
        if (c == ':') {
            const int32_t length = 1 + (s[p + 1] == '=');
            FToken.Start = p;
            Position = p + length;
            FToken.Kind = length == 2 ? tkAssign : tkColon;
            FToken.Length = length;
            return;
        }
        if (static_cast<unsigned char>(c - '0') < 10) {
            TTokenKind kind = tkInteger;
            int32_t end = p + 1;
            for (;; ++end) {
                const unsigned char d = s[end];
                if (static_cast<unsigned char>(d - '0') < 10 || (d | 0x20) == 'e')
                    continue;
                if (d != '.' || s[end + 1] == '.')
                    break;
                kind = tkFloat;
            }
            FToken.Start = p;
            Position = end;
            FToken.Kind = kind;
            FToken.Length = end - p;
            return;
        }
        if (c == '(' && s[p + 1] != '*' && s[p + 1] != '.') {
            FToken.Start = p;
            Position = p + 1;
            FToken.Kind = tkRoundOpen;
            FToken.Length = 1;
            ++RoundDepth;
            return;
        }
    }
    NextTokenSlow();
}

// The bookkeeping of a word's kind, without branches (see WordKind).
inline void TmPasParser::CountWord(TTokenKind kind)
{
    const int32_t start = FToken.Start;
    const int32_t step =
        (kind == tkBegin) | (kind == tkCase) | (kind == tkObject) | (kind == tkRecord);
    NestingLevel = kind == tkClass ? 1 : NestingLevel + step - (kind == tkEnd);
    ImplementationStart = kind == tkImplementation ? start : ImplementationStart;
    LastIdentifierStart = kind == tkIdentifier ? start : LastIdentifierStart;
}

// The end of the run of word characters (or of blanks) that goes on at p. The classes of the
// bytes of the aligned 64-byte block around p are worked out once for all the tokens in it and
// kept with the block's address, so that from one token's end to the next token's start there
// is only a shift and a count of zeros.
inline int32_t TmPasParser::RunEnd(int32_t p, bool word)
{
    const auto* s = reinterpret_cast<const unsigned char*>(Source);
#if defined(__SSE2__)
    for (;;) {
        const auto at = reinterpret_cast<uintptr_t>(s + p);
        if (at - FBlock >= 64)
            LoadBlock(at);
        const unsigned offset = static_cast<unsigned>(at - FBlock);
        if (const uint64_t stops = ~(word ? FWordBits : FBlankBits) >> offset)
            return p + __builtin_ctzll(stops);
        p += static_cast<int32_t>(64 - offset);
    }
#else
    return word ? scan::SkipWord(s, p) : scan::SkipBlanks(s, p);
#endif
}

} // namespace pascal

/*
 * Cuts a NUL-ended Pascal text into tokens, one per scan, each overwriting the one FToken.
 * NextTokenSlow picks the kind from a token's first byte through tables built at compile time, and
 * hands comments to ContinueComment, which returns them in pieces, at most a line long.
 * CommentState carries an unfinished comment from one call to the next, so whatever moves Position
 * elsewhere must clear it. SetSource comes first and reads no token; SetPosition reads the one at
 * its offset. The text is pointed to, not copied, and must outlive the scan.
 */
#include "pascal/uPasParser.h"

#include <array>

#include "pascal/uByteScan.h"
#include "pascal/uKeywordTable.h"

namespace pascal {

using keywords::kKeywordCount;
using keywords::kKeywords;

namespace {

// Indexed by token kind, so the included list must give the names in the order in which TTokenKind
// numbers its values, from zero.
constexpr const char* kKindNames[] = {
#define TOKEN(Kind) #Kind,
#define KEYWORD(Kind, Spelling) #Kind,
#include "pascal/uPasTokenKinds.def"
};
constexpr int kKindCount = sizeof(kKindNames) / sizeof(kKindNames[0]);

// What the first character of a token decides.
enum TCharClass : uint8_t {
    ccNull,
    ccSpace,
    ccLineFeed,
    ccReturn,
    ccHash,
    ccDollar,
    ccQuote,
    ccRoundOpen,
    ccSlash,
    ccDigit,
    ccLetter,
    ccBraceOpen,
    ccColon,
    ccLess,
    ccGreater,
    ccPoint,
    ccSemicolon,
    ccRoundClose,
    ccSquareOpen,
    ccSquareClose,
    ccSingle,
    ccUnknown
};

struct TCharTables {
    std::array<TCharClass, 256> Class{};
    std::array<TTokenKind, 256> Single{}; // kind of a one-character symbol (ccSingle)
    std::array<bool, 256> HexDigit{};
};

constexpr TCharTables MakeCharTables()
{
    TCharTables t;
    for (int c = 0; c < 256; ++c) {
        // The order of the assignments matters: every byte starts as unknown, the ranges come
        // next, and the single characters set after the loop override both.
        t.Class[c] = ccUnknown;
        t.Single[c] = tkUnknown;
        bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z',
             digit = c >= '0' && c <= '9';
        t.HexDigit[c] = digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (upper || lower || c == '_')
            t.Class[c] = ccLetter;
        if (digit)
            t.Class[c] = ccDigit;
        // The same set as scan::IsBlankByte. This table decides the first byte of a run and the
        // block scans the rest, so the two must change together; the same goes for ccLetter and
        // the word characters.
        if ((c >= 1 && c <= 32) && c != 10 && c != 13)
            t.Class[c] = ccSpace;
    }
    t.Class[0] = ccNull;
    t.Class[10] = ccLineFeed;
    t.Class[13] = ccReturn;
    t.Class['#'] = ccHash;
    t.Class['$'] = ccDollar;
    t.Class['\''] = ccQuote;
    t.Class['('] = ccRoundOpen;
    t.Class['/'] = ccSlash;
    t.Class['{'] = ccBraceOpen;
    t.Class[':'] = ccColon;
    t.Class['<'] = ccLess;
    t.Class['>'] = ccGreater;
    t.Class['.'] = ccPoint;
    t.Class[';'] = ccSemicolon;
    t.Class[')'] = ccRoundClose;
    t.Class['['] = ccSquareOpen;
    t.Class[']'] = ccSquareClose;
    const std::pair<char, TTokenKind> singles[] = {
        {'=', tkEqual},  {',', tkComma},   {'+', tkPlus},   {'-', tkMinus},  {'*', tkStar},
        {'!', tkSymbol}, {'"', tkSymbol},  {'%', tkSymbol}, {'&', tkSymbol}, {'?', tkSymbol},
        {'@', tkSymbol}, {'\\', tkSymbol}, {'^', tkSymbol}, {'~', tkSymbol}, {'`', tkSymbol}};
    for (auto [c, kind] : singles) {
        t.Class[static_cast<unsigned char>(c)] = ccSingle;
        t.Single[static_cast<unsigned char>(c)] = kind;
    }
    return t;
}

constexpr TCharTables kChars = MakeCharTables();

} // namespace

// A kind at or beyond the end of the table gives "tk?" rather than a read outside it.
const char* TokenKindName(TTokenKind k)
{
    return k < kKindCount ? kKindNames[k] : "tk?";
}

int KeywordCount()
{
    return kKeywordCount;
}
// The index is not checked: it must lie from 0 to KeywordCount() - 1. The same holds for
// KeywordKind.
const char* KeywordSpelling(int i)
{
    return kKeywords[i].Spelling;
}
TTokenKind KeywordKind(int i)
{
    return kKeywords[i].Kind;
}

TTokenKind WordKind(const unsigned char* word, int32_t length)
{
    return keywords::KindOfWord(word, length);
}

// The length tests come first because a piece of a comment may be shorter than the marker, or even
// empty. For "{$R+}" the result is 2 and for "(*$R+*)" it is 3, the offset of the R in both; an
// ordinary comment gives 0.
int32_t DirectiveMarkerLength(const TmPasToken& t)
{
    auto at = [&](int32_t i) { return t.Source[t.Start + i]; };
    if (t.Kind == tkBraceComment && t.Length >= 2 && at(0) == '{' && at(1) == '$')
        return 2;
    if (t.Kind == tkParenComment && t.Length >= 3 && at(0) == '(' && at(1) == '*' && at(2) == '$')
        return 3;
    return 0;
}

// Expects a parser whose source has just been set, as without a byte order mark it scans on from
// the current Position.
void FirstNonFiller(TmPasParser& p)
{
    const char* s = p.Source; // NUL-ended: each byte is read only after a non-NUL one
    if (s[0] == '\xEF' && s[1] == '\xBB' && s[2] == '\xBF') {
        p.SetPosition(3);
        // SetPosition has already read the token after the mark. Moving on without this test would
        // lose it when it is not filler.
        if (p.IsFiller())
            p.NextNonFiller();
    } else {
        p.NextNonFiller();
    }
}

std::string TmPasToken::TokenText() const
{
    if (!Source || Length <= 0)
        return {};
    return std::string(Source + Start, static_cast<size_t>(Length));
}

TmPasParser::TmPasParser() = default;
TmPasParser::~TmPasParser() = default;

void TmPasParser::SetSource(const char* text)
{
    Source = text ? text : "";
    FToken.Source = Source;
    Position = 0;
    // The cached bits are keyed by address alone. A new text may lie where an old one did, and
    // would then be split by the old text's bits.
    FBlock = kNoBlock;
    // A search that ran to the end inside an unclosed comment must not leak into the next one.
    CommentState = csNone;
}

// The offset should be the start of a token outside any comment, as the scan there begins in plain
// code. The line number and bracket depths are not worked out anew for the offset; they go on from
// their present values.
void TmPasParser::SetPosition(int32_t offset)
{
    Position = offset;
    CommentState = csNone;
    NextToken();
}

// Caches which bytes of the 64-byte block around the address are word characters and which are
// blanks. An address ending in 0x47 loads the block ending in 0x40 and has bit 7. The address must
// be that of a byte of the text, its NUL included; otherwise the aligned read could touch a
// foreign page.
void TmPasParser::LoadBlock(uintptr_t at)
{
#if defined(__SSE2__)
    FBlock = at & ~uintptr_t(63);
    const scan::TBlockBits bits =
        scan::ClassifyBlock(reinterpret_cast<const unsigned char*>(FBlock));
    FWordBits = bits.Word;
    FBlankBits = bits.Blank;
#else
    (void)at;
#endif
}

// Compiler directives count as filler too, since they carry the kinds of ordinary comments; a
// caller that wants them must look at each token itself.
bool TmPasParser::IsFiller() const
{
    switch (FToken.Kind) {
    case tkSpace:
    case tkLineEnd:
    case tkCommentLineEnd:
    case tkParenComment:
    case tkBraceComment:
    case tkSlashComment: return true;
    default: return false;
    }
}

// Moves at least one token on, so a current token already of this kind is not a match. The test
// for tkNull ends the loop when the kind does not occur again.
void TmPasParser::SkipTo(TTokenKind kind)
{
    do
        NextToken();
    while (FToken.Kind != kind && FToken.Kind != tkNull);
}

// Ends at the end of the text at the latest, as tkNull is not filler.
void TmPasParser::NextNonFiller()
{
    do
        NextToken();
    while (IsFiller());
}

// Needs FToken.Start and FToken.Length already set to the whole word.
TTokenKind TmPasParser::ClassifyIdentifier()
{
    const TTokenKind kind =
        WordKind(reinterpret_cast<const unsigned char*>(Source) + FToken.Start, FToken.Length);
    CountWord(kind);
    return kind;
}

// Reads the next piece of the comment named by CommentState, from Position. `opening` is the
// length of the delimiter there: 2 for "(*", 1 for "{", and 0 for a later piece or a slash
// comment. In CR LF text, "{a", CR LF, "b}" comes out as "{a", a tkCommentLineEnd and "b}".
void TmPasParser::ContinueComment(int32_t opening)
{
    const auto* s = reinterpret_cast<const unsigned char*>(Source);
    int32_t p = Position;
    if (CommentState == csSlashComment) {
        // CommentStart follows the current piece, not the comment as a whole.
        CommentStart = FToken.Start = p;
        FToken.Kind = tkSlashComment;
        // Up to the CR (or, in text not made CR LF, the LF) that ends the line.
        const unsigned char lineEnd = LineEndsAsRead ? 10 : 13;
        p = scan::FindAny(s, p, 13, lineEnd, lineEnd);
        if (s[p] != 0) // the line end, scanned next outside the comment
            CommentState = csNone;
        FToken.Length = p - FToken.Start;
        Position = p;
        return;
    }
    const bool paren = CommentState == csParenComment;
    const unsigned char closing = paren ? '*' : '}';
    // The opening delimiter is no part of the search for the closing one: "(*)" opens a comment.
    int32_t skip = opening;
    for (;;) {
        CommentStart = FToken.Start = p;
        FToken.Kind = paren ? tkParenComment : tkBraceComment;
        p += skip;
        // Only the first piece has a delimiter to step over. A later one may close at its very
        // first byte, as "*)" on a line of its own does.
        skip = 0;
        for (;;) {
            p = scan::FindAny(s, p, 10, 13, closing);
            unsigned char c = s[p];
            if (c == 0) {
                // The comment is unclosed and CommentState stays set; the next scan still gives
                // tkNull, because NextTokenSlow tests for the NUL first. The piece is empty when
                // the text ends right after a line feed.
                FToken.Length = p - FToken.Start;
                Position = p;
                return;
            }
            if (c == 10) {
                // In text as read, an LF ends a piece as the CR of a CR LF does, so that the
                // pieces, and the compiler directives among them, are those of the CR LF text.
                if (LineEndsAsRead && p != FToken.Start) {
                    FToken.Length = p - FToken.Start;
                    Position = p;
                    return;
                }
                break;
            }
            if (c == 13) {
                if (p == FToken.Start) {
                    FToken.Kind = tkCommentLineEnd;
                    FToken.Length = 2;
                    // The length covers CR LF but Position stops at the LF, so that the next call
                    // meets it and counts the line there.
                    Position = p + 1;
                } else {
                    FToken.Length = p - FToken.Start;
                    Position = p;
                }
                return;
            }
            // A star without a round bracket after it is text. Moving on by one byte only lets the
            // second star of "**)" still close the comment.
            if (paren && s[p + 1] != ')') {
                ++p;
                continue;
            }
            ++p;
            if (paren)
                ++p;
            FToken.Length = p - FToken.Start;
            Position = p;
            CommentState = csNone;
            return;
        }
        // LF: the piece begins afresh after it.
        ++p;
        ++FToken.LineNumber;
        FToken.LineStart = p;
    }
}

// Scans one token from Position. Only a line feed goes round the loop again, as it yields no token
// of its own; comments, words, blanks, line ends and the end of the text return directly, and the
// rest share the code after the switch.
void TmPasParser::NextTokenSlow()
{
    const auto* s = reinterpret_cast<const unsigned char*>(Source);
    TmPasToken& t = FToken;
    int32_t p = Position;
    for (;;) {
        const unsigned char c = s[p];
        t.Start = p;
        // The end of the text comes before a comment in progress.
        if (CommentState != csNone && c != 0) {
            Position = p;
            ContinueComment(0);
            return;
        }
        // One dispatch on the first character: its target is what the branch predictor learns
        // from the kinds of the tokens before.
        TTokenKind kind;
        switch (kChars.Class[c]) {
        case ccNull:
            t.Kind = tkNull;
            t.Length = 0;
            Position = p;
            return;
        case ccLetter:
            p = RunEnd(p + 1, true);
            t.Length = p - t.Start;
            Position = p;
            // Classifying reads the token's start and length, so it must come after both are set.
            t.Kind = ClassifyIdentifier();
            return;
        case ccSpace:
            p = RunEnd(p + 1, false);
            t.Kind = tkSpace;
            t.Length = p - t.Start;
            Position = p;
            return;
        case ccLineFeed:
            ++p;
            ++t.LineNumber;
            t.LineStart = p;
            continue;
        case ccReturn:
            // The LF of a CR LF is scanned next and counts the line. A lone CR has none to do so
            // and counts it here.
            if (s[p + 1] != 10)
                ++t.LineNumber;
            t.Kind = tkLineEnd;
            t.Length = 2;
            Position = p + 1;
            return;
        case ccHash:
            ++p;
            // Decimal digits only: "#13" is one token, while "#$0D" gives a tkCharCode of length 1
            // and then a tkHexNumber.
            while (s[p] >= '0' && s[p] <= '9')
                ++p;
            kind = tkCharCode;
            break;
        case ccDollar:
            ++p;
            while (kChars.HexDigit[s[p]])
                ++p;
            kind = tkHexNumber;
            break;
        case ccQuote:
            kind = tkString;
            // Three quotes in a row are an opening quote and a doubled one, so the search starts
            // after the third: "''''" is one token of length 4. The empty literal "''" fails the
            // test and ends at its second quote. A doubled quote further on splits the literal:
            // "'it''s'" gives "'it'" and "'s'", both tkString.
            if (s[p + 1] == '\'' && s[p + 2] == '\'')
                p += 2;
            // The character at p is a quote; the literal runs to the next quote on its line.
            p = scan::FindAny(s, p + 1, '\'', 10, 13);
            if (s[p] != '\'')
                kind = tkBadString;
            // At the NUL p must stay put, so that the next scan finds the end of the text and not
            // what lies behind it.
            if (s[p] != 0)
                ++p;
            break;
        case ccRoundOpen:
            if (s[p + 1] == '*') {
                CommentState = csParenComment;
                Position = p;
                ContinueComment(2);
                return;
            }
            // "(." has the kind of a square bracket but changes neither depth; SquareDepth moves
            // only with "[" and "]", and ".)" leaves it alone likewise.
            if (s[p + 1] == '.') {
                p += 2;
                kind = tkSquareOpen;
            } else {
                ++p;
                ++RoundDepth;
                kind = tkRoundOpen;
            }
            break;
        case ccSlash:
            if (s[p + 1] == '/') {
                CommentState = csSlashComment;
                Position = p;
                ContinueComment(0);
                return;
            }
            ++p;
            kind = tkSymbol;
            break;
        case ccDigit:
            kind = tkInteger;
            ++p;
            for (;;) {
                const unsigned char d = s[p];
                if ((d >= '0' && d <= '9') || d == 'E' || d == 'e') {
                    ++p;
                } else if (d == '.' && s[p + 1] != '.') {
                    ++p;
                    kind = tkFloat;
                } else {
                    break;
                }
            }
            break;
        case ccBraceOpen:
            CommentState = csBraceComment;
            Position = p;
            ContinueComment(1);
            return;
        case ccColon:
            if (s[p + 1] == '=') {
                p += 2;
                kind = tkAssign;
            } else {
                ++p;
                kind = tkColon;
            }
            break;
        case ccLess:
            if (s[p + 1] == '=') {
                p += 2;
                kind = tkLessEqual;
            } else if (s[p + 1] == '>') {
                p += 2;
                kind = tkNotEqual;
            } else {
                ++p;
                kind = tkLess;
            }
            break;
        case ccGreater:
            if (s[p + 1] == '=') {
                p += 2;
                kind = tkGreaterEqual;
            } else {
                ++p;
                kind = tkGreater;
            }
            break;
        case ccPoint:
            if (s[p + 1] == ')') {
                p += 2;
                kind = tkSquareClose;
            } else {
                ++p;
                kind = tkPoint;
            }
            break;
        case ccSemicolon:
            LastSemicolon = p;
            ++p;
            kind = tkSemicolon;
            break;
        case ccRoundClose:
            // Not held at zero: a closing bracket without an opening one makes the depth negative.
            --RoundDepth;
            ++p;
            kind = tkRoundClose;
            break;
        case ccSquareOpen:
            ++SquareDepth;
            ++p;
            kind = tkSquareOpen;
            break;
        case ccSquareClose:
            --SquareDepth;
            ++p;
            kind = tkSquareClose;
            break;
        case ccSingle:
            kind = kChars.Single[c];
            ++p;
            break;
        default:
            // One byte per token, so a character of several bytes outside comments and strings
            // gives as many tkUnknown tokens. A stray "}" ends up here too.
            ++p;
            kind = tkUnknown;
            break;
        }
        t.Kind = kind;
        t.Length = p - t.Start;
        Position = p;
        return;
    }
}

} // namespace pascal

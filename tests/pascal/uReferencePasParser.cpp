/*
 * Scans Pascal source one token at a time over a NUL-terminated text that the caller keeps alive.
 * Tables built at compile time classify each token's first character and find keywords through the
 * sum of their letters. SetSource must come first; NextToken then reads at Position, hands words
 * to ClassifyIdentifier and comments to ContinueComment, and leaves Position where the next scan
 * starts. A comment over several lines comes out in pieces, with CommentState carrying it from one
 * call to the next. Line ends are expected as CR LF: the CR makes the token, the LF moves the line
 * count.
 */
#include "tests/pascal/uReferencePasParser.h"

#include <array>

namespace pascal::reference {

namespace {

// Spelling is in upper case, since words are compared with it after folding. Length leaves out the
// terminating NUL, so a candidate of another length is dropped without looking at its letters.
struct TKeyword {
    const char* Spelling;
    int32_t Length;
    TTokenKind Kind;
};

constexpr TKeyword kKeywords[] = {
#define KEYWORD(Kind, Spelling) {Spelling, sizeof(Spelling) - 1, Kind},
#include "pascal/uPasTokenKinds.def"
};
constexpr int kKeywordCount = sizeof(kKeywords) / sizeof(kKeywords[0]);
// Keyword indices and bucket bounds are stored in uint8_t, so the table has to stay below 256
// entries.
static_assert(kKeywordCount == 104);

// KeywordHash: the sum of the upper-cased character codes.
constexpr uint32_t KeywordHash(const char* upper)
{
    // Letter order has no effect on a sum: BEGIN gives 66 + 69 + 71 + 73 + 78 = 357, and so does
    // the plain identifier BEING. A matching sum therefore only picks candidates, and the letters
    // must still be compared.
    uint32_t sum = 0;
    for (; *upper; ++upper)
        sum += static_cast<unsigned char>(*upper);
    return sum;
}

constexpr int32_t kMaxKeywordLength = 14;
// 14 * 90 = 1260, the highest sum a keyword of letters can reach. A keyword longer than 14 letters
// needs kMaxKeywordLength raised, or ClassifyIdentifier would not look it up.
constexpr uint32_t kMaxSum = kMaxKeywordLength * 'Z';

// The keywords grouped by their sum: bucket s holds Order[First[s] .. First[s + 1]).
struct TBuckets {
    // One entry more than there are buckets (0 .. kMaxSum), so that First[s + 1] is also valid as
    // the end of the last one.
    std::array<uint8_t, kMaxSum + 2> First{};
    std::array<uint8_t, kKeywordCount> Order{};
};

constexpr TBuckets MakeBuckets()
{
    // A counting sort: count the keywords of each sum, turn the counts into start positions, then
    // place the indices. A sum beyond the arrays would be an out-of-range access in a constant
    // expression and stop the build.
    TBuckets b;
    std::array<int, kMaxSum + 2> count{};
    for (const TKeyword& k : kKeywords)
        ++count[KeywordHash(k.Spelling)];
    int at = 0;
    // Running total: counts of 0, 2, 1 for the first three sums give First = 0, 0, 2, 3. An empty
    // bucket starts and ends at the same place, so a lookup in it runs no loop.
    for (uint32_t s = 0; s <= kMaxSum + 1; ++s) {
        b.First[s] = static_cast<uint8_t>(at);
        if (s <= kMaxSum)
            at += count[s];
    }
    std::array<int, kMaxSum + 2> fill{};
    // fill[s] is the number already placed in bucket s, so keywords with equal sums keep their
    // table order.
    for (int i = 0; i < kKeywordCount; ++i) {
        uint32_t s = KeywordHash(kKeywords[i].Spelling);
        b.Order[b.First[s] + fill[s]++] = static_cast<uint8_t>(i);
    }
    return b;
}

constexpr TBuckets kBuckets = MakeBuckets();

// No sum picks more than three candidates.
constexpr bool BucketsAreSmall()
{
    for (uint32_t s = 0; s <= kMaxSum; ++s)
        if (kBuckets.First[s + 1] - kBuckets.First[s] > 3)
            return false;
    return true;
}
static_assert(BucketsAreSmall());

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
    std::array<uint8_t, 256> WordUpper{}; // a word character's upper-case code, 0 for others
    std::array<bool, 256> HexDigit{};
    std::array<bool, 256> BraceStop{}; // NUL, LF, CR, '}'
    std::array<bool, 256> ParenStop{}; // NUL, LF, CR, '*'
    std::array<bool, 256> LineStop{};  // NUL, CR
};

constexpr TCharTables MakeCharTables()
{
    // Order matters here: the loop gives every byte a general class, and the assignments after it
    // replace those of the punctuation. What neither names, such as '|', '}' and the bytes from
    // 128 up, stays ccUnknown.
    TCharTables t;
    for (int c = 0; c < 256; ++c) {
        t.Class[c] = ccUnknown;
        t.Single[c] = tkUnknown;
        bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z',
             digit = c >= '0' && c <= '9';
        // Zero marks the end of a word, so one lookup both tests and folds a character: 'b' (98)
        // gives 66, '_' and digits give themselves.
        if (upper || lower || digit || c == '_')
            t.WordUpper[c] = static_cast<uint8_t>(lower ? c - 32 : c);
        t.HexDigit[c] = digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        t.BraceStop[c] = c == 0 || c == 10 || c == 13 || c == '}';
        t.ParenStop[c] = c == 0 || c == 10 || c == 13 || c == '*';
        // LF is left out on purpose of the table's use: a slash comment is ended by the CR of a CR
        // LF pair.
        t.LineStop[c] = c == 0 || c == 13;
        if (upper || lower || c == '_')
            t.Class[c] = ccLetter;
        if (digit)
            t.Class[c] = ccDigit;
        // Control characters count as blanks along with tab and space; CR and LF are kept out
        // because they drive the line count.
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

TmPasParser::TmPasParser() = default;
TmPasParser::~TmPasParser() = default;

void TmPasParser::SetSource(const char* text)
{
    // A null text becomes an empty one, so the scan finds a NUL at once. The token gets the same
    // pointer, as its Start is an offset into it. The line number and the bookkeeping fields are
    // not reset here.
    Source = text ? text : "";
    FToken.Source = Source;
    Position = 0;
    // A search that ran to the end inside an unclosed comment must not leak into the next one.
    CommentState = csNone;
}

void TmPasParser::SetPosition(int32_t offset)
{
    // LineNumber and LineStart are not recomputed for the new offset; they go on from their
    // present values. Clearing the comment state means an offset inside a comment is scanned as
    // code.
    Position = offset;
    CommentState = csNone;
    NextToken();
}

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

void TmPasParser::SkipTo(TTokenKind kind)
{
    // The current token is left before the first test, so calling this while on a token of the
    // wanted kind goes to the next one.
    do
        NextToken();
    while (FToken.Kind != kind && FToken.Kind != tkNull);
}

void TmPasParser::NextNonFiller()
{
    // Ends at the end of the text too, because tkNull is no filler.
    do
        NextToken();
    while (IsFiller());
}

inline TTokenKind TmPasParser::ClassifyIdentifier(uint32_t upperSum)
{
    // Needs FToken.Start and FToken.Length already set for the word, and upperSum no greater than
    // kMaxSum, as First is read at upperSum + 1.
    TTokenKind kind = tkIdentifier;
    const int32_t length = FToken.Length;
    if (length >= 2 && length <= kMaxKeywordLength) {
        const auto* word = reinterpret_cast<const unsigned char*>(Source) + FToken.Start;
        for (int i = kBuckets.First[upperSum], n = kBuckets.First[upperSum + 1]; i < n; ++i) {
            const TKeyword& k = kKeywords[kBuckets.Order[i]];
            if (k.Length != length)
                continue;
            int32_t j = 0;
            while (j < length &&
                   kChars.WordUpper[word[j]] == static_cast<unsigned char>(k.Spelling[j]))
                ++j;
            if (j == length) {
                kind = k.Kind;
                break;
            }
        }
    }
    // Bookkeeping by kind: from level 0, "begin case x of end end" goes 1, 2, 1, 0. A class sets
    // the level to 1 whatever it was, and a later implementation keyword replaces the earlier
    // offset.
    switch (kind) {
    case tkBegin:
    case tkCase:
    case tkObject:
    case tkRecord: ++NestingLevel; break;
    case tkClass: NestingLevel = 1; break;
    case tkEnd: --NestingLevel; break;
    case tkImplementation: ImplementationStart = FToken.Start; break;
    case tkIdentifier: LastIdentifierStart = FToken.Start; break;
    default: break;
    }
    return kind;
}

void TmPasParser::ContinueComment(int32_t opening)
{
    const auto* s = reinterpret_cast<const unsigned char*>(Source);
    int32_t p = Position;
    // Stops before the CR, so that the next scan returns the line end as a token of its own. At a
    // NUL the state stays set, which does no harm to the next scan: it tests for NUL first.
    if (CommentState == csSlashComment) {
        CommentStart = FToken.Start = p;
        FToken.Kind = tkSlashComment;
        while (!kChars.LineStop[s[p]])
            ++p;
        if (s[p] == 13)
            CommentState = csNone;
        FToken.Length = p - FToken.Start;
        Position = p;
        return;
    }
    const bool paren = CommentState == csParenComment;
    const auto& stop = paren ? kChars.ParenStop : kChars.BraceStop;
    // The opening delimiter is no part of the search for the closing one: "(*)" opens a comment.
    int32_t skip = opening;
    // Each round starts one piece. "{a CR LF b}" comes out as "{a" at 0, a line end at 2 and "b}"
    // at 4, over three calls.
    for (;;) {
        CommentStart = FToken.Start = p;
        FToken.Kind = paren ? tkParenComment : tkBraceComment;
        p += skip;
        skip = 0;
        for (;;) {
            while (!stop[s[p]])
                ++p;
            unsigned char c = s[p];
            if (c == 0) {
                FToken.Length = p - FToken.Start;
                Position = p;
                return;
            }
            if (c == 10)
                break;
            if (c == 13) {
                // A CR at the very start is the line end itself; otherwise the text before it is
                // returned first and the CR is met again by the next call. Position stops on the
                // LF, which that next call counts.
                if (p == FToken.Start) {
                    FToken.Kind = tkCommentLineEnd;
                    FToken.Length = 2;
                    Position = p + 1;
                } else {
                    FToken.Length = p - FToken.Start;
                    Position = p;
                }
                return;
            }
            // A star not followed by ')' is comment text. In "**)" the first star is stepped over
            // and the second closes the comment.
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

void TmPasParser::NextToken()
{
    const auto* s = reinterpret_cast<const unsigned char*>(Source);
    TmPasToken& t = FToken;
    int32_t p = Position;
    // Goes round again only after an LF, which makes no token of its own; every other path
    // returns.
    for (;;) {
        const unsigned char c = s[p];
        // Tested before the comment state, so an unclosed comment also ends in tkNull. Position
        // stays on the NUL, and further calls give tkNull again.
        if (c == 0) {
            t.Kind = tkNull;
            t.Start = p;
            t.Length = 0;
            Position = p;
            return;
        }
        t.Start = p;
        if (CommentState != csNone) {
            Position = p;
            ContinueComment(0);
            return;
        }
        // Words and blanks make most of the tokens: tested before the dispatch on the rest.
        const TCharClass cls = kChars.Class[c];
        if (cls == ccLetter) {
            uint32_t sum = kChars.WordUpper[c];
            ++p;
            for (uint32_t u; (u = kChars.WordUpper[s[p]]) != 0; ++p)
                sum += u;
            t.Length = p - t.Start;
            Position = p;
            // Long words, or 14 underscores (14 * 95 = 1330), can exceed kMaxSum. They are sent to
            // bucket 0, which is empty, and so become identifiers without reading past the table.
            t.Kind = ClassifyIdentifier(sum <= kMaxSum ? sum : 0);
            return;
        }
        if (cls == ccSpace) {
            ++p;
            while (kChars.Class[s[p]] == ccSpace)
                ++p;
            t.Kind = tkSpace;
            t.Length = p - t.Start;
            Position = p;
            return;
        }
        TTokenKind kind;
        switch (cls) {
        case ccLineFeed:
            ++p;
            ++t.LineNumber;
            t.LineStart = p;
            continue;
        case ccReturn:
            // The length of 2 takes in the LF, but Position stops on it: the next scan counts the
            // line there, so this token still bears the number of the line it ends. A CR with no
            // LF after it is counted here instead.
            if (s[p + 1] != 10)
                ++t.LineNumber;
            t.Kind = tkLineEnd;
            t.Length = 2;
            Position = p + 1;
            return;
        case ccHash:
            // Decimal digits only: "#$41" gives a tkCharCode of length 1 and then a tkHexNumber.
            ++p;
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
            // A string that begins with a doubled quote: without this step '''' (four quotes)
            // would be two empty strings instead of one token of length 4. A doubled quote further
            // in does split: 'it''s' gives two tkString tokens, 'it' and 's'.
            if (s[p + 1] == '\'' && s[p + 2] == '\'')
                p += 2;
            for (;;) {
                const unsigned char q = s[p];
                if (q == 0 || q == 10 || q == 13) {
                    kind = tkBadString;
                    break;
                }
                ++p;
                if (s[p] == '\'')
                    break;
            }
            // Takes the closing quote, or the CR that cut the string short; in that case the LF
            // after it still counts the line. A NUL must not be passed, or the scan would leave
            // the text.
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
                // An exponent letter does not change the kind: 12e3 is a tkInteger, and only a
                // point makes a tkFloat. A point followed by another is left alone, so 1..2 gives
                // 1, two tkPoint tokens and 2.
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
            // Consuming one byte keeps the scan moving on any input; a two-byte UTF-8 character
            // outside strings and comments gives two tkUnknown tokens.
            ++p;
            kind = tkUnknown;
            break;
        }
        // Shared end of the cases that break: each has set kind and moved p just past its token.
        t.Kind = kind;
        t.Length = p - t.Start;
        Position = p;
        return;
    }
}

} // namespace pascal::reference

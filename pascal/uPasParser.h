// The Pascal lexer: splits a NUL-terminated 8-bit text into tokens, one per call, on demand.
#pragma once

#include <cstdint>
#include <string>

namespace pascal {

enum TTokenKind : uint8_t {
#define TOKEN(Kind) Kind,
#define KEYWORD(Kind, Spelling) Kind,
#include "pascal/uPasTokenKinds.def"
};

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

/// The length of the marker (`{$` or `(*$`) that opens a compiler directive, when the token is a
/// comment piece starting with one; 0 for any other token.
int32_t DirectiveMarkerLength(const TmPasToken& t);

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

    /// Points the parser (and its token) at Text and Position at 0, outside any comment. No scan.
    void SetSource(const char* text);
    /// Moves to offset (0 .. the offset of the text's NUL), outside any comment, and scans there.
    void SetPosition(int32_t offset);
    /// Scans the token at Position into Token() and leaves Position after it.
    void NextToken();
    /// Scans at least once, until the token has the given kind or is tkNull.
    void SkipTo(TTokenKind kind);
    /// True for blanks, line ends and the three comment forms (compiler directives included).
    bool IsFiller() const;
    /// Scans at least once, and on while the token is a filler.
    void NextNonFiller();

private:
    /// The next piece of the comment in progress; opening: length of a delimiter just met.
    void ContinueComment(int32_t opening);
    TTokenKind ClassifyIdentifier(uint32_t upperSum);

    TmPasToken FToken;
};

} // namespace pascal

// The lexer as it stood before its scanner was rewritten for speed, kept as the reference that
// the differential tests and fuzzers compare the production lexer with, token by token. Not for
// use outside tests/ and fuzz/.
#pragma once

#include "pascal/uPasParser.h"

namespace pascal::reference {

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

} // namespace pascal::reference

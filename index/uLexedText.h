#pragma once
// A text lexed once as the interface scanner lexes it, the tokens it acts on kept (blanks and
// `//` comments left out), so that a text scanned again and again (an include file that many
// units read, or one unit twice) is lexed once and scanned from its tokens after that.

#include "pascal/uPasParser.h"

#include <cstdint>
#include <vector>

namespace identifiers {

struct TLexedToken {
    int32_t Start = 0, Length = 0;
    int32_t LineNumber = 0, LineStart = 0; ///< as the lexer counts them
    pascal::TTokenKind Kind = pascal::tkNull;
    bool Continued = false; ///< a later piece of a comment (so never a directive)
};

class TLexedText {
public:
    /// Lexes the NUL-terminated `text`, which must outlive this object.
    explicit TLexedText(const char* text);

    const char* Text() const { return FText; }
    const std::vector<TLexedToken>& Tokens() const { return FTokens; }

private:
    const char* FText;
    std::vector<TLexedToken> FTokens;
};

} // namespace identifiers

/*
 * Lexes a text to its end, keeping each token's position and kind, not its characters.
 */
#include "index/uLexedText.h"

namespace identifiers {

using namespace pascal;

TLexedText::TLexedText(const char* text) : FText(text)
{
    TmPasParser lexer;
    lexer.LineEndsAsRead = true;
    lexer.SetSource(text);
    for (;;) {
        // Taken before NextToken moves the state on: a comment still open here continues in the
        // next token.
        const bool continued = lexer.CommentState != csNone;
        lexer.NextToken();
        const TmPasToken& t = lexer.Token();
        if (t.Kind == tkNull)
            break;
        // Brace comments stay, since directives are written as such.
        if (t.Kind == tkSpace || t.Kind == tkSlashComment)
            continue;
        FTokens.push_back({t.Start, t.Length, t.LineNumber, t.LineStart, t.Kind, continued});
    }
    FTokens.shrink_to_fit();
}

} // namespace identifiers

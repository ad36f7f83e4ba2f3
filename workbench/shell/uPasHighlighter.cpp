#include "uPasHighlighter.h"

#include "pascal/uPasParser.h"

#include <QFont>

#include <string>

namespace workbench {

namespace {

using pascal::TTokenKind;

bool IsReservedWord(TTokenKind kind)
{
    // Words the lexer knows as directives but that serve as plain names and types far more often.
    if (kind == pascal::tkName || kind == pascal::tkIndex || kind == pascal::tkInt64 ||
        kind == pascal::tkLongword)
        return false;
    switch (kind) {
#define KEYWORD(Kind, Spelling) case pascal::Kind:
#include "pascal/uPasTokenKinds.def"
        return true;
    default: return false;
    }
}

TPasHighlighter::TStyle Style(TTokenKind kind, const char* start)
{
    switch (kind) {
    case pascal::tkBraceComment:
    case pascal::tkParenComment:
        // {$...} and (*$...*) are compiler directives
        return (start[0] == '{' ? start[1] : start[2]) == '$' ? TPasHighlighter::stDirective
                                                              : TPasHighlighter::stComment;
    case pascal::tkSlashComment: return TPasHighlighter::stComment;
    case pascal::tkString:
    case pascal::tkBadString:
    case pascal::tkCharCode: return TPasHighlighter::stString;
    case pascal::tkInteger:
    case pascal::tkFloat:
    case pascal::tkHexNumber: return TPasHighlighter::stNumber;
    default: return IsReservedWord(kind) ? TPasHighlighter::stKeyword : TPasHighlighter::stPlain;
    }
}

// The editors show the buffer's bytes one for one as Latin-1 characters.
std::string Bytes(const QString& text)
{
    return text.toLatin1().toStdString();
}

// The state a line leaves for the next: a brace or paren comment still open; none otherwise (a
// line never coloured has none as well, so that colouring one line does not go on colouring the
// ones after it that were never coloured).
int Carried(pascal::TCommentState state)
{
    return state != pascal::csNone && state != pascal::csSlashComment ? int(state) : -1;
}

} // namespace

TPasHighlighter::TPasHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
{
    FFormats[stKeyword].setFontWeight(QFont::Bold);
    FFormats[stKeyword].setForeground(QColor(0x00, 0x00, 0x80));
    FFormats[stComment].setForeground(QColor(0x00, 0x80, 0x00));
    FFormats[stComment].setFontItalic(true);
    FFormats[stDirective].setForeground(QColor(0x00, 0x80, 0x80));
    FFormats[stString].setForeground(QColor(0x80, 0x00, 0x80));
    FFormats[stNumber].setForeground(QColor(0x00, 0x00, 0xFF));
}

TPasHighlighter::TStyle TPasHighlighter::StyleOf(const QString& token)
{
    const std::string text = Bytes(token);
    pascal::TmPasParser parser;
    parser.SetSource(text.c_str());
    parser.NextToken();
    return Style(parser.Token().Kind, text.c_str() + parser.Token().Start);
}

int TPasHighlighter::ColourLine(const QString& text, int previousState,
                                QList<QTextLayout::FormatRange>& ranges) const
{
    ranges.clear();
    // Room for the coloured tokens of most lines, so that the list grows once, not per token.
    ranges.reserve(16);
    const QByteArray line = text.toLatin1(); // ends in a NUL, as the lexer needs
    pascal::TmPasParser parser;
    parser.SetSource(line.constData());
    parser.CommentState = previousState < 0 ? pascal::csNone : pascal::TCommentState(previousState);
    // A comment carried in from the line above has no opening mark on this line.
    const bool continued = parser.CommentState != pascal::csNone;
    for (bool first = true;; first = false) {
        parser.NextToken();
        const pascal::TmPasToken& token = parser.Token();
        if (token.Kind == pascal::tkNull)
            break;
        TStyle style =
            first && continued ? stComment : Style(token.Kind, line.constData() + token.Start);
        if (style != stPlain)
            ranges.push_back({int(token.Start), int(token.Length), FFormats[style]});
    }
    return Carried(parser.CommentState);
}

int TPasHighlighter::StateAfter(const std::string& text, int previousState)
{
    pascal::TmPasParser parser;
    parser.SetSource(text.c_str());
    parser.CommentState = previousState < 0 ? pascal::csNone : pascal::TCommentState(previousState);
    do
        parser.NextToken();
    while (parser.Token().Kind != pascal::tkNull);
    return Carried(parser.CommentState);
}

void TPasHighlighter::highlightBlock(const QString& text)
{
    QList<QTextLayout::FormatRange> ranges;
    setCurrentBlockState(ColourLine(text, previousBlockState(), ranges));
    for (const QTextLayout::FormatRange& range : ranges)
        setFormat(range.start, range.length, range.format);
}

} // namespace workbench

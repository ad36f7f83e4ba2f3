#pragma once
// Pascal syntax colouring for the editors, driven by the add-in's own lexer: reserved words bold,
// comments, directives, strings and numbers coloured. A comment left open at the end of a line
// carries into the next one through the block state.

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextLayout>

#include <string>

namespace workbench {

class TPasHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TPasHighlighter(QTextDocument* document);

    /// What colouring a token kind gets; exposed for the tests.
    enum TStyle { stPlain, stKeyword, stComment, stDirective, stString, stNumber };
    /// The style of the token spelled `token` (one whole token, as the lexer reads it alone).
    static TStyle StyleOf(const QString& token);

    /// Colours one line: its format ranges, given the state the line before ended in (-1 for
    /// none); returns the state this line ends in (a comment carried on, or -1).
    int ColourLine(const QString& text, int previousState,
                   QList<QTextLayout::FormatRange>& ranges) const;

    /// The state that the lines of `text` (CR LF line ends, ending in one) leave for the line
    /// after them, as ColourLine would carry it line by line from `previousState`; one scan.
    static int StateAfter(const std::string& text, int previousState);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat FFormats[6];
};

} // namespace workbench

/*
 * Checks Pascal colouring at two levels. One test passes single tokens to the static style choice
 * and compares style names. The other lets a highlighter format a whole document and turns the
 * italic ranges of each line into a string of dots and c's, so that a comment carried over a line
 * end shows up as text.
 */
#include "workbench/shell/uPasHighlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

using workbench::TPasHighlighter;

const char* StyleName(TPasHighlighter::TStyle style)
{
    // Indexed by the enum value, so the order here must follow the order of TStyle, and a style
    // added there needs a name here or the lookup reads past the end.
    static const char* names[] = {"plain", "keyword", "comment", "directive", "string", "number"};
    return names[style];
}

TEST(PasHighlighter, StyleOfEachTokenForm)
{
    struct {
        const char* token;
        const char* style;
    } rows[] = {
        {"begin", "keyword"},
        {"IMPLEMENTATION", "keyword"},
        {"property", "keyword"},
        {"Name", "plain"},
        {"Int64", "plain"},
        {"TOrder", "plain"},
        {"{ note }", "comment"},
        {"(* note *)", "comment"},
        {"// note", "comment"},
        {"{$R *.dfm}", "directive"},
        {"(*$IFDEF FPC*)", "directive"},
        {"'text'", "string"},
        {"#13", "string"},
        {"42", "number"},
        {"$FF", "number"},
        {"1.5e3", "number"},
        {":=", "plain"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.token);
        EXPECT_STREQ(StyleName(TPasHighlighter::StyleOf(row.token)), row.style);
    }
}

// Which characters of each line are drawn italic (the comment style): "." plain, "c" comment.
std::string RenderComments(const QString& text)
{
    QTextDocument document;
    document.setPlainText(text);
    TPasHighlighter highlighter(&document);
    highlighter.rehighlight();
    std::string out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A block's length counts its separator, so "a { open" has length 9 and gives 8 dots; an
        // empty line gives none.
        std::string line(size_t(block.length() - 1), '.');
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.format.fontItalic())
                for (int i = range.start; i < range.start + range.length; ++i)
                    line[size_t(i)] = 'c';
        out += line + "|";
    }
    return out;
}

TEST(PasHighlighter, CommentsCarryAcrossLines)
{
    EXPECT_EQ(RenderComments("a { open\nstill\nshut } b\nc"), "..cccccc|ccccc|cccccc..|.|");
    EXPECT_EQ(RenderComments("x (* one\n*) y"), "..cccccc|cc..|");
    EXPECT_EQ(RenderComments("// line\nnext"), "ccccccc|....|")
        << "a line comment ends with its line";
}

} // namespace

/*
 * Runs the Pascal scanner over short literal texts and checks the tokens, line numbers, comment
 * state and running counters it reports. Control takes the same path in the tests: SetSource hands
 * over a NUL-terminated text, then NextToken, NextNonFiller, SkipTo or SetPosition move on, and
 * Token() shows the token reached. Lex and Escape turn a whole scan into one printable string, so
 * that a table row can state the expected result as text. The scanner keeps the pointer it is
 * given, so the text has to outlive the scan. Several tests reuse one parser on purpose, to see
 * what a new source or position resets.
 */
#include "pascal/uPasParser.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

using namespace pascal;

namespace {

// Makes control bytes and bytes outside ASCII visible, so that expected strings and failure
// messages stay printable: CR becomes `\r`, byte 0xF6 becomes `\xF6`.
std::string Escape(const std::string& s)
{
    std::string out;
    // The loop variable is unsigned so that bytes from 128 up compare as large values. As a
    // negative char, 0xF6 would be widened to an int with its high bits set and print as more than
    // two hex digits.
    for (unsigned char c : s) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c < 32 || c >= 127) {
            // Four characters and the terminating NUL are needed, as in `\x7F`.
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

// Every token up to and including the first tkNull, as `kind start+length "text"`.
std::string Lex(const std::string& text)
{
    TmPasParser p;
    p.SetSource(text.c_str());
    std::string out;
    // The bound ends the loop even if the scanner stops advancing and does not reach tkNull; the
    // row then fails on a long string instead of hanging.
    for (int guard = 0; guard < 1000; ++guard) {
        p.NextToken();
        const TmPasToken& t = p.Token();
        if (!out.empty())
            out += ' ';
        out += TokenKindName(t.Kind);
        out += ' ' + std::to_string(t.Start) + '+' + std::to_string(t.Length);
        // Leaves before the text is added, which is why expected strings end in a bare `tkNull
        // 5+0` without quotes.
        if (t.Kind == tkNull)
            break;
        out += " \"" + Escape(t.TokenText()) + '"';
    }
    return out;
}

// The text is a std::string rather than a C string so that a row can carry a NUL in the middle.
// That row is built with an explicit length of 3, and its scan is expected to stop at offset 1.
struct TLexRow {
    const char* name;
    std::string text;
    std::string tokens;
};

TEST(PasParser, TokensOfEachForm)
{
    // Start and length are byte offsets, and the tokens need not tile the text. In "a\nb" the LF
    // at offset 1 falls in no token, and in "a\rb" the line end is 1+2 although the next token
    // starts at 2, so the two overlap. For `'it''s'` the first token ends at the inner quote, 0+4,
    // and the rest is a second string, 4+3. Some literals are split, as after \xDF, because a
    // following `e` or `a` would be read as part of the hex escape.
    const TLexRow rows[] = {
        {"empty text", "", "tkNull 0+0"},
        {"keywords in any case", "begin BEGIN Begin",
         "tkBegin 0+5 \"begin\" tkSpace 5+1 \" \" tkBegin 6+5 \"BEGIN\" tkSpace 11+1 \" \" "
         "tkBegin 12+5 \"Begin\" tkNull 17+0"},
        {"Int64 is a keyword, Integer is not", "Int64 Integer",
         "tkInt64 0+5 \"Int64\" tkSpace 5+1 \" \" tkIdentifier 6+7 \"Integer\" tkNull 13+0"},
        {"same character sum as USES", "SUES uses",
         "tkIdentifier 0+4 \"SUES\" tkSpace 4+1 \" \" tkUses 5+4 \"uses\" tkNull 9+0"},
        {"string keyword", "String", "tkStringKeyword 0+6 \"String\" tkNull 6+0"},
        {"words that are keywords everywhere", "Index Name Read",
         "tkIndex 0+5 \"Index\" tkSpace 5+1 \" \" tkName 6+4 \"Name\" tkSpace 10+1 \" \" "
         "tkRead 11+4 \"Read\" tkNull 15+0"},
        {"underscore and digits", "_a1 b_2",
         "tkIdentifier 0+3 \"_a1\" tkSpace 3+1 \" \" tkIdentifier 4+3 \"b_2\" tkNull 7+0"},
        {"long word", "abcdefghijklmnopqrstuvwxyz_____",
         "tkIdentifier 0+31 \"abcdefghijklmnopqrstuvwxyz_____\" tkNull 31+0"},
        {"range", "1..10",
         "tkInteger 0+1 \"1\" tkPoint 1+1 \".\" tkPoint 2+1 \".\" tkInteger 3+2 \"10\" tkNull 5+0"},
        {"float", "1.5", "tkFloat 0+3 \"1.5\" tkNull 3+0"},
        {"exponent", "1E5", "tkInteger 0+3 \"1E5\" tkNull 3+0"},
        {"no sign after the exponent", "1e-5",
         "tkInteger 0+2 \"1e\" tkMinus 2+1 \"-\" tkInteger 3+1 \"5\" tkNull 4+0"},
        {"several points", "1.2.3", "tkFloat 0+5 \"1.2.3\" tkNull 5+0"},
        {"hex number", "$FF", "tkHexNumber 0+3 \"$FF\" tkNull 3+0"},
        {"char codes", "#13#10", "tkCharCode 0+3 \"#13\" tkCharCode 3+3 \"#10\" tkNull 6+0"},
        {"char code then hex", "#$0D", "tkCharCode 0+1 \"#\" tkHexNumber 1+3 \"$0D\" tkNull 4+0"},
        {"string", "'abc'", "tkString 0+5 \"'abc'\" tkNull 5+0"},
        {"empty string", "''", "tkString 0+2 \"''\" tkNull 2+0"},
        {"one quote", "''''", "tkString 0+4 \"''''\" tkNull 4+0"},
        {"doubled quote inside ends the token", "'it''s'",
         "tkString 0+4 \"'it'\" tkString 4+3 \"'s'\" tkNull 7+0"},
        {"doubled quote at the beginning", "'''a'", "tkString 0+5 \"'''a'\" tkNull 5+0"},
        {"unclosed string takes the CR", "'abc\r\nx",
         "tkBadString 0+5 \"'abc\\r\" tkIdentifier 6+1 \"x\" tkNull 7+0"},
        {"unclosed string at the end", "'ab", "tkBadString 0+3 \"'ab\" tkNull 3+0"},
        {"directive is a brace comment", "{$R *.res}",
         "tkBraceComment 0+10 \"{$R *.res}\" tkNull 10+0"},
        {"brace comment over two lines", "{a\r\nb}",
         "tkBraceComment 0+2 \"{a\" tkCommentLineEnd 2+2 \"\\r\\n\" tkBraceComment 4+2 \"b}\" tkNull 6+0"},
        {"empty line inside a comment", "(*a\r\n\r\nb*)",
         "tkParenComment 0+3 \"(*a\" tkCommentLineEnd 3+2 \"\\r\\n\" tkCommentLineEnd 5+2 \"\\r\\n\" "
         "tkParenComment 7+3 \"b*)\" tkNull 10+0"},
        {"unclosed brace comment", "{ab\r\n",
         "tkBraceComment 0+3 \"{ab\" tkCommentLineEnd 3+2 \"\\r\\n\" tkBraceComment 5+0 \"\" tkNull 5+0"},
        {"unclosed comment on one line", "{ab", "tkBraceComment 0+3 \"{ab\" tkNull 3+0"},
        {"slash comment", "// x\r\ny",
         "tkSlashComment 0+4 \"// x\" tkLineEnd 4+2 \"\\r\\n\" tkIdentifier 6+1 \"y\" tkNull 7+0"},
        {"paren comment", "(*x*)", "tkParenComment 0+5 \"(*x*)\" tkNull 5+0"},
        {"(*) opens a comment", "(*)x*)y",
         "tkParenComment 0+6 \"(*)x*)\" tkIdentifier 6+1 \"y\" tkNull 7+0"},
        {"(*) never closed", "(*)", "tkParenComment 0+3 \"(*)\" tkNull 3+0"},
        {"(**) closes", "(**)a", "tkParenComment 0+4 \"(**)\" tkIdentifier 4+1 \"a\" tkNull 5+0"},
        {"brace in paren comment", "(* } *)", "tkParenComment 0+7 \"(* } *)\" tkNull 7+0"},
        {"square brackets of two characters", "(.x.)",
         "tkSquareOpen 0+2 \"(.\" tkIdentifier 2+1 \"x\" tkSquareClose 3+2 \".)\" tkNull 5+0"},
        {"a number takes the point of .)", "1.)",
         "tkFloat 0+2 \"1.\" tkRoundClose 2+1 \")\" tkNull 3+0"},
        {"byte above 127 ends a word",
         "Gr\xF6\xDF"
         "e",
         "tkIdentifier 0+2 \"Gr\" tkUnknown 2+1 \"\\xF6\" tkUnknown 3+1 \"\\xDF\" tkIdentifier 4+1 \"e\" tkNull 5+0"},
        {"NUL ends the text", std::string("a\0b", 3), "tkIdentifier 0+1 \"a\" tkNull 1+0"},
        {"control characters are blanks",
         "\x01\t\x0B\x0C\x0E \x1F"
         "a",
         "tkSpace 0+7 \"\\x01\\x09\\x0B\\x0C\\x0E \\x1F\" tkIdentifier 7+1 \"a\" tkNull 8+0"},
        {"lone CR keeps its length of 2", "a\rb",
         "tkIdentifier 0+1 \"a\" tkLineEnd 1+2 \"\\rb\" tkIdentifier 2+1 \"b\" tkNull 3+0"},
        {"lone LF belongs to no token", "a\nb",
         "tkIdentifier 0+1 \"a\" tkIdentifier 2+1 \"b\" tkNull 3+0"},
    };
    for (const TLexRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Lex(row.text), row.tokens);
    }
}

// NextNonFiller drops the blanks, leaving one kind for each symbol. `.)` and `]` share
// tkSquareClose; the eleven characters from `/` to the backquote give tkSymbol, while `|`, a lone
// `}` and 0x7F give tkUnknown.
TEST(PasParser, SymbolTable)
{
    // Each symbol separated by a blank, so that the two-character forms are tested on their own.
    const std::string text =
        ":= : <= <> < >= > .) . = ; , + - * ( ) [ ] / ! \" % & ? @ \\ ^ ~ ` | } \x7F";
    TmPasParser p;
    p.SetSource(text.c_str());
    std::string kinds;
    for (p.NextNonFiller(); p.Token().Kind != tkNull; p.NextNonFiller())
        kinds += std::string(TokenKindName(p.Token().Kind)) + ' ';
    EXPECT_EQ(
        kinds,
        "tkAssign tkColon tkLessEqual tkNotEqual tkLess tkGreaterEqual tkGreater tkSquareClose "
        "tkPoint tkEqual tkSemicolon tkComma tkPlus tkMinus tkStar tkRoundOpen tkRoundClose "
        "tkSquareOpen tkSquareClose tkSymbol tkSymbol tkSymbol tkSymbol tkSymbol tkSymbol "
        "tkSymbol tkSymbol tkSymbol tkSymbol tkSymbol tkUnknown tkUnknown tkUnknown ");
}

TEST(PasParser, EveryKeywordAndItsName)
{
    // Fixes the size of the keyword table; adding or removing a keyword means changing this number
    // too.
    ASSERT_EQ(KeywordCount(), 104);
    for (int i = 0; i < KeywordCount(); ++i) {
        const std::string upper = KeywordSpelling(i);
        SCOPED_TRACE(upper);
        // The expected enumerator name is derived from the spelling: BEGIN gives "tk" + "B" +
        // "egin", so tkBegin. STRING is the exception, as tkString already names the quoted
        // literal.
        std::string lower = upper, name = "tk";
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        name += upper[0];
        name += upper == "STRING" ? std::string("tringKeyword") : lower.substr(1);
        EXPECT_EQ(TokenKindName(KeywordKind(i)), name);
        // Both cases go through the scanner, since the lookup must ignore case and still report
        // the full length.
        for (const std::string& spelling : {upper, lower}) {
            TmPasParser p;
            p.SetSource(spelling.c_str());
            p.NextToken();
            EXPECT_EQ(p.Token().Kind, KeywordKind(i));
            EXPECT_EQ(p.Token().Length, static_cast<int32_t>(spelling.size()));
        }
        // Same letters, other order: the same character sum, so only the in-place compare tells.
        std::string shuffled(upper.rbegin(), upper.rend());
        // A reversed keyword may itself be a keyword, and then tkIdentifier would be the wrong
        // expectation, so such words are left out.
        bool isKeyword = false;
        for (int j = 0; j < KeywordCount(); ++j)
            isKeyword |= shuffled == KeywordSpelling(j);
        TmPasParser p;
        p.SetSource(shuffled.c_str());
        p.NextToken();
        // Digits sort below 'A' in ASCII. INT64 reversed is 46TNI, which starts with a digit and
        // so is not scanned as a word.
        if (!isKeyword && shuffled[0] >= 'A') {
            EXPECT_EQ(p.Token().Kind, tkIdentifier) << shuffled;
        }
        // A keyword with one more character is a word of its own.
        const std::string longer = lower + "x";
        p.SetSource(longer.c_str());
        p.NextToken();
        EXPECT_EQ(p.Token().Kind, tkIdentifier);
    }
}

TEST(PasParser, WordsCloseToKeywords)
{
    // Keywords are looked up by their first eight characters and their length, so the rows put
    // words beside them that share those and differ only further on, or in length.
    const std::pair<const char*, TTokenKind> rows[] = {
        {"ImplementatioN", tkImplementation},
        {"implemenXation", tkIdentifier},
        {"implementatio", tkIdentifier},
        {"implementations", tkIdentifier},
        {"implementation_or_not_implementation", tkIdentifier},
        {"resourcestrinG", tkResourcestring},
        {"resourcestrinh", tkIdentifier},
        {"Int64", tkInt64},
        {"Int6", tkIdentifier},
        {"Int640", tkIdentifier},
        {"_begin", tkIdentifier},
        {"begin_", tkIdentifier},
        {"BEGIN", tkBegin},
    };
    for (const auto& [word, kind] : rows) {
        SCOPED_TRACE(word);
        // Each word is scanned both as the last thing in the text and with `;x` behind it. The
        // bytes after the word must influence neither the kind nor the length.
        for (const std::string& text : {std::string(word), std::string(word) + ";x"}) {
            TmPasParser p;
            p.SetSource(text.c_str());
            p.NextToken();
            // Comparing names instead of enum values makes a failure readable; the std::string on
            // one side makes it a comparison of text, not of pointers.
            EXPECT_EQ(TokenKindName(p.Token().Kind), std::string(TokenKindName(kind)));
            EXPECT_EQ(p.Token().Length, static_cast<int32_t>(std::strlen(word)));
        }
    }
}

TEST(PasParser, WordAtTheEndOfAPageReadsNoFurther)
{
    // The keyword lookup reads sixteen bytes from a word's start where they lie in its page;
    // a word at a page's end is followed here by a page that may not be read at all.
    const long page = sysconf(_SC_PAGESIZE);
    // Two adjacent pages are mapped so that the byte after the first page surely belongs to this
    // mapping, and its protection can be set.
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* bytes = static_cast<char*>(map);
    // From here on a read of even one byte past the first page stops the process with a memory
    // fault, so an overlong read cannot pass unnoticed.
    ASSERT_EQ(mprotect(bytes + page, page, PROT_NONE), 0);
    // All three words are shorter than sixteen bytes. Even the 14 letters of Implementation plus
    // the NUL make 15, so a sixteen-byte read from its start would touch the closed page.
    const std::pair<std::string, TTokenKind> rows[] = {
        {"begin", tkBegin}, {"Implementation", tkImplementation}, {"implementat", tkIdentifier}};
    for (const auto& [word, kind] : rows) {
        SCOPED_TRACE(word);
        const std::string text = "x " + word;
        // Places the text so that its NUL is the last readable byte. "x begin" has 7 characters
        // and starts 8 bytes before the page's end, which puts `begin` 6 bytes before it.
        char* start = bytes + page - static_cast<long>(text.size()) - 1;
        std::memcpy(start, text.c_str(), text.size() + 1);
        TmPasParser p;
        p.SetSource(start);
        // Three steps are needed to reach the word: the `x`, the blank, then the word itself.
        p.NextToken();
        p.NextToken();
        p.NextToken();
        EXPECT_EQ(p.Token().TokenText(), word);
        EXPECT_EQ(TokenKindName(p.Token().Kind), std::string(TokenKindName(kind)));
        p.NextToken();
        EXPECT_EQ(p.Token().Kind, tkNull);
    }
    munmap(map, 2 * page);
}

// Line numbers count from 0, and lineStart is the offset at which the token's line begins.
struct TLineRow {
    const char* name;
    std::string text;
    std::string lines; // each non-filler token as text@line:lineStart
};

TEST(PasParser, LineNumbers)
{
    const TLineRow rows[] = {
        {"CR LF counts once, at the LF", "a\r\nb\r\n\r\nc", "a@0:0 b@1:3 c@3:8"},
        {"lone CR counts when scanned", "a\rb\rc", "a@0:0 b@1:0 c@2:0"},
        {"lone LF", "a\nb", "a@0:0 b@1:2"},
        {"inside a block comment", "{\r\n\r\n}x\r\ny", "x@2:5 y@3:9"},
        {"after a slash comment", "// x\r\ny", "y@1:6"},
        {"unclosed string at a line end", "'a\r\nb", "'a\\r@0:0 b@1:4"},
    };
    for (const TLineRow& row : rows) {
        SCOPED_TRACE(row.name);
        TmPasParser p;
        p.SetSource(row.text.c_str());
        std::string out;
        for (p.NextNonFiller(); p.Token().Kind != tkNull; p.NextNonFiller()) {
            if (!out.empty())
                out += ' ';
            out += Escape(p.Token().TokenText()) + '@' + std::to_string(p.Token().LineNumber) +
                   ':' + std::to_string(p.Token().LineStart);
        }
        EXPECT_EQ(out, row.lines);
    }
}

// Scanning past the end is allowed: tkNull comes back with the same start and zero length, and
// Position does not run beyond the NUL.
TEST(PasParser, EndOfTextRepeats)
{
    TmPasParser p;
    p.SetSource("a");
    p.NextToken();
    for (int i = 0; i < 3; ++i) {
        p.NextToken();
        EXPECT_EQ(p.Token().Kind, tkNull);
        EXPECT_EQ(p.Token().Start, 1);
        EXPECT_EQ(p.Token().Length, 0);
        EXPECT_EQ(p.Position, 1);
    }
    // The end comes first, even with a comment in progress.
    p.SetSource("{abc");
    p.NextToken();
    EXPECT_EQ(p.CommentState, csBraceComment);
    p.NextToken();
    EXPECT_EQ(p.Token().Kind, tkNull);
    EXPECT_EQ(p.CommentState, csBraceComment);
}

// The state is read after a single NextToken, so it tells whether the next piece would continue
// the comment. A slash comment that runs to the end of the text keeps its state, whereas one
// followed by CR has already left it before the line end is scanned.
TEST(PasParser, CommentStates)
{
    struct TRow {
        const char* name;
        const char* text;
        TCommentState after;
    } rows[] = {
        {"brace piece ends before CR", "{a\r\n", csBraceComment},
        {"paren comment closed", "(*a*)", csNone},
        {"(*) leaves the comment open", "(*)", csParenComment},
        {"slash comment at the end of text", "// a", csSlashComment},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TmPasParser p;
        p.SetSource(row.text);
        p.NextToken();
        EXPECT_EQ(p.CommentState, row.after);
    }
    TmPasParser p;
    p.SetSource("// a\r\nb");
    p.NextToken();
    EXPECT_EQ(p.CommentState, csNone) << "the CR ends a slash comment";
}

TEST(PasParser, SetSourceAndSetPositionLeaveTheComment)
{
    const std::string text = "x {open";
    TmPasParser p;
    p.SetSource(text.c_str());
    // There is no semicolon, so this runs to the end and leaves the brace comment open, which is
    // the state the next call has to undo.
    p.SkipTo(tkSemicolon);
    ASSERT_EQ(p.CommentState, csBraceComment);
    // SetPosition also scans the token at the new offset, so the kind can be checked without
    // NextToken. Were the comment state kept, `x` would come out as comment text.
    p.SetPosition(0);
    EXPECT_EQ(p.Token().Kind, tkIdentifier);
    p.SkipTo(tkSemicolon);
    ASSERT_EQ(p.CommentState, csBraceComment);
    // Unlike SetPosition, SetSource only rewinds: Position is 0, and the first token needs a
    // NextToken of its own.
    p.SetSource(text.c_str());
    EXPECT_EQ(p.CommentState, csNone);
    EXPECT_EQ(p.Position, 0);
    p.NextToken();
    EXPECT_EQ(p.Token().Kind, tkIdentifier);
}

TEST(PasParser, SkipToAndNextNonFiller)
{
    const std::string text = "a; b ; c";
    TmPasParser p;
    p.SetSource(text.c_str());
    p.SkipTo(tkSemicolon);
    EXPECT_EQ(p.Token().Start, 1);
    p.SkipTo(tkSemicolon); // already at a `;`: moves on to the next one
    EXPECT_EQ(p.Token().Start, 5);
    // Only two semicolons exist, at 1 and 5. A search that finds nothing ends at tkNull, so
    // callers must check for it.
    p.SkipTo(tkSemicolon);
    EXPECT_EQ(p.Token().Kind, tkNull);
    // Lands on the `;` at offset 1 and scans it, so the following NextNonFiller passes the blank
    // and yields `b`.
    p.SetPosition(1);
    p.NextNonFiller();
    EXPECT_EQ(p.Token().TokenText(), "b");
    // After `a` only blanks and comments remain; both count as filler, so the next stop is the end
    // of the text.
    p.SetSource("a { } // x");
    p.NextToken();
    p.NextNonFiller();
    EXPECT_EQ(p.Token().Kind, tkNull);
}

TEST(PasParser, Bookkeeping)
{
    // | marks the offsets the fields must hold after the whole text is scanned.
    const std::string marked =
        "unit U; interface type R = record end; C = class(T) a: (.x.); b: [y]; end;\r\n"
        "|implementation begin case z of end |q |;|{c}";
    std::vector<int32_t> marks;
    std::string text;
    // Bars are removed while copying, so the size of the text so far is the offset of the
    // character after the bar. Here the marks come to 76, 111, 113 and 114, and they are used
    // below in that order.
    for (char c : marked) {
        if (c == '|')
            marks.push_back(static_cast<int32_t>(text.size()));
        else
            text += c;
    }
    TmPasParser p;
    p.SetSource(text.c_str());
    p.SkipTo(tkNull);
    EXPECT_EQ(p.ImplementationStart, marks[0]);
    EXPECT_EQ(p.LastIdentifierStart, marks[1]);
    EXPECT_EQ(p.LastSemicolon, marks[2]);
    EXPECT_EQ(p.CommentStart, marks[3]);
    // record +1 end -1, class =1, end 0, begin +1, case +1, end -1
    EXPECT_EQ(p.NestingLevel, 1);
    EXPECT_EQ(p.RoundDepth, 0);
    EXPECT_EQ(p.SquareDepth, 0);
    // The text opens one `(`, one `(.` and one `[`. The expected depths are 1 and 1, so only one
    // of the two square openings is counted.
    p.SetSource("((.[");
    p.SkipTo(tkNull);
    EXPECT_EQ(p.RoundDepth, 1);
    EXPECT_EQ(p.SquareDepth, 1);
    // The round depth carries over from the text before, as SetSource does not clear it: it starts
    // at 1, the first `)` brings it to 0 and the second wraps it to 255. Starting from 0 it would
    // end at 254, so the order of these scans matters.
    p.SetSource("))");
    p.SkipTo(tkNull);
    EXPECT_EQ(p.RoundDepth, 255) << "an 8-bit counter";
}

// Before SetSource there is no text and no scanned token. Afterwards both the parser and its token
// hold the very pointer passed in, even before the first NextToken; the text is not copied, so its
// owner must keep it alive.
TEST(PasParser, FreshParserAndToken)
{
    TmPasParser p;
    EXPECT_EQ(p.Token().Kind, tkNotScanned);
    EXPECT_EQ(p.CommentState, csNone);
    EXPECT_EQ(p.Token().Source, nullptr);
    const char* text = "ab";
    p.SetSource(text);
    EXPECT_EQ(p.Token().Source, text);
    EXPECT_EQ(p.Source, text);
}

} // namespace

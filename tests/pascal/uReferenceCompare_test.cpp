// The lexer and the uses walk against their references (the versions before their rewrite for
// speed): the same tokens and the same lists on every file of the corpus and on texts made to
// trip the shortcuts (the look-ahead that ends a walk early, the block-wise byte classes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pascal/uCorpusFiles.h"
#include "tests/pascal/uReferenceCompare.h"

using namespace pascal;
namespace fs = std::filesystem;

namespace {

constexpr std::initializer_list<const char*> kCorpusExtensions = {".pas", ".pp",  ".inc",
                                                                  ".dpr", ".lpr", ".lpk"};

TEST(ReferenceCompare, LexerScansTheCorpusAsTheReference)
{
    size_t files = 0;
    std::vector<std::string> faults;
    ForEachCorpusFile(kCorpusExtensions, [&](const fs::path& file, const std::string& raw) {
        ++files;
        // As an editor buffer holds it, and as read (lone LFs, odd line ends).
        for (const std::string& text : {ToCrLf(raw), raw})
            if (const std::string fault = CompareLexers(text); !fault.empty() && faults.size() < 5)
                faults.push_back(file.string() + ": " + fault);
    });
    EXPECT_GT(files, 0u);
    EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST(ReferenceCompare, UsesWalkListsTheCorpusAsTheReference)
{
    size_t files = 0, lists = 0;
    std::vector<std::string> faults;
    ForEachCorpusFile(kCorpusExtensions, [&](const fs::path& file, const std::string& raw) {
        ++files;
        lists += WalkUsesFile(raw, leAsRead).Lists.size();
        if (const std::string fault = CompareWalks(raw); !fault.empty() && faults.size() < 5)
            faults.push_back(file.string() + ": " + fault);
    });
    EXPECT_GT(lists, files / 2);
    EXPECT_TRUE(faults.empty()) << faults.front();
}

// Texts in which a word far ahead, or one that only looks like a word, decides what the walk
// gives; each in CR LF, LF and CR form.
TEST(ReferenceCompare, UsesWalkAgreesWhereTheLookAheadDecides)
{
    const std::vector<std::string> texts = {
        // A second unit after the end of the first: its clauses are listed (under the first's
        // heading, in its implementation part).
        "unit A;\ninterface\nuses X;\nimplementation\nuses Y;\nend.\nunit B;\ninterface\n"
        "uses Z;\nimplementation\nend.\n",
        // A clause in each branch of a conditional, after the implementation clause.
        "unit A;\ninterface\nimplementation\n{$IFDEF W}\nuses P;\n{$ELSE}\nuses Q, R;\n{$ENDIF}\n"
        "procedure F;\nbegin\nend;\nend.\n",
        // The word in comments and strings, and as part of other words.
        "unit A;\ninterface\nimplementation\nuses Y; // uses Z\n{ uses W }\n(* uses V *)\n"
        "const S = 'uses T;'; FUses = 1; Uses_ = 2; Causes = 3;\nend.\n",
        // A comment running on over a line end hides a clause in LF text only when read as CR LF
        // wrongly.
        "program P; // a note\nuses A,\n  B; // uses C\nbegin\nend.\n",
        "program P;\n//uses Hidden;\nuses Shown;\nbegin end.\n",
        // Numbers and hexadecimal digits before the word: the lexer starts a word there.
        "unit A;\ninterface\nimplementation\nconst X = $ABuses Y;\nconst Z = 1Euses W;\n"
        "const V = 12uses U;\nend.\n",
        // An include file: no heading, until one stands far ahead.
        "procedure F;\nbegin\nend;\n{ the unit is elsewhere }\nuses A;\n",
        "procedure F;\nbegin\nend;\n// unit X\nunit Y;\nuses B;\nimplementation\nuses C;\nend.\n",
        "{$IFDEF X}\nlibrary L;\n{$ENDIF}\nuses D;\nbegin end.\n",
        // The implementation keyword in a comment, a string and for real.
        "unit A;\ninterface\n// implementation notes\nuses X;\nconst S = 'implementation';\n"
        "implementation\nuses Y;\nend.\n",
        "unit A;\ninterface\nuses X;\n{ implementation\nuses Hidden; }\nimplementation\nend.\n",
        // A directive whose comment runs on over a line end, and a comment's later line that
        // starts like a directive: only the first piece of a comment is one.
        "unit A;\ninterface\nuses {$IFDEF X\n}A; {$ELSE} B; {$ENDIF}\nimplementation\nend.\n",
        "unit A;\ninterface\nuses {$IFDEF X} A; { a note\n{$ELSE} } B;\n{$ENDIF}\nimplementation\n"
        "end.\n",
        // A package's lists.
        "package P;\nrequires rtl, lcl;\ncontains a in 'a.pas', b;\nend.\n",
        // Unclosed comments and strings.
        "unit A;\ninterface\nimplementation\n{ never closed\nuses X;\n",
        "unit A;\ninterface\nimplementation\nconst S = 'open\nuses X;\nend.\n",
        "unit A;\ninterface\nimplementation\n(*)uses X;*)\nuses Y;\nend.\n",
        "unit A;\ninterface\nimplementation\nuses Y;\nconst C = 1;\n(*)uses X;*)\nend.\n",
        // After a point: a number that goes on (a word then starts after it), or a name.
        "unit A;\ninterface\nimplementation\nuses Y;\nconst C = 1.e5uses X;\nend.\n",
        "unit A;\ninterface\nimplementation\nuses Y;\nconst C = R.Euses;\nconst D = R.uses;\nend.\n",
        // A byte order mark and a headless program.
        "\xEF\xBB\xBFuses A, B;\nbegin\nend.\n",
    };
    for (const std::string& lf : texts) {
        std::string crlf, cr;
        for (char c : lf) {
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            cr += c == '\n' ? '\r' : c;
        }
        for (const std::string& text : {lf, crlf, cr}) {
            EXPECT_EQ(CompareWalks(text), "") << text;
            EXPECT_EQ(CompareLexers(text), "") << text;
        }
    }
}

// Words and blanks across the 64-byte blocks the lexer classifies at once, and keywords whose
// hash slot is shared with other words: every offset of every block.
TEST(ReferenceCompare, LexerAgreesAcrossBlockBoundaries)
{
    const std::string pieces[] = {"implementation",
                                  "Implementations",
                                  "x",
                                  "_a1",
                                  "BEGIN",
                                  "StringResource",
                                  "begi",
                                  "ends",
                                  "   ",
                                  "\t\x0b",
                                  "1..2",
                                  "$FFe",
                                  "#13",
                                  "'it''s'",
                                  "(*)",
                                  "{$I x}",
                                  "// c",
                                  ";",
                                  ",",
                                  "\x80",
                                  "\r\n",
                                  "\n",
                                  "\r"};
    for (size_t shift = 0; shift < 64; ++shift) {
        std::string text(shift, ' ');
        for (size_t i = 0; text.size() < 400; ++i)
            text += pieces[(i * 7 + shift) % std::size(pieces)] + (i % 3 ? " " : "");
        EXPECT_EQ(CompareLexers(text), "") << "shift " << shift;
        EXPECT_EQ(CompareLexers(text, 5, 2), "") << "shift " << shift << ", with SetPosition";
    }
}

} // namespace

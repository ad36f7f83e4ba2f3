/*
 * Checks the functions that locate, scan, search and edit uses clauses in Pascal source held as a
 * string. Expected offsets are written into the sample text as markers: Strip takes them out
 * before the call, and MarkOf or Render relates the results to them afterwards. Offsets are
 * zero-based byte positions in the stripped text, and -1 stands for not found. Most tests loop
 * over a table of rows and name the current row through SCOPED_TRACE, so a failure can be tied to
 * its sample.
 */
#include "pascal/uUsesParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace pascal;

namespace {

// Removes every <NAME> marker and returns the plain text; Marks receives each name's offset.
std::string Strip(const std::string& marked, std::vector<std::pair<std::string, int32_t>>* marks)
{
    std::string text;
    // Each offset is the length of the output so far, so earlier markers do not shift later ones:
    // "uses <F>A<E>;" gives F = 5 and E = 6. Every < opens a marker and needs its >, which means a
    // sample cannot use < as a Pascal operator.
    for (size_t i = 0; i < marked.size(); ++i) {
        if (marked[i] == '<') {
            size_t close = marked.find('>', i);
            if (marks)
                marks->push_back(
                    {marked.substr(i + 1, close - i - 1), static_cast<int32_t>(text.size())});
            // The loop's own increment then steps past the closing bracket.
            i = close;
        } else {
            text += marked[i];
        }
    }
    return text;
}

// Returns the offset of the first marker with this name, or -1 when the sample has none. That is
// also the value the tested functions give for not found, so leaving a marker out of a row is how
// the row expects a failed search.
int32_t MarkOf(const std::string& marked, const std::string& name)
{
    std::vector<std::pair<std::string, int32_t>> marks;
    Strip(marked, &marks);
    for (auto& [n, at] : marks)
        if (n == name)
            return at;
    return -1;
}

// The text with a <NAME> marker inserted at each found offset; "-1" results are listed after.
std::string Render(const std::string& text, std::vector<std::pair<std::string, int32_t>> results)
{
    // Sorting by offset lets the text be copied in one forward pass. Because the sort is stable,
    // results with equal offsets keep the order in which the caller passed them. This fixes the
    // order of the names after "-1:", where a row must list them as the call to Render does, such
    // as IE, IU, ME, MU.
    std::stable_sort(results.begin(), results.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::string out, missing;
    size_t at = 0;
    for (auto& [name, offset] : results) {
        if (offset < 0) {
            missing += " " + name;
            continue;
        }
        // Copies the text between the previous marker and this one. Two results at the same offset
        // give an empty piece and adjacent markers.
        out += text.substr(at, static_cast<size_t>(offset) - at) + "<" + name + ">";
        at = static_cast<size_t>(offset);
    }
    out += text.substr(at);
    return missing.empty() ? out : out + "  -1:" + missing;
}

// A row whose expected results are part of its text: found offsets as markers, failed ones in the
// suffix. Comparing it with the output of Render checks every result of a call at once and shows a
// mismatch as two readable texts.
struct TMarkedRow {
    const char* name;
    std::string marked; // the text, with markers where results are expected; "  -1: ..." after
};

// Recovers the input from a row by cutting the suffix of missing results, then the markers.
// Without a suffix, find returns npos and substr keeps the whole string.
std::string TextOf(const std::string& marked)
{
    return Strip(marked.substr(0, marked.find("  -1:")), nullptr);
}

TEST(UsesParser, LocateUnitSections)
{
    // IE and ME mark the ends of the interface and implementation keywords, IU and MU the starts
    // of the uses keywords. A clause is reported only when both section keywords are found in that
    // order: with no implementation, IU is -1 even though a uses follows interface. MU is simply
    // the second uses when the first stands before implementation, so it can lie ahead of ME in a
    // conditional list.
    const TMarkedRow rows[] = {
        {"both clauses", "unit U; interface<IE> <IU>uses A; implementation<ME> <MU>uses B; end."},
        {"no clause", "unit U; interface<IE> implementation<ME> end.  -1: IU MU"},
        {"only the implementation part's",
         "unit U; interface<IE> implementation<ME> <MU>uses B; end.  -1: IU"},
        {"uses in comments and strings",
         "unit U; interface<IE> {uses X;} const S = 'uses'; (* uses *)\r\n"
         "implementation<ME> // uses Y\r\nend.  -1: IU MU"},
        {"a program", "program P; uses A; begin end.  -1: IE IU ME MU"},
        {"interface without implementation", "unit U; interface<IE> uses A;  -1: IU ME MU"},
        {"second clause of a conditional list is taken for the implementation's",
         "unit U; interface<IE> {$IFDEF X}<IU>uses A;{$ELSE}<MU>uses B;{$ENDIF} implementation<ME> end."},
        {"keywords in any case",
         "UNIT U; Interface<IE>\r\n<IU>USES A;\r\nIMPLEMENTATION<ME>\r\n<MU>Uses B;"},
        {"implementation before interface",
         "unit U; implementation interface<IE> uses A;  -1: IU ME MU"},
    };
    for (const TMarkedRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = TextOf(row.marked);
        // Starting from 0 instead of -1 keeps an output that was not written from passing as not
        // found; it would show up as a marker at the start of the text.
        int32_t ie = 0, iu = 0, me = 0, mu = 0;
        LocateUnitSections(text, ie, iu, me, mu);
        EXPECT_EQ(Render(text, {{"IE", ie}, {"IU", iu}, {"ME", me}, {"MU", mu}}), row.marked);
    }
}

TEST(UsesParser, HasClauseAlternatives)
{
    // One clause per section is the normal case, so a unit with an interface and an implementation
    // clause has no alternatives. A second uses within the same section makes the result true, and
    // so does a second implementation keyword, even where the text holds a single uses. Words in
    // comments and strings do not count.
    struct TRow {
        const char* name;
        std::string text;
        bool alternatives;
    } rows[] = {
        {"a unit's two clauses", "unit U; interface uses A; implementation uses B; end.", false},
        {"the implementation's only", "unit U; interface implementation uses B; end.", false},
        {"a program's clause", "program P; uses A, B; begin end.", false},
        {"nothing", "unit U; interface implementation end.", false},
        {"two in the interface",
         "unit U; interface {$IFDEF X} uses A; {$ELSE} uses B; {$ENDIF} implementation end.", true},
        {"two in the interface and the implementation's",
         "unit U; interface {$IFDEF X} uses A; {$ELSE} uses B; {$ENDIF} implementation uses C; end.",
         true},
        {"two in the implementation",
         "unit U; interface implementation {$IFDEF X} uses A; {$ELSE} uses B; {$ENDIF} end.", true},
        {"two in a program", "program P; {$IFDEF X} uses A; {$ELSE} uses B; {$ENDIF} begin end.",
         true},
        {"the implementation keyword in both branches",
         "unit U; interface {$IFDEF X} implementation uses A; {$ELSE} implementation {$ENDIF} end.",
         true},
        {"implementation in a comment", "unit U; interface { implementation } implementation end.",
         false},
        {"uses in comments and strings",
         "program P; uses A; { uses B; } const S = 'uses C;'; begin end.", false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HasClauseAlternatives(row.text), row.alternatives);
    }
}

TEST(UsesParser, LocateProgramUses)
{
    // HE is the offset just past the first semicolon after the heading, PU the start of the uses
    // keyword. The two are found independently: a heading without its semicolon gives HE = -1
    // while PU may still be found. In a unit both are -1, although the text contains a uses.
    const TMarkedRow rows[] = {
        {"heading without uses", "program P;<HE>\r\n\r\nbegin\r\nend.  -1: PU"},
        {"heading and uses", "program P;<HE>\r\n<PU>uses A, B in 'b.pas';\r\nbegin end."},
        {"library", "library L;<HE> <PU>uses A; exports F; end."},
        {"heading with parameters", "program P(input, output);<HE> <PU>uses A;"},
        {"no semicolon after the heading", "program P  -1: HE PU"},
        {"no semicolon, uses after it", "program P <PU>uses A  -1: HE"},
        {"the search after an unclosed comment starts afresh",
         "program P <PU>uses A {open  -1: HE"},
        {"a unit", "unit U; interface uses A; implementation end.  -1: HE PU"},
        {"program only in a comment", "{program X;} unit U;  -1: HE PU"},
    };
    for (const TMarkedRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = TextOf(row.marked);
        int32_t he = 0, pu = 0;
        LocateProgramUses(text, he, pu);
        EXPECT_EQ(Render(text, {{"HE", he}, {"PU", pu}}), row.marked);
    }
    // The same result as a plain number: "program P;" takes up offsets 0 to 9, so the heading ends
    // at 10.
    int32_t he = 0, pu = 0;
    LocateProgramUses("program P;\r\n\r\nbegin\r\nend.", he, pu);
    EXPECT_EQ(he, 10);
}

TEST(UsesParser, ProgramClauseInsertPoint)
{
    // <IP> marks where a new clause goes; the heading ends at the first `;`.
    const TMarkedRow rows[] = {
        {"nothing after the heading", "program P;<IP>\r\n\r\nbegin\r\nend."},
        {"a mode and a switch", "program P;\r\n\r\n{$mode objfpc}{$H+}<IP>\r\n\r\nbegin end."},
        {"directives among comments and blank lines",
         "program P;\r\n{ a tool }\r\n{$APPTYPE CONSOLE}\r\n// notes\r\n(*$H+*)<IP>\r\nconst C = 1;"},
        {"a directive over two lines", "program P;\r\n{$mode\r\n objfpc}<IP>\r\nbegin end."},
        {"a whole conditional block of switches",
         "program P;\r\n{$IFDEF FPC}\r\n{$mode delphi}\r\n{$ENDIF}<IP>\r\nbegin end."},
        {"a conditional block left open is not entered",
         "program P;\r\n{$H+}<IP>\r\n{$IFDEF FPC}\r\nconst C = 1;\r\n{$ENDIF}\r\nbegin end."},
        {"the heading inside a block: stays in it",
         "{$IFDEF A}program P;<IP>\r\n{$ENDIF}\r\n{$mode objfpc}\r\nbegin end."},
        {"a comment only", "program P;<IP> { a tool }\r\nbegin end."},
        {"a directive after the first declaration is not reached",
         "program P;<IP>\r\nconst C = 1;\r\n{$H+}\r\nbegin end."},
    };
    // The point moves from the heading's end to the end of the last directive, or of the last
    // complete conditional block, that precedes the first declaration. Comments and blank lines
    // are passed over but do not move it by themselves. A block that contains a declaration is
    // left alone as a whole, so the new clause does not end up under its condition.
    for (const TMarkedRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = TextOf(row.marked);
        int32_t he = 0, pu = 0;
        LocateProgramUses(text, he, pu);
        // An offset of -1 would be no valid start for the next call. ASSERT leaves the whole test,
        // so the remaining rows are not run either.
        ASSERT_NE(he, -1);
        EXPECT_EQ(Render(text, {{"IP", ProgramClauseInsertPoint(text, he)}}), row.marked);
    }
    // With the heading's end equal to the text's length there is nothing left to scan, and the
    // offset comes back unchanged.
    EXPECT_EQ(ProgramClauseInsertPoint("program P;", 10), 10) << "at the end of the text";
}

TEST(UsesParser, StartsAsProgram)
{
    // The first token outside comments decides, and library counts as well as program. A heading
    // word inside a comment does not.
    EXPECT_TRUE(StartsAsProgram("{ a tool }\r\nprogram hello;\r\nbegin end."));
    EXPECT_TRUE(StartsAsProgram("library L; exports F; end."));
    EXPECT_FALSE(StartsAsProgram("unit U; interface implementation end."));
    EXPECT_FALSE(StartsAsProgram("{program X;} unit U;"));
    EXPECT_FALSE(StartsAsProgram(""));
    // A UTF-8 byte order mark before the heading does not hide it.
    EXPECT_TRUE(StartsAsProgram("\xEF\xBB\xBFprogram hello;\r\nbegin end."));
    EXPECT_TRUE(StartsAsProgram("\xEF\xBB\xBF{ a tool }\nlibrary L; end."));
    // Skipping the mark must only expose the first keyword, not change the answer for a unit.
    EXPECT_FALSE(StartsAsProgram("\xEF\xBB\xBFunit U; interface implementation end."));
}

TEST(UsesParser, StartsAsUnit)
{
    EXPECT_TRUE(StartsAsUnit("unit U; interface implementation end."));
    EXPECT_TRUE(StartsAsUnit("\xEF\xBB\xBFunit U;\r\ninterface implementation end."));
    EXPECT_TRUE(StartsAsUnit("\xEF\xBB\xBF{$mode objfpc} unit U;"));
    EXPECT_FALSE(StartsAsUnit("\xEF\xBB\xBFprogram P; begin end."));
    EXPECT_FALSE(StartsAsUnit("{unit X;} program P;"));
    // Two of the three bytes of the mark are not a mark, and the text is shorter than the sequence
    // it is compared with.
    EXPECT_FALSE(StartsAsUnit("\xEF\xBB"));
    EXPECT_FALSE(StartsAsUnit(""));
}

TEST(UsesParser, ListEndsInConditionalBranch)
{
    // The locator's texts have CR LF line ends, as the editor's buffers do.
    struct TRow {
        // The result tells whether the list's semicolon lies within a conditional block opened
        // inside the list. Blocks closed before the semicolon do not count, however many entries
        // they hold. A brace comment ends at its first closing brace, so the $IFDEF written inside
        // one opens nothing.
        const char* name;
        std::string text;
        bool conditional;
    } rows[] = {
        {"plain list", "uses A, B;", false},
        {"a whole block inside the list", "uses A {$IFDEF X}, B{$ELSE}, C{$ENDIF};", false},
        {"a block of entries before the end",
         "uses\r\n{$IFDEF UNIX}\r\n  cthreads,\r\n{$ENDIF}\r\n  A;", false},
        {"the end in the first branch",
         "uses A,\r\n{$IFDEF X}\r\n  B;\r\n{$ELSE}\r\n  C;\r\n{$ENDIF}", true},
        {"the end in a nested block", "uses A {$IF X}{$IFDEF Y}, B; {$ENDIF}{$IFEND}", true},
        {"a parenthesis directive", "uses A, (*$IFNDEF X*) B; (*$ENDIF*)", true},
        {"a directive inside a comment", "uses A, { note\r\n{$IFDEF X here } B;", false},
        {"a directive in a line comment", "uses A, // {$IFDEF X}\r\n B;", false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // This variable is both input and output: it enters as the offset of uses and leaves as
        // the offset of the semicolon. For "uses A, B;" it goes from 0 to 9.
        int32_t listEnd = 0;
        // Only a completed scan leaves the semicolon's offset in listEnd; after a failed one it is
        // the place where the scan stopped, and the next check would mean nothing.
        ASSERT_TRUE(ScanUsesList(listEnd, row.text, false));
        EXPECT_EQ(ListEndsInConditionalBranch(row.text, 0, listEnd), row.conditional);
    }
    EXPECT_FALSE(ListEndsInConditionalBranch("uses A;", 0, 99)) << "an end outside the text";
}

TEST(UsesParser, ScanUsesList)
{
    // U is where the scan starts and L where it must stop. The result is true only when L is the
    // list's semicolon; otherwise L is the token that stopped the scan, or the end of the text.
    // With allowIn false, the in of a program's entry stops it. The scan looks at the kinds of
    // tokens and not at their order, which is why "A B" and a lone comma pass.
    struct TRow {
        const char* name;
        std::string marked;
        bool allowIn;
        bool result;
    } rows[] = {
        {"dotted names", "<U>uses A, B.C, D<L>;", false, true},
        {"in clause in a unit's list", "<U>uses Forms, Unit1 <L>in 'Unit1.pas' {Form1};", false,
         false},
        {"in clause in a program's list", "<U>uses Forms, Unit1 in 'Unit1.pas' {Form1}<L>;", true,
         true},
        {"keyword as unit name", "<U>uses <L>Index;", false, false},
        {"directives are fillers", "<U>uses A, {$IFDEF X} B, {$ELSE} C, {$ENDIF} D<L>;", false,
         true},
        {"text ends inside the list", "<U>uses A,\r\n  B<L>", false, false},
        {"order is not checked", "<U>uses A B<L>;", false, true},
        {"commas only", "<U>uses ,<L>;", false, true},
        {"string in a unit's list", "<U>uses A, <L>'x';", false, false},
        {"unclosed path", "<U>uses A in <L>'x", true, false},
        {"walk from a later uses", "uses A; <U>uses B<L>;", false, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = Strip(row.marked, nullptr);
        int32_t position = MarkOf(row.marked, "U");
        EXPECT_EQ(ScanUsesList(position, text, row.allowIn), row.result);
        EXPECT_EQ(position, MarkOf(row.marked, "L"));
    }
    const std::string text = "uses A;";
    // The text is 7 characters long, so 8 is the first offset beyond its end. Such a start must
    // fail and leave the position as it was.
    for (int32_t outside : {-1, 8, 1000}) {
        int32_t position = outside;
        EXPECT_FALSE(ScanUsesList(position, text, true));
        EXPECT_EQ(position, outside);
    }
}

TEST(UsesParser, IsBeforeImplementation)
{
    // Only the first implementation keyword outside comments counts, and the offset must lie
    // strictly before it: the keyword's own first character gives false. With no such keyword the
    // result is true for any offset tried here, even the end of the text.
    struct TRow {
        const char* name;
        std::string marked;
        bool before;
    } rows[] = {
        {"before", "unit U; interface <O>x implementation end.", true},
        {"on the keyword's first character", "unit U; interface <O>implementation end.", false},
        {"after", "unit U; interface implementation <O>end.", false},
        {"keyword only in a comment", "unit U; interface {implementation} <O>end.", true},
        {"no keyword, offset at the end", "program P; begin end.<O>", true},
        {"second keyword does not count", "implementation <O>x implementation", false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsBeforeImplementation(Strip(row.marked, nullptr), MarkOf(row.marked, "O")),
                  row.before);
    }
}

TEST(UsesParser, FindUsedUnit)
{
    // <F> is the expected result, <E> the end of the entry; ClauseIndex -1 means "not found".
    struct TRow {
        // A name matches only as a whole entry, compared without regard to case and with fillers
        // between its parts ignored; neither Foo nor Bar is found in Foo.Bar. Clauses are numbered
        // in the order met, so an implementation clause that comes first has index 0, and the
        // search ends after the second clause. The end excludes a program entry's path and form
        // comment.
        const char* name;
        std::string marked;
        std::string unit;
        int32_t clause;
    } rows[] = {
        {"case-insensitive", "uses SysUtils, <F>Classes<E>;", "classes", 0},
        {"implementation clause after an interface clause",
         "unit U; interface uses A; implementation uses <F>B<E>;", "b", 1},
        {"only clause, in the implementation part",
         "unit U; interface implementation uses <F>B<E>;", "B", 0},
        {"in a comment only", "uses A {B}, C;", "B", -1},
        {"dotted name as a whole", "uses <F>Foo.Bar<E>;", "Foo.Bar", 0},
        {"never the last part of a dotted name", "uses Foo.Bar;", "Bar", -1},
        {"never the first part of a dotted name", "uses Foo.Bar;", "Foo", -1},
        {"prefix of a dotted name", "uses A.B.C;", "A.B", -1},
        {"fillers between the parts", "uses <F>Foo {x} .\r\n  Bar<E>, Baz;", "foo.bar", 0},
        {"plain name after its dotted namesake", "uses Lib.Unit1, <F>Unit1<E>;", "Unit1", 0},
        {"dotted name after its plain namesake", "uses Unit1, <F>Lib.Unit1<E>;", "LIB.UNIT1", 0},
        {"program entry with a path", "program P; uses Forms, <F>Unit1<E> in 'Unit1.pas' {Form1};",
         "unit1", 0},
        {"path is not a name", "uses A in 'Unit1.pas';", "Unit1", -1},
        {"first match wins", "uses <F>A<E>, A;", "a", 0},
        {"third clause is not searched", "uses A; uses B; uses C;", "C", -1},
        {"longer name", "uses Classes;", "Class", -1},
        {"shorter name", "uses Class1;", "Class12", -1},
        {"no uses at all", "unit U; interface implementation end.", "U", -1},
        {"conditional list", "uses A, {$IFDEF X} <F>B<E>, {$ENDIF} C;", "B", 0},
        {"never the first part before a keyword part", "uses Lib.Index, B;", "Lib", -1},
        {"a dotted name with a keyword part is not read", "uses Lib.Index, B;", "Lib.Index", -1},
        {"the entry after it is", "uses Lib.Index, <F>B<E>;", "B", 0},
        {"never the part after a keyword part", "uses Index.Foo, B;", "Foo", -1},
        {"never a part next to two points", "uses Lib..Foo, B;", "Lib", -1},
        {"nor the part after them", "uses Lib..Foo, B;", "Foo", -1},
        {"never a name that ends in a point", "uses Lib., B;", "Lib", -1},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = Strip(row.marked, nullptr);
        // The value -7 is neither a valid index nor the -1 for not found, so an output left
        // unwritten shows. A failed search must set end to -1, as MarkOf returns for the missing
        // marker.
        int32_t clause = -7, end = -7;
        int32_t found = FindUsedUnit(text, row.unit, clause, &end);
        EXPECT_EQ(found, MarkOf(row.marked, "F"));
        EXPECT_EQ(end, MarkOf(row.marked, "E"));
        // For a failed search the index is not the row's concern; it is checked separately after
        // the loop.
        if (row.clause >= 0) {
            EXPECT_EQ(clause, row.clause);
        }
        // The quick look never passes over a text that names the unit.
        if (found != -1) {
            // MayNameUnit may say yes to a text without the unit, but a no for one that has it
            // would make a caller that relies on it miss the entry. Hence the check runs on every
            // row with a match.
            EXPECT_TRUE(MayNameUnit(text, row.unit));
        }
    }
    EXPECT_FALSE(MayNameUnit("uses SysUtils, Classes;", "Forms"));
    EXPECT_FALSE(MayNameUnit("uses Foo.Bar;", "Baz.Bar")) << "the first part decides";
    int32_t clause = -7;
    // The end pointer is optional and left out here. The index is set even though nothing matched:
    // both clauses were searched, so it is 1.
    EXPECT_EQ(FindUsedUnit("uses A; uses B;", "Z", clause), -1);
    EXPECT_EQ(clause, 1) << "the clause searched last";
}

TEST(UsesParser, UsesEntryExtentLeavesAValidList)
{
    // `|` marks the entry's start; the expected text is what removing the extent leaves, or
    // Refused when the entry cannot be taken out alone.
    const std::string Refused = "(refused)";
    // An extent is one contiguous range whose removal must leave a valid list in every conditional
    // branch. A middle or first entry takes the comma after it, the last one the comma before it,
    // and an only entry the whole clause. In "uses A, B;" removing B moves start from 8 back to 6
    // and returns 9, leaving "uses A;". Where branches would need different commas removed, as for
    // D after "B, {$IFDEF FPC} C, {$ENDIF}", the entry is refused.
    struct TRow {
        const char* name;
        std::string marked;
        std::string after;
    } rows[] = {
        {"middle entry", "uses A, |B, C;", "uses A, C;"},
        {"first entry", "uses |A, B;", "uses B;"},
        {"one entry per line, comment after", "uses\r\n  A,\r\n  |B, // b\r\n  C;",
         "uses\r\n  A,\r\n  C;"},
        {"a directive after the comma stays", "uses A, |B, {$IFDEF X} C, {$ENDIF} D;",
         "uses A, {$IFDEF X} C, {$ENDIF} D;"},
        {"first entry before a conditional one", "uses |A,{$IFDEF UNIX}cthreads,{$ENDIF} Classes;",
         "uses {$IFDEF UNIX}cthreads,{$ENDIF} Classes;"},
        {"a directive on the next line stays",
         "uses\r\n  |A,\r\n  (*$IFDEF X*) B, (*$ENDIF*)\r\n  C;",
         "uses\r\n  (*$IFDEF X*) B, (*$ENDIF*)\r\n  C;"},
        {"last entry takes the comma before it", "uses A, |B;", "uses A;"},
        {"last entry on a line of its own", "uses\r\n  A,\r\n  |B;\r\n", "uses\r\n  A;\r\n"},
        {"what lies between the comma and the last entry", "uses A, {x} |B;", "uses A;"},
        {"the comment of the entry before stays", "uses A {a}, |B;", "uses A {a};"},
        {"the directive after the last entry stays", "uses A\r\n  {$IFDEF X}, |B{$ENDIF};",
         "uses A\r\n  {$IFDEF X}{$ENDIF};"},
        {"only entry takes the whole clause", "interface\r\n\r\nuses\r\n  |A;\r\n\r\ntype",
         "interface\r\n\r\n\r\n\r\ntype"},
        {"only entry with a path and comment", "x; uses |Unit1 in 'Unit1.pas' {Form1}; begin",
         "x;  begin"},
        {"dotted middle entry", "uses |Lib.Unit1, A;", "uses A;"},
        {"dotted last entry", "uses A, |Lib . Unit1;", "uses A;"},
        {"program entry with a path, last", "uses Forms, |Unit1 in 'Unit1.pas' {Form1};",
         "uses Forms {Form1};"},
        {"program entry with a path, middle", "uses |Unit1 in 'Unit1.pas' {Form1},\r\n  Forms;",
         "uses Forms;"},
        {"no comma and no uses before: the name alone", "uses A |B;", "uses A ;"},
        {"list without its semicolon: the name alone", "uses |A", "uses "},
        {"a comment before the entry is scanned as one", "{ uses, } uses A, |B;",
         "{ uses, } uses A;"},
        // Directives: every branch of the list left behind stays a list.
        {"the last entry after a conditional one", "uses B, {$IFDEF FPC} C, {$ENDIF} |D;", Refused},
        {"the first entry before a conditional comma", "uses |B {$IFDEF FPC}, C{$ENDIF};", Refused},
        {"a middle entry before a conditional comma: the comma before it goes",
         "uses A, |B {$IFDEF X}, C{$ENDIF}, D;", "uses A {$IFDEF X}, C{$ENDIF}, D;"},
        {"a conditional entry: its directives stay", "uses A, {$IFDEF X} |B, {$ENDIF} C;",
         "uses A, {$IFDEF X} {$ENDIF} C;"},
        {"an entry of one branch with its own comma", "uses A {$IFDEF X}, |B {$ELSE}, C {$ENDIF};",
         "uses A {$IFDEF X} {$ELSE}, C {$ENDIF};"},
        {"an entry whose branch has another one", "uses A, {$IFDEF X} |B {$ELSE} C {$ENDIF};",
         Refused},
        {"the only entry on one branch", "uses {$IFDEF X} A, {$ENDIF} |B;", Refused},
        {"the only entry of a conditional clause", "{$IFDEF X} uses |A; {$ENDIF}",
         "{$IFDEF X}  {$ENDIF}"},
        {"a directive in the only entry's clause", "uses\r\n  {$R+}\r\n  |A;", Refused},
        {"a directive after the only entry", "uses |A {$IFDEF X}{$ENDIF};", Refused},
        // Comments: those of other entries stay where they are.
        {"a comment before the next entry on the comma's line stays", "uses |A, {b} B;",
         "uses {b} B;"},
        {"a comment on the next line stays", "uses\r\n  |A,\r\n  // b\r\n  B;",
         "uses\r\n  // b\r\n  B;"},
        {"the comment that ends the entry's line goes", "uses\r\n  |A, (* a *)\r\n  B;",
         "uses\r\n  B;"},
        {"a comment over two lines after the comma goes", "uses |A, { a\r\n  a }\r\n  B;",
         "uses B;"},
        {"a comment between the name and its comma goes", "uses |A {a}, B;", "uses B;"},
        {"the last entry after the trailing comment of the one before",
         "uses\r\n  A, // a\r\n  |B;", Refused},
        {"the last entry with a comment line of its own", "uses\r\n  A,\r\n  { b }\r\n  |B;",
         "uses\r\n  A;"},
        // A dotted name goes whole or not at all.
        {"a dotted name with a keyword part", "uses |Lib.Index, B;", Refused},
        {"a part of a dotted name", "uses Lib.|Unit1, B;", Refused},
        {"the part after a keyword part", "uses Index.|Foo, B;", Refused},
        {"in without a path", "uses |A in B;", Refused},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = row.marked;
        const size_t bar = text.find('|');
        // Once the bar is erased, its old index is the offset of the entry's first character in
        // the clean text.
        text.erase(bar, 1);
        int32_t start = static_cast<int32_t>(bar);
        const int32_t end = UsesEntryExtent(text, start);
        // A refusal must leave start untouched. Comparing the constant with the row's text fails
        // the row if a removal was expected, and continue keeps -1 from reaching substr, where it
        // would become a huge offset and throw.
        if (end == -1) {
            EXPECT_EQ(start, static_cast<int32_t>(bar));
            EXPECT_EQ(Refused, row.after);
            continue;
        }
        // Start may move back to take in a comma or the uses keyword, but not forward. These
        // bounds are asserted first because both values are used to cut the text below.
        ASSERT_LE(start, static_cast<int32_t>(bar));
        ASSERT_GE(end, start);
        ASSERT_LE(end, static_cast<int32_t>(text.size()));
        EXPECT_EQ(text.substr(0, start) + text.substr(end), row.after);
    }
    const std::string text = "uses A, B;";
    // The text has 10 characters, which makes 11 the first offset beyond its end; start must come
    // back unchanged.
    for (int32_t outside : {-1, 11}) {
        int32_t start = outside;
        EXPECT_EQ(UsesEntryExtent(text, start), -1);
        EXPECT_EQ(start, outside);
    }
    // A is at offset 5 and the CR at 6 in a text of 7 bytes. The list has no semicolon, so only
    // the name is taken, and the returned 6 leaves the CR in place.
    int32_t start = 5;
    EXPECT_EQ(UsesEntryExtent("uses A\r", start), 6)
        << "a lone CR at the end stays inside the text";
    start = 6;
    EXPECT_EQ(UsesEntryExtent("uses A\r", start), -1) << "no entry starts at the CR";
    EXPECT_EQ(start, 6);
    start = 8;
    // The assignment yields start itself, so the function can still update it through the
    // reference. B is at 8, its comma at 9 and C at 11; cutting 8 to 11 leaves "uses A, C;".
    EXPECT_EQ(UsesEntryExtent("uses A, B, C;", start = 8), 11) << "the start of the next entry";
    EXPECT_EQ(start, 8);
}

// Flattens the clauses into one line, such as "interface: A, B | implementation: C", so that a row
// can state sections, names, order and termination in a single string. A text without clauses
// gives an empty one.
std::string RenderClauses(const std::string& text)
{
    std::string out;
    for (const TUsesClause& c : ListUsesClauses(text)) {
        if (!out.empty())
            out += " | ";
        out += UsesClauseSectionName(c.Section);
        out += ':';
        for (size_t i = 0; i < c.Entries.size(); ++i)
            out += (i ? ", " : " ") + c.Entries[i].Name;
        // Marks a list whose walk stopped before a semicolon. The entries read up to that point
        // are still listed.
        if (!c.EndsInSemicolon)
            out += " (unterminated)";
    }
    return out;
}

TEST(UsesParser, ListUsesClauses)
{
    // Names come back without the fillers between their parts, so "Lib . Unit1" becomes Lib.Unit1,
    // and the entries of all conditional branches are listed together. A reserved or directive
    // word such as Index ends the walk and drops what follows, whereas the malformed Lib..B is
    // only left out: C after it is still listed and the clause counts as terminated.
    struct TRow {
        const char* name;
        std::string text;
        std::string clauses;
    } rows[] = {
        {"unit with both",
         "unit U; interface uses SysUtils, Classes; implementation uses Lib . Unit1; end.",
         "interface: SysUtils, Classes | implementation: Lib.Unit1"},
        {"program with paths",
         "program P; uses Forms, Unit1 in 'Unit1.pas' {Form1}, Sub.Unit2 in 'sub\\u2.pas';",
         "program: Forms, Unit1, Sub.Unit2"},
        {"conditional list",
         "unit U; interface uses A, {$IFDEF X} B, {$ELSE} C, {$ENDIF} D; implementation end.",
         "interface: A, B, C, D"},
        {"list stopped by a keyword", "unit U; interface uses A, Index, B; implementation end.",
         "interface: A (unterminated)"},
        {"list stopped by a keyword part",
         "unit U; interface uses A, Lib.Index; implementation end.", "interface: A (unterminated)"},
        {"a name after two points is none", "unit U; interface uses Lib..B, C; implementation end.",
         "interface: C"},
        {"include file", "procedure X; begin end;", ""},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RenderClauses(row.text), row.clauses);
    }
    const std::string text = "unit U; interface uses A.B; implementation end.";
    const auto clauses = ListUsesClauses(text);
    // Asserted before indexing, since clauses[0] on an empty vector is undefined behaviour.
    ASSERT_EQ(clauses.size(), 1u);
    // In this text uses begins at 18, A.B covers 23 to 25 and the semicolon is at 26. End is
    // therefore exclusive, and here it equals ListPosition because the semicolon directly follows
    // the name.
    EXPECT_EQ(clauses[0].UsesStart, 18);
    EXPECT_EQ(clauses[0].ListPosition, 26);
    ASSERT_EQ(clauses[0].Entries.size(), 1u);
    EXPECT_EQ(clauses[0].Entries[0].Start, 23);
    EXPECT_EQ(clauses[0].Entries[0].End, 26);
}

} // namespace

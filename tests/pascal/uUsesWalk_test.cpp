/*
 * Checks the walk that reads the `uses`, `requires` and `contains` lists of a Pascal text, and the
 * kind of source its heading announces. Strip removes a row's markers to get the input, and Marked
 * puts them back from the offsets found, so equal strings mean equal offsets. Rendered turns the
 * same lists into a short line of kinds and names. The other tests cover line and column numbers,
 * the search for one unit, and the agreement between WalkUsesFile and WalkUsesLists.
 */
#include "pascal/uUsesWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace pascal;

namespace {

// The markers: `<` before and `>` after each entry, `|` where a list is cut short.
bool IsMarker(char c)
{
    // Strip drops these characters wherever they stand, so a row's Pascal text cannot use them
    // itself.
    return c == '<' || c == '>' || c == '|';
}

std::string Strip(const std::string& marked)
{
    std::string text;
    std::copy_if(marked.begin(), marked.end(), std::back_inserter(text),
                 [](char c) { return !IsMarker(c); });
    return text;
}

// The text with the markers of what the walk found put back in.
std::string Marked(const std::string& text, const std::vector<TUsesWalkList>& lists)
{
    std::vector<std::pair<int32_t, char>> marks;
    for (const TUsesWalkList& list : lists) {
        for (const TUsesWalkEntry& e : list.Entries) {
            marks.push_back({e.Start, '<'});
            marks.push_back({e.End, '>'});
        }
        // Stop is shown only for a list cut short, so the rows do not check it for a list that
        // ends in a semicolon.
        if (!list.EndsInSemicolon)
            marks.push_back({list.Stop, '|'});
    }
    // Only offsets are compared, and the stable sort keeps marks at one offset in the order they
    // were added. When a list is cut short right after B, B's end and the stop coincide, and the
    // `>` must come before the `|`.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    size_t at = 0;
    for (const auto& [offset, mark] : marks) {
        out += text.substr(at, static_cast<size_t>(offset) - at);
        out += mark;
        at = static_cast<size_t>(offset);
    }
    return out + text.substr(at);
}

// "uses A, B.C;" per list, joined by " / "; a list cut short has no `;`.
std::string Rendered(const std::vector<TUsesWalkList>& lists)
{
    std::string out;
    for (const TUsesWalkList& list : lists) {
        out += out.empty() ? "" : " / ";
        out += UsesListKindName(list.Kind);
        for (size_t i = 0; i < list.Entries.size(); ++i)
            out += (i ? ", " : " ") + list.Entries[i].Name;
        if (list.EndsInSemicolon)
            out += ';';
    }
    return out;
}

// A semicolon inside a conditional branch does not end the list while sibling branches follow: `A,
// {$IFDEF X} B; {$ELSE} C; {$ENDIF}` is one list of three. Once the conditional is closed, a later
// `uses` opens a new list. Words that lex as keywords are read as names here, whereas
// ListUsesClauses stops at them. A comment left open swallows the rest of the text, but an
// unclosed path ends with its line, so the entry after it is still read.
TEST(UsesWalk, ReadsEveryEntry)
{
    const struct TRow {
        const char* Name;
        // A std::string, because one row contains a NUL, at which conversion from a plain literal
        // would stop. Its explicit length of 17 includes the markers: 9 for `uses <A>;`, 1 for the
        // NUL and 7 for `uses B;`.
        std::string Marked;
        const char* Lists;
    } rows[] = {
        {"names that lex as keywords",
         "unit U; interface uses <Index>, <Name>, <Message>, <export>, <Read>, <Default>, "
         "<String>, <Int64>; implementation end.",
         "uses Index, Name, Message, export, Read, Default, String, Int64;"},
        {"dotted names, fillers between their parts",
         "uses <System.SysUtils>, <Lib . {x} Index . Read>, <A.B.C>, <Name.Message>;",
         "uses System.SysUtils, Lib.Index.Read, A.B.C, Name.Message;"},
        {"a reserved word as a part of a dotted name", "uses <Data.Type.Begin>;",
         "uses Data.Type.Begin;"},
        {"in parts skipped",
         "program P;\r\nuses\r\n  <Forms>,\r\n  <Unit1> in 'Unit1.pas' {Form1},\r\n"
         "  <Index> in 'sub\\Index.pas';\r\nbegin\r\nend.",
         "uses Forms, Unit1, Index;"},
        {"both branches of a conditional list",
         "uses <SysUtils>, {$IFDEF UNIX} <BaseUnix>, {$ELSE} <Windows>, {$ENDIF} <Classes>;",
         "uses SysUtils, BaseUnix, Windows, Classes;"},
        {"branches side by side without a comma",
         "uses {$IFDEF FPC}<Interfaces>{$ELSE}<Forms>{$ENDIF}, <Index>;",
         "uses Interfaces, Forms, Index;"},
        {"each branch ends the list with a `;` of its own",
         "uses\r\n  <A>,\r\n{$IFDEF X}\r\n  <B>;\r\n{$ELSEIF Y}\r\n  <C>, <D>;\r\n{$ELSE}\r\n"
         "  <Index>;\r\n{$ENDIF}\r\nconst N = 1;",
         "uses A, B, C, D, Index;"},
        {"nested branches, each with its `;`",
         "uses {$IFDEF X} <A>; {$ELSE} {$IFDEF Y} <B>; {$ELSE} <C>; {$ENDIF} {$ENDIF} type",
         "uses A, B, C;"},
        {"a conditional closed after the `;` and another opened: a list of its own",
         "uses {$IFDEF X} <A>; {$ENDIF} {$IFDEF Y} uses <B>; {$ELSE} uses <C>; {$ENDIF}",
         "uses A; / uses B; / uses C;"},
        {"a branch in (*$ *) form, a conditional inside a branch closed before it",
         "uses (*$IF X*) <A>; (*$IFOPT R+*) {$R-} {$ENDIF} (*$ELSE*) <B>; (*$IFEND*)",
         "uses A, B;"},
        {"a later line of a comment is no directive",
         "uses {$IFDEF X} <A>; { see\r\n{$ELSE} B; {$ENDIF}", "uses A;"},
        {"a directive that only looks like one",
         "uses {$IFDEF X} <A>; {$ELSEWHERE} {$INCLUDE x.inc} {$ENDIF} var", "uses A;"},
        {"every clause, the conditional ones too",
         "unit U; interface {$IFDEF X} uses <A>; {$ELSE} uses <A>, <B>; {$ENDIF}\r\n"
         "implementation uses <C>; end.",
         "uses A; / uses A, B; / uses C;"},
        {"comments and directives between entries",
         "uses <A> (* c *), // x\r\n  <B> {$R+}, {c} <C> (*$I+*);", "uses A, B, C;"},
        {"a package's requires and contains",
         "package P;\r\n{$R *.res}\r\nrequires\r\n  <rtl>, <vcl>;\r\ncontains\r\n"
         "  <Index> in 'Index.pas', <Lib.Name> in 'Lib.Name.pas';\r\nend.",
         "requires rtl, vcl; / contains Index, Lib.Name;"},
        {"requires and contains elsewhere are words like any",
         "unit U; interface uses <A>; requires B; contains C; implementation end.", "uses A;"},
        {"uses in comments and strings opens no list",
         "{ uses X; } const S = 'uses Y;'; (* uses Z; *) // uses W;", ""},
        {"unterminated: the end of the text", "unit U; interface uses <A>, <B>|", "uses A, B"},
        {"unterminated: the next part", "unit U; interface uses <A>, <B>\r\n|implementation end.",
         "uses A, B"},
        {"unterminated: the next uses", "uses <A> |uses <B>;", "uses A / uses B;"},
        {"unterminated: a comment left open", "uses <A>, {$IFDEF X B;|", "uses A"},
        {"unterminated: a path left open", "program P; uses <A> in 'a.pas\r\n, <B>;", "uses A, B;"},
        {"a stray token ends the list", "uses <A>, |= B; uses <C>;", "uses A / uses C;"},
        {"a point with no part after it", "uses <A>., <B>.|.C;", "uses A, B"},
        {"no entries", "uses ;", "uses;"},
        {"text after a NUL is not read", std::string("uses <A>;\0uses B;", 17), "uses A;"},
        {"empty text", "", ""},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string text = Strip(row.Marked);
        const std::vector<TUsesWalkList> lists = WalkUsesLists(text);
        EXPECT_EQ(Rendered(lists), row.Lists);
        // The line above compares kinds, names and endings; this one compares where each entry
        // starts and ends in the source, blanks and comments between its parts included.
        EXPECT_EQ(Marked(text, lists), row.Marked);
    }
}

TEST(UsesWalk, LinesAndColumnsCountEveryLineEnd)
{
    // CR LF, LF and a lone CR each end a line; a tab is one character.
    const std::string text = "unit U;\r\ninterface\nuses\r  A,\r\n\tB, C.D;";
    std::string found;
    for (const TUsesWalkList& list : WalkUsesLists(text))
        for (const TUsesWalkEntry& e : list.Entries)
            found += e.Name + "@" + std::to_string(e.Line) + ":" + std::to_string(e.Column) + " ";
    EXPECT_EQ(found, "A@4:3 B@5:2 C.D@5:5 ");
}

// Matches come from all lists of the text, not just the first. The name must equal the whole
// entry, so `Index` finds neither `Lib.Index` nor `Index.Lib`, and the unit's own heading is no
// match.
TEST(UsesWalk, FindsTheWholeDottedNameInAnyCase)
{
    const struct TRow {
        const char* Name;
        const char* UnitName;
        std::string Marked;
    } rows[] = {
        {"a keyword-like name in any case", "Index",
         "uses Lib.Index, <index>, Index.Lib;\r\nimplementation uses <INDEX> in 'x.pas';"},
        {"a dotted name written with blanks", "Lib.Unit1", "uses Unit1, <lib . Unit1>;"},
        {"both branches", "Money", "uses {$IFDEF DEBUG} <Money>, Log {$ELSE} <Money> {$ENDIF};"},
        {"nowhere", "Unit1", "unit Unit1; interface uses Unit10, { Unit1 } Lib.Unit1;"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string text = Strip(row.Marked);
        // The entries are wrapped in a made-up list only so that Marked can draw them; `true`
        // keeps it from adding a `|`, which no row here has.
        TUsesWalkList list{lkUses, 0, 0, true, FindUsesEntries(text, row.UnitName)};
        EXPECT_EQ(Marked(text, {list}), row.Marked);
    }
}

// The kind of the text from its heading, and in a unit where its implementation part starts
// (`^` marks it in the text).
TEST(UsesWalk, TheHeadingTellsWhatTheTextIs)
{
    const struct TRow {
        const char* Name;
        std::string Marked;
        // The kind's name, with ` headless` added for a program that opens directly with `uses`.
        // Only comments, a stray token or a byte order mark precede the opening word in these
        // rows; after other text, as in `const C = 1; uses A;`, a `uses` gives `none`.
        const char* Kind;
    } rows[] = {
        {"a unit", "unit U; interface uses A; ^implementation uses B; end.", "unit"},
        {"a unit without an implementation part", "unit U; interface uses A; {$I u.inc}", "unit"},
        {"only the first implementation counts",
         "unit U; interface ^implementation uses B; implementation end.", "unit"},
        {"a program with interface types",
         "program P; type I = interface procedure X; end; implementation begin end.", "program"},
        {"a program without a heading", "uses A; begin end.", "program headless"},
        {"a heading after a comment", "{ note } (* more *) // line\r\nlibrary L; uses A;",
         "library"},
        {"a heading after a stray token", "} unit U; interface ^implementation end.", "unit"},
        {"a byte order mark", "\xEF\xBB\xBFuses A;", "program headless"},
        {"a package", "package P; requires rtl; contains A;", "package"},
        {"package is a word like any after the start", "unit U; package P;", "unit"},
        {"an include file", "procedure X; begin end;", "none"},
        {"a uses clause after other text is no heading", "const C = 1; uses A;", "none"},
        {"empty", "", "none"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        std::string text = row.Marked;
        const size_t mark = text.find('^');
        // A row without `^` expects -1. That includes the program that contains the word
        // `implementation`: the offset is reported only for a unit.
        if (mark != std::string::npos)
            text.erase(mark, 1);
        const TUsesWalkFile file = WalkUsesFile(text);
        EXPECT_EQ(std::string(SourceKindName(file.Kind)) + (file.Headless ? " headless" : ""),
                  row.Kind);
        EXPECT_EQ(file.ImplementationStart,
                  mark == std::string::npos ? -1 : static_cast<int32_t>(mark));
        // Both entry points must report the same lists for any kind of text; the comparison covers
        // names and endings, not offsets.
        EXPECT_EQ(Rendered(file.Lists), Rendered(WalkUsesLists(text)));
    }
}

} // namespace

// The uses walk: every entry of every uses list of a text, read leniently. Where the locator
// stops at a unit named like a keyword, the walk takes any word as a name; where the locator
// looks at the first two clauses, the walk reads them all, every branch of a conditional alike
// (it evaluates no condition). Functions over a text, no state: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pascal {

enum TUsesListKind : uint8_t { lkUses, lkRequires, lkContains };

/// "uses", "requires" or "contains".
const char* UsesListKindName(TUsesListKind Kind);

struct TUsesWalkEntry {
    std::string Name; ///< the dotted name as written, fillers between its parts left out
    int32_t Start;    ///< offset of its first part
    int32_t End;      ///< end of its last part
    int32_t Line;     ///< 1-based line of Start; CR LF, LF and a lone CR each end a line
    int32_t Column;   ///< 1-based: characters from the line's start to Start, plus one
};

struct TUsesWalkList {
    TUsesListKind Kind;
    int32_t KeywordStart; ///< the word that opens the list
    int32_t Stop;         ///< its (last) `;`, or the token where the walk broke off
    bool EndsInSemicolon; ///< false for a list cut short (end of text, a stray token)
    std::vector<TUsesWalkEntry> Entries;
};

/// Every list of the text in text order: each `uses` clause, and in a package (a text whose
/// first word is `package`) the `requires` and `contains` lists that follow a `;`. An entry is
/// a word of any kind (`Index`, `Name`, `Read`, ...), or words joined by points; `in 'path'`
/// after it is skipped, and so are comments and directives anywhere. A list ends at its `;`,
/// unless that `;` stands in a branch of a conditional opened within the list and another
/// branch follows (`uses {$IFDEF X} A; {$ELSE} B; {$ENDIF}` is one list of A and B); else at
/// the end of the text, at the next `uses`, or at a token that has no place in a list: a
/// string or symbol, or a reserved word that opens a part, a declaration section or a block
/// (`begin`, `type`, `implementation`, ...), none of which can name a unit. Never fails; text
/// after a NUL is not read.
std::vector<TUsesWalkList> WalkUsesLists(const std::string& Text);

/// What a text's heading says it is: the first of the reserved words `unit`, `program` and
/// `library` outside a uses list, or `package` as its first word. A text that starts with
/// `uses` is a program without a heading; one with no heading is none of these (an include
/// file, say).
enum TSourceKind : uint8_t { skNone, skUnit, skProgram, skLibrary, skPackage };

/// "unit", "program", "library", "package"; "none" for skNone.
const char* SourceKindName(TSourceKind Kind);

struct TUsesWalkFile {
    TSourceKind Kind = skNone;
    bool Headless = false;            ///< a program that starts with its `uses` clause
    int32_t ImplementationStart = -1; ///< a unit's first `implementation` outside any list
    std::vector<TUsesWalkList> Lists; ///< as WalkUsesLists gives them
};

/// How the line ends of a text are written: CR LF throughout (an editor buffer), or as they were
/// read from a file (CR LF, LF or a lone CR, mixed). The walk finds the same lists in both; in
/// the second, offsets are those of the text as it is.
enum TLineEnds : uint8_t { leCrLf, leAsRead };

/// The lists of the text, as WalkUsesLists finds them, with the kind of the text taken from its
/// heading and, in a unit, the place of its implementation part (none in a unit whose body is
/// in an include file). The text is read only as far as a word that could open a list or
/// settle the heading or the implementation part can still stand. Never fails.
TUsesWalkFile WalkUsesFile(const std::string& Text, TLineEnds LineEnds = leCrLf);

/// True when the entry names UnitName: the whole dotted name, without regard to (ASCII) case.
bool EntryNamesUnit(const TUsesWalkEntry& Entry, const std::string& UnitName);

/// The entries of every list of the text that name UnitName, in text order.
std::vector<TUsesWalkEntry> FindUsesEntries(const std::string& Text, const std::string& UnitName);

/// The places outside every list where code qualifies a name by UnitName (`Unit1.Foo`,
/// `Lib.Unit1.Foo` for a dotted name; any ASCII case): the whole dotted name, not the end of a
/// longer one, followed by a point. Comments and strings are left out. For a CR LF text (an
/// editor buffer); Line and Column as in the walk's entries.
std::vector<TUsesWalkEntry> FindQualifiedReferences(const std::string& Text,
                                                    const std::string& UnitName);

} // namespace pascal

// The uses-clause locator: stateless questions about the uses clauses of a Pascal unit or
// program. Each call takes the whole text (8-bit, CR LF line ends), scans it with a parser of
// its own and shares nothing, so calls may run on any thread. Offsets are 0-based; -1 is
// "not there". Only tokens count: a keyword in a comment or string is not seen, and compiler
// directives are comments, so both branches of a conditional list are scanned alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pascal {

/// The ends of the first `interface` and of the first `implementation` after it, and the starts
/// of the two uses keywords: the first one of the text goes by its place relative to the
/// implementation keyword, a second one is the implementation part's.
void LocateUnitSections(const std::string& Text, int32_t& InterfaceEnd, int32_t& InterfaceUses,
                        int32_t& ImplementationEnd, int32_t& ImplementationUses);

/// True when the text has more uses clauses than a program's one, or a unit's two on either side
/// of the implementation keyword: alternatives of a clause in the branches of a conditional
/// (`{$IFDEF X} uses A; {$ELSE} uses B; {$ENDIF}`). A name added to one of them is missing from
/// the others, and LocateUnitSections takes the second for the implementation's. Also true for
/// a unit whose implementation keyword stands in more than one branch: a clause added after one
/// would be missing from the others.
bool HasClauseAlternatives(const std::string& Text);

/// HeadingEnd: just after the `;` of the program (or library) heading, -1 without heading or
/// without that `;`. ProgramUses: the start of the first uses keyword, -1 when there is none.
void LocateProgramUses(const std::string& Text, int32_t& HeadingEnd, int32_t& ProgramUses);

/// Where a new uses clause of a program goes, given its HeadingEnd: after the compiler
/// directives that follow the heading (`{$mode objfpc}{$H+}`, `{$APPTYPE CONSOLE}`, a whole
/// `{$IFDEF}` block of them), since a global switch written after a uses clause is ignored by the
/// compiler; HeadingEnd itself when no directive follows it. Only fillers are stepped over, and
/// never into a conditional block left open.
int32_t ProgramClauseInsertPoint(const std::string& Text, int32_t HeadingEnd);

/// True when the text's first token is the `program` or `library` keyword: a program written in a
/// file of a unit's extension (Free Pascal's `hello.pas`).
bool StartsAsProgram(const std::string& Text);

/// True when the text's first token is the `unit` keyword. As for StartsAsProgram, a UTF-8 byte
/// order mark before it does not count.
bool StartsAsUnit(const std::string& Text);

/// True when the list of the uses keyword at UsesStart ends (at ListEnd, where ScanUsesList
/// stopped) inside a conditional block opened within the list: `uses A, {$IFDEF X} B; {$ELSE}
/// C; {$ENDIF}`. A name put there would be in one branch only.
bool ListEndsInConditionalBranch(const std::string& Text, int32_t UsesStart, int32_t ListEnd);

/// From the start of a uses keyword, walks its list (names, commas, points; with
/// AllowInClauses also `in 'path'`). True when the list ends in `;`. ListPosition is left at
/// the token that stopped the walk: the `;`, a token not allowed, or the end of the text.
/// An offset outside the text gives false and leaves ListPosition alone.
bool ScanUsesList(int32_t& ListPosition, const std::string& Text, bool AllowInClauses);

/// True when the text has no implementation keyword or Offset lies before the first one.
bool IsBeforeImplementation(const std::string& Text, int32_t Offset);

/// The start of the entry named UnitName (a whole dotted name, compared without regard to
/// case, fillers between its parts ignored) in the first or second uses clause, or -1. A dotted
/// name with a part that is no identifier (`Lib.Index`) is no entry, nor is any part of it.
/// ClauseIndex: 0 or 1, the clause searched last. EntryEnd, when given: the end of the matched
/// name (its last part), so that the whole entry can be replaced; -1 when nothing is found.
int32_t FindUsedUnit(const std::string& Text, const std::string& UnitName, int32_t& ClauseIndex,
                     int32_t* EntryEnd = nullptr);

/// False when no uses entry of the text can name UnitName: the first part of the name (up to its
/// first point) is nowhere in the text, in any case. A quick look before a walk of the clauses.
bool MayNameUnit(const std::string& Text, const std::string& UnitName);

/// The stretch that removing the entry whose name starts at EntryStart takes out; returns its
/// end. The entry (a dotted name, a program's `in 'path'`) goes whole, and on every branch of
/// the conditionals around it the list left behind stays a list:
/// - followed by a comma (no directive between): from the name to the next entry; the
///   comments on the comma's line go too when the next entry stands on a later line, but a
///   comment on a later line, or on the comma's line before the next entry, and a directive,
///   stay with what follows (EntryStart unchanged);
/// - else, after a comma (no directive between): EntryStart moves back to that comma and the
///   stretch ends with the entry, unless a comment ends the comma's line (the entry before's);
/// - else, the only entry of a clause without directives: the clause from uses to its `;`.
/// A list that is none around the entry (`uses A B;`, no `;` at all) loses the name alone.
/// -1, EntryStart unchanged, when no whole entry starts at EntryStart (outside the text, a
/// part of a dotted name) or when it cannot be taken out alone: a directive between the entry
/// and both commas, a comment of the entry before, or the only entry of a clause that holds a
/// directive.
int32_t UsesEntryExtent(const std::string& Text, int32_t& EntryStart);

enum TUsesClauseSection : uint8_t { ucInterface, ucImplementation, ucProgram };

/// "interface", "implementation" or "program".
const char* UsesClauseSectionName(TUsesClauseSection Section);

struct TUsesEntry {
    std::string Name; ///< the dotted name as written, without fillers; `in 'path'` left out
    int32_t Start;    ///< its first identifier
    int32_t End;      ///< the end of its last identifier
};

struct TUsesClause {
    TUsesClauseSection Section;
    int32_t UsesStart;               ///< the uses keyword
    int32_t ListPosition;            ///< where ScanUsesList stopped
    bool EndsInSemicolon;            ///< what ScanUsesList answered
    std::vector<TUsesEntry> Entries; ///< up to where ScanUsesList stopped
};

/// The uses clauses the locator finds, in text order: a unit's (by LocateUnitSections) or, for
/// a text without `interface`, a program's or library's (by LocateProgramUses).
std::vector<TUsesClause> ListUsesClauses(const std::string& Text);

} // namespace pascal

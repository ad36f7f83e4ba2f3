#include "pascal/uUsesParser.h"

#include <algorithm>
#include <string_view>

#include "pascal/uPasParser.h"

namespace pascal {

namespace {

bool InText(const std::string& Text, int32_t Offset)
{
    return Offset >= 0 && static_cast<size_t>(Offset) <= Text.size();
}

bool AllowedInList(TTokenKind kind, bool AllowInClauses)
{
    switch (kind) {
    case tkIdentifier:
    case tkComma:
    case tkPoint: return true;
    case tkIn:
    case tkString: return AllowInClauses;
    default: return false;
    }
}

// A `{$...}` or `(*$...*)` comment: its first piece starts with the directive marker.
bool IsDirective(const TmPasParser& p)
{
    return DirectiveMarkerLength(p.Token()) > 0;
}

bool IsCommentPiece(const TmPasToken& t)
{
    return t.Kind == tkBraceComment || t.Kind == tkParenComment || t.Kind == tkSlashComment;
}

// Walks the dotted name in [Start, End) part by part, fillers skipped, calling Part(start,
// length) for each identifier and point.
template <class F>
void ForEachNamePart(const std::string& Text, int32_t Start, int32_t End, F&& Part)
{
    TmPasParser p;
    p.SetSource(Text.c_str());
    p.SetPosition(Start);
    while (p.Token().Kind != tkNull && p.Token().Start < End) {
        if (!p.IsFiller())
            Part(p.Token().Start, p.Token().Length);
        p.NextToken();
    }
}

std::string DottedName(const std::string& Text, int32_t Start, int32_t End)
{
    std::string name;
    ForEachNamePart(Text, Start, End, [&](int32_t s, int32_t n) { name.append(Text, s, n); });
    return name;
}

bool DottedNameEquals(const std::string& Text, int32_t Start, int32_t End,
                      const std::string& UnitName)
{
    size_t at = 0;
    bool equal = true;
    ForEachNamePart(Text, Start, End, [&](int32_t s, int32_t n) {
        if (!equal)
            return;
        if (UnitName.size() - at < static_cast<size_t>(n)) {
            equal = false;
            return;
        }
        for (int32_t i = 0; i < n && equal; ++i)
            equal = UpperAscii(Text[s + i]) == UpperAscii(UnitName[at + i]);
        at += n;
    });
    return equal && at == UnitName.size();
}

// Scans the clause after its uses keyword and calls Entry(start, end) for each dotted name
// (identifiers joined by points, fillers between them ignored) until Entry returns true. A name
// that the walk cannot take whole is no entry, nor is any part of it: one with a part that is
// no identifier (`Lib.Index`, `Index.Foo`), two points in a row, or a point at its end. The
// clause ends at `;` or the end of the text; with ListOnly also at a token that a uses list may
// not hold. Returns true when Entry stopped the walk.
template <class F>
bool WalkClauseEntries(TmPasParser& p, bool ListOnly, bool AllowInClauses, F&& Entry)
{
    int32_t start = -1, end = -1;
    bool afterPoint = false; // the name read so far ends in a point
    bool broken = false;     // the name is not whole
    bool pointBefore = false;
    for (;;) {
        p.NextToken();
        if (p.IsFiller())
            continue;
        const TmPasToken& t = p.Token();
        if (start >= 0 && afterPoint && t.Kind == tkIdentifier) {
            end = t.End();
            afterPoint = false;
            continue;
        }
        if (start >= 0 && t.Kind == tkPoint) {
            broken = broken || afterPoint;
            afterPoint = true;
            continue;
        }
        if (start >= 0) {
            if (!broken && !afterPoint && Entry(start, end))
                return true;
            start = -1;
        }
        if (t.Kind == tkSemicolon || t.Kind == tkNull)
            return false;
        if (ListOnly && !AllowedInList(t.Kind, AllowInClauses))
            return false;
        if (t.Kind == tkIdentifier) { // also a second name with no comma before it
            start = t.Start;
            end = t.End();
            afterPoint = false;
            broken = pointBefore; // the part after `Index.`
        }
        pointBefore = t.Kind == tkPoint;
    }
}

// What lay between two tokens that are no fillers.
struct TGap {
    bool Directive = false;
    bool Comment = false; // a comment (no directive) that begins on the first token's line
};

// Scans on to the next token that is no filler; Gap tells what was passed over.
void NextSignificant(TmPasParser& p, TGap& Gap)
{
    const int32_t line = p.Token().LineNumber;
    Gap = {};
    bool inComment = false; // the pieces after the first one of a comment over several lines
    for (p.NextToken(); p.IsFiller(); p.NextToken()) {
        const TmPasToken& t = p.Token();
        if (IsCommentPiece(t) && !inComment) {
            if (IsDirective(p))
                Gap.Directive = true;
            else if (t.LineNumber == line)
                Gap.Comment = true;
        }
        inComment = p.CommentState != csNone;
    }
}

// From the comma after an entry (the current token): where the stretch that removes the entry
// ends. The fillers on the comma's line go with the entry when the next entry stands on a later
// line; then the line end and the indentation too, up to the next entry or to a comment on a
// later line, which is the next entry's. A directive and everything after it stay.
int32_t EndAfterComma(TmPasParser& p)
{
    const int32_t commaLine = p.Token().LineNumber;
    int32_t firstComment = -1; // the first comment on the comma's line
    int32_t laterComment = -1; // the first comment or directive on a later line
    bool inComment = false;    // the pieces after the first one of a comment over several lines
    for (p.NextToken(); p.IsFiller(); p.NextToken()) {
        const TmPasToken& t = p.Token();
        if (IsCommentPiece(t) && !inComment) {
            if (IsDirective(p) && t.LineNumber == commaLine)
                return firstComment >= 0 ? firstComment : t.Start;
            if (IsDirective(p))
                return laterComment >= 0 ? laterComment : t.Start;
            if (t.LineNumber == commaLine) {
                if (firstComment < 0)
                    firstComment = t.Start;
            } else if (laterComment < 0) {
                laterComment = t.Start;
            }
        }
        inComment = p.CommentState != csNone;
    }
    // The next entry, or whatever stopped the scan.
    if (p.Token().LineNumber == commaLine && firstComment >= 0)
        return firstComment;
    return laterComment >= 0 ? laterComment : p.Token().Start;
}

} // namespace

void LocateUnitSections(const std::string& Text, int32_t& InterfaceEnd, int32_t& InterfaceUses,
                        int32_t& ImplementationEnd, int32_t& ImplementationUses)
{
    InterfaceEnd = InterfaceUses = ImplementationEnd = ImplementationUses = -1;
    TmPasParser p;
    p.SetSource(Text.c_str());
    p.SkipTo(tkInterface);
    if (p.Token().Kind == tkNull)
        return;
    InterfaceEnd = p.Token().End();
    p.SkipTo(tkImplementation);
    if (p.Token().Kind == tkNull)
        return;
    ImplementationEnd = p.Token().End();
    p.SetPosition(0);
    p.SkipTo(tkUses);
    if (p.Token().Kind == tkNull)
        return;
    if (p.Token().Start > ImplementationEnd) {
        ImplementationUses = p.Token().Start;
        return;
    }
    InterfaceUses = p.Token().Start;
    p.SkipTo(tkUses);
    if (p.Token().Kind != tkNull)
        ImplementationUses = p.Token().Start;
}

bool HasClauseAlternatives(const std::string& Text)
{
    int32_t interfaceEnd, interfaceUses, implementationEnd, implementationUses;
    LocateUnitSections(Text, interfaceEnd, interfaceUses, implementationEnd, implementationUses);
    TmPasParser p;
    p.SetSource(Text.c_str());
    int32_t clauses = 0, implementations = 0;
    for (p.NextToken(); p.Token().Kind != tkNull && clauses < 3; p.NextToken()) {
        clauses += p.Token().Kind == tkUses;
        implementations += p.Token().Kind == tkImplementation;
    }
    if (interfaceEnd == -1 || implementationEnd == -1)
        return clauses > 1; // a program's one clause
    // The implementation part starts in several branches: a clause after one is not in the others.
    if (implementations > 1)
        return true;
    // A unit's two stand on either side of the implementation keyword.
    return clauses > 2 ||
           (clauses == 2 && (interfaceUses == -1 || implementationUses < implementationEnd));
}

void LocateProgramUses(const std::string& Text, int32_t& HeadingEnd, int32_t& ProgramUses)
{
    HeadingEnd = ProgramUses = -1;
    TmPasParser p;
    p.SetSource(Text.c_str());
    p.SkipTo(tkProgram);
    if (p.Token().Kind == tkNull) {
        p.SetSource(Text.c_str());
        p.SkipTo(tkLibrary);
        if (p.Token().Kind == tkNull)
            return;
    }
    p.SkipTo(tkSemicolon);
    // A heading without its `;` has no place after it to insert at.
    if (p.Token().Kind == tkSemicolon)
        HeadingEnd = p.Token().End();
    p.SetPosition(0);
    p.SkipTo(tkUses);
    if (p.Token().Kind != tkNull)
        ProgramUses = p.Token().Start;
}

namespace {

bool IsLetter(char c)
{
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// How a compiler directive changes the depth of conditional blocks: +1 for `{$IF...}`, -1 for
// `{$ENDIF}` and `{$IFEND}`, 0 for every other one. `marker` is the length of `{$` or `(*$`.
int ConditionalStep(const char* directive, int32_t marker)
{
    std::string word;
    for (const char* c = directive + marker; word.size() < 8 && IsLetter(*c); ++c)
        word += UpperAscii(*c);
    if (word == "IF" || word == "IFDEF" || word == "IFNDEF" || word == "IFOPT")
        return 1;
    if (word == "ENDIF" || word == "IFEND")
        return -1;
    return 0;
}

} // namespace

int32_t ProgramClauseInsertPoint(const std::string& Text, int32_t HeadingEnd)
{
    if (!InText(Text, HeadingEnd))
        return HeadingEnd;
    TmPasParser p;
    p.SetSource(Text.c_str());
    p.SetPosition(HeadingEnd);
    int32_t insertAt = HeadingEnd;
    int depth = 0;
    bool inDirective = false;
    for (; p.IsFiller(); p.NextToken()) {
        const TmPasToken& t = p.Token();
        if (const int32_t marker = DirectiveMarkerLength(t); marker > 0 && !inDirective) {
            inDirective = true;
            depth += ConditionalStep(t.Source + t.Start, marker);
            if (depth < 0)
                break; // the heading stands inside a conditional block: stay in it
        }
        // A directive ends with the comment piece that closes it.
        if (inDirective && p.CommentState == csNone) {
            inDirective = false;
            if (depth == 0)
                insertAt = t.End();
        }
    }
    return insertAt;
}

namespace {

// The kind of the text's first token that is no filler. A UTF-8 byte order mark before it is no
// part of the program: editors on other systems write one.
TTokenKind FirstTokenKind(const std::string& Text)
{
    TmPasParser p;
    p.SetSource(Text.c_str());
    FirstNonFiller(p);
    return p.Token().Kind;
}

} // namespace

bool StartsAsProgram(const std::string& Text)
{
    const TTokenKind first = FirstTokenKind(Text);
    return first == tkProgram || first == tkLibrary;
}

bool StartsAsUnit(const std::string& Text)
{
    return FirstTokenKind(Text) == tkUnit;
}

bool ListEndsInConditionalBranch(const std::string& Text, int32_t UsesStart, int32_t ListEnd)
{
    if (!InText(Text, UsesStart) || !InText(Text, ListEnd))
        return false;
    TmPasParser p;
    p.SetSource(Text.c_str());
    p.SetPosition(UsesStart);
    int depth = 0;
    // A comment's later pieces (its next lines) open no directive, whatever they start with.
    bool inComment = false;
    for (; p.Token().Kind != tkNull && p.Token().Start < ListEnd; p.NextToken()) {
        if (const int32_t marker = DirectiveMarkerLength(p.Token()); marker > 0 && !inComment)
            depth += ConditionalStep(p.Token().Source + p.Token().Start, marker);
        inComment = p.CommentState != csNone;
    }
    return depth != 0;
}

bool ScanUsesList(int32_t& ListPosition, const std::string& Text, bool AllowInClauses)
{
    if (!InText(Text, ListPosition))
        return false;
    TmPasParser p;
    p.SetSource(Text.c_str());
    p.SetPosition(ListPosition);
    do {
        p.NextToken();
        ListPosition = p.Token().Start;
    } while (p.IsFiller() || AllowedInList(p.Token().Kind, AllowInClauses));
    return p.Token().Kind == tkSemicolon;
}

bool IsBeforeImplementation(const std::string& Text, int32_t Offset)
{
    TmPasParser p;
    p.SetSource(Text.c_str());
    p.SkipTo(tkImplementation);
    return p.Token().Kind == tkNull || Offset < p.Token().Start;
}

int32_t FindUsedUnit(const std::string& Text, const std::string& UnitName, int32_t& ClauseIndex,
                     int32_t* EntryEnd)
{
    ClauseIndex = 0;
    if (EntryEnd)
        *EntryEnd = -1;
    TmPasParser p;
    p.SetSource(Text.c_str());
    int32_t found = -1;
    auto match = [&](int32_t start, int32_t end) {
        if (!DottedNameEquals(Text, start, end, UnitName))
            return false;
        found = start;
        if (EntryEnd)
            *EntryEnd = end;
        return true;
    };
    for (int32_t clause = 0; clause < 2; ++clause) {
        ClauseIndex = clause;
        p.SkipTo(tkUses);
        if (p.Token().Kind == tkNull)
            return -1;
        if (WalkClauseEntries(p, false, true, match))
            return found;
    }
    return -1;
}

bool MayNameUnit(const std::string& Text, const std::string& UnitName)
{
    // Each part of an entry's name is the text of one token, so the first part stands in the
    // text letter by letter.
    const std::string_view first(UnitName.data(), std::min(UnitName.find('.'), UnitName.size()));
    if (first.empty())
        return true;
    const auto same = [](char a, char b) { return UpperAscii(a) == UpperAscii(b); };
    return std::search(Text.begin(), Text.end(), first.begin(), first.end(), same) != Text.end();
}

int32_t UsesEntryExtent(const std::string& Text, int32_t& EntryStart)
{
    if (!InText(Text, EntryStart))
        return -1;
    // Scanning from the start of the text keeps comment states right and gives the token before
    // the entry, and what lies between the two.
    TmPasParser p;
    p.SetSource(Text.c_str());
    do
        p.NextToken();
    while (p.IsFiller());
    TTokenKind before = tkNull;
    int32_t beforeStart = -1, beforeLine = 0;
    TGap gapBefore;
    while (p.Token().Kind != tkNull && p.Token().Start < EntryStart) {
        before = p.Token().Kind;
        beforeStart = p.Token().Start;
        beforeLine = p.Token().LineNumber;
        NextSignificant(p, gapBefore);
    }
    if (p.Token().Start != EntryStart || p.Token().Kind != tkIdentifier || before == tkPoint)
        return -1; // no entry starts here, or a part of a dotted name does
    const int32_t entryLine = p.Token().LineNumber;

    // The entry: its dotted name, and the `in 'path'` of a program's entry. It goes whole or
    // not at all, and never takes a directive from inside itself.
    int32_t entryEnd = p.Token().End();
    TGap gap;
    NextSignificant(p, gap);
    bool inner = false;
    while (p.Token().Kind == tkPoint) {
        inner = inner || gap.Directive;
        NextSignificant(p, gap);
        if (p.Token().Kind != tkIdentifier)
            return -1;
        inner = inner || gap.Directive;
        entryEnd = p.Token().End();
        NextSignificant(p, gap);
    }
    if (p.Token().Kind == tkIn) {
        inner = inner || gap.Directive;
        NextSignificant(p, gap);
        if (p.Token().Kind != tkString)
            return -1;
        inner = inner || gap.Directive;
        entryEnd = p.Token().End();
        NextSignificant(p, gap);
    }
    if (inner)
        return -1;
    const TTokenKind after = p.Token().Kind;

    // With no directive between them, the entry and the comma after it (or before it) stand in
    // the same branch of every conditional: on each branch both are there or neither is, so
    // taking the two out leaves every branch's list valid. Anything else that would take a
    // directive, or split a branch from its comma, is refused.
    if (after == tkComma && !gap.Directive)
        return EndAfterComma(p);
    if (before == tkComma && !gapBefore.Directive) {
        // A comment on the comma's line is this entry's when the entry stands on that line too;
        // otherwise it ends the line of the entry before the comma, and stays with it.
        if (gapBefore.Comment && entryLine != beforeLine)
            return -1;
        EntryStart = beforeStart;
        return entryEnd;
    }
    if (gap.Directive || gapBefore.Directive || before == tkComma || after == tkComma)
        return -1;
    if (before == tkUses && after == tkSemicolon) {
        EntryStart = beforeStart;
        return p.Token().End();
    }
    // A list that is no valid list around the entry (`uses A B;`, a list cut short by the end of
    // the text): the name alone, which touches nothing else.
    return std::min(entryEnd, static_cast<int32_t>(Text.size()));
}

const char* UsesClauseSectionName(TUsesClauseSection Section)
{
    switch (Section) {
    case ucInterface: return "interface";
    case ucImplementation: return "implementation";
    case ucProgram: return "program";
    }
    return "?";
}

std::vector<TUsesClause> ListUsesClauses(const std::string& Text)
{
    std::vector<TUsesClause> clauses;
    auto add = [&](TUsesClauseSection section, int32_t usesStart) {
        if (usesStart < 0)
            return;
        const bool program = section == ucProgram;
        TUsesClause c{section, usesStart, usesStart, false, {}};
        TmPasParser p;
        p.SetSource(Text.c_str());
        p.SetPosition(usesStart);
        WalkClauseEntries(p, true, program, [&](int32_t start, int32_t end) {
            c.Entries.push_back({DottedName(Text, start, end), start, end});
            return false;
        });
        // The walk stops at the token ScanUsesList stops at: its answer without a second scan.
        c.ListPosition = p.Token().Start;
        c.EndsInSemicolon = p.Token().Kind == tkSemicolon;
        clauses.push_back(std::move(c));
    };
    int32_t interfaceEnd, interfaceUses, implementationEnd, implementationUses;
    LocateUnitSections(Text, interfaceEnd, interfaceUses, implementationEnd, implementationUses);
    if (interfaceEnd >= 0) {
        add(ucInterface, interfaceUses);
        add(ucImplementation, implementationUses);
        return clauses;
    }
    int32_t headingEnd, programUses;
    LocateProgramUses(Text, headingEnd, programUses);
    add(ucProgram, programUses);
    return clauses;
}

} // namespace pascal

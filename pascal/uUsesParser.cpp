#include "pascal/uUsesParser.h"

#include <algorithm>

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
    const TmPasToken& t = p.Token();
    if (t.Kind == tkBraceComment)
        return t.Length >= 2 && t.Source[t.Start] == '{' && t.Source[t.Start + 1] == '$';
    if (t.Kind == tkParenComment)
        return t.Length >= 3 && t.Source[t.Start] == '(' && t.Source[t.Start + 1] == '*' &&
               t.Source[t.Start + 2] == '$';
    return false;
}

inline char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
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
            equal = Upper(Text[s + i]) == Upper(UnitName[at + i]);
        at += n;
    });
    return equal && at == UnitName.size();
}

// Scans the clause after its uses keyword and calls Entry(start, end) for each dotted name
// (identifiers joined by points, fillers between them ignored) until Entry returns true. The
// clause ends at `;` or the end of the text; with ListOnly also at a token that a uses list may
// not hold. Returns true when Entry stopped the walk.
template <class F>
bool WalkClauseEntries(TmPasParser& p, bool ListOnly, bool AllowInClauses, F&& Entry)
{
    int32_t start = -1, end = -1;
    bool afterPoint = false;
    for (;;) {
        p.NextToken();
        if (p.IsFiller())
            continue;
        const TmPasToken& t = p.Token();
        if (t.Kind == tkIdentifier && (start < 0 || afterPoint)) {
            if (start < 0)
                start = t.Start;
            end = t.End();
            afterPoint = false;
            continue;
        }
        if (t.Kind == tkPoint && start >= 0 && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (start >= 0) {
            if (Entry(start, end))
                return true;
            start = -1;
            afterPoint = false;
        }
        if (t.Kind == tkSemicolon || t.Kind == tkNull)
            return false;
        if (ListOnly && !AllowedInList(t.Kind, AllowInClauses))
            return false;
        if (t.Kind == tkIdentifier) { // two names with no comma between them
            start = t.Start;
            end = t.End();
        }
    }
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

int32_t UsesEntryExtent(const std::string& Text, int32_t& EntryStart)
{
    if (!InText(Text, EntryStart))
        return -1;
    TmPasParser p;
    p.SetSource(Text.c_str());
    p.SetPosition(EntryStart);
    const bool atName = p.Token().Kind == tkIdentifier;
    // The entry: its (dotted) name, and the `in 'path'` of a program's entry. A lone CR at the
    // very end is a token of length 2 that reaches past the text; the extent stops at the end.
    int32_t entryEnd = std::min(p.Token().End(), static_cast<int32_t>(Text.size()));
    p.NextNonFiller();
    while (p.Token().Kind == tkPoint) {
        p.NextNonFiller();
        if (p.Token().Kind != tkIdentifier)
            break;
        entryEnd = p.Token().End();
        p.NextNonFiller();
    }
    if (p.Token().Kind == tkIn) {
        p.NextNonFiller();
        if (p.Token().Kind == tkString) {
            entryEnd = p.Token().End();
            p.NextNonFiller();
        }
    }
    if (p.Token().Kind == tkComma) {
        // Up to the next entry, but a compiler directive after the comma belongs to what follows
        // ({$IFDEF X} C, {$ENDIF}) and stays.
        do {
            p.NextToken();
            if (IsDirective(p))
                break;
        } while (p.IsFiller());
        return p.Token().Start;
    }
    if (!atName)
        return entryEnd;
    const bool semicolonAfter = p.Token().Kind == tkSemicolon;
    const int32_t semicolonEnd = p.Token().End();

    // No comma after the entry: what comes before it decides. Scanning from the start of the text
    // keeps comment states right.
    TmPasParser q;
    q.SetSource(Text.c_str());
    TTokenKind before = tkNull;
    int32_t beforeStart = -1;
    for (q.NextToken(); q.Token().Kind != tkNull && q.Token().Start < EntryStart; q.NextToken()) {
        if (q.IsFiller())
            continue;
        before = q.Token().Kind;
        beforeStart = q.Token().Start;
    }
    if (q.Token().Start != EntryStart)
        return entryEnd; // not the start of a token
    if (before == tkComma) {
        EntryStart = beforeStart;
        return entryEnd;
    }
    if (before == tkUses && semicolonAfter) {
        EntryStart = beforeStart;
        return semicolonEnd;
    }
    return entryEnd;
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

#include "tests/pascal/uReferenceUsesWalk.h"

#include "tests/pascal/uReferencePasParser.h"

#include <string_view>

namespace pascal::reference {

namespace {

// An identifier or any of the keywords: whatever the lexer reads as a word.
bool IsWord(TTokenKind kind)
{
    return kind == tkIdentifier || (kind >= tkAs && kind < tkNotScanned);
}

// Reserved words that open a part, a declaration section or a block. None of them can name a
// unit, so a list whose `;` is missing ends there instead of running on into the code.
bool OpensSection(TTokenKind kind)
{
    switch (kind) {
    case tkUses:
    case tkUnit:
    case tkProgram:
    case tkLibrary:
    case tkInterface:
    case tkImplementation:
    case tkInitialization:
    case tkFinalization:
    case tkBegin:
    case tkEnd:
    case tkAsm:
    case tkType:
    case tkVar:
    case tkConst:
    case tkThreadvar:
    case tkResourcestring:
    case tkLabel:
    case tkProcedure:
    case tkFunction:
    case tkConstructor:
    case tkDestructor:
    case tkExports: return true;
    default: return false;
    }
}

// The token is the word Spelling (upper case), without regard to case.
bool WordIs(const TmPasToken& t, const char* Spelling)
{
    int32_t i = 0;
    for (; i < t.Length && Spelling[i]; ++i)
        if (UpperAscii(t.Source[t.Start + i]) != Spelling[i])
            return false;
    return i == t.Length && !Spelling[i];
}

// Line and column of increasing offsets, counted as the editor counts them.
class TLineCounter {
public:
    explicit TLineCounter(const std::string& Text) : FText(Text) {}

    void AdvanceTo(int32_t Offset)
    {
        const size_t size = FText.size();
        for (; FAt < static_cast<size_t>(Offset) && FAt < size; ++FAt) {
            const char c = FText[FAt];
            // CR LF counts once, at its LF.
            if (c == '\n' || (c == '\r' && (FAt + 1 >= size || FText[FAt + 1] != '\n'))) {
                ++Line;
                LineStart = FAt + 1;
            }
        }
    }

    int32_t Line = 1;
    size_t LineStart = 0;

private:
    const std::string& FText;
    size_t FAt = 0;
};

enum TConditional : uint8_t { cdNone, cdIf, cdElse, cdEnd };

// What a compiler directive does to conditional compilation: `{$IFDEF X}` opens a conditional,
// `{$ELSE}` starts its other branch, `{$ENDIF}` closes it. cdNone for any other token.
TConditional ConditionalOf(const TmPasToken& t)
{
    const int32_t marker = DirectiveMarkerLength(t);
    if (marker == 0)
        return cdNone;
    int32_t at = t.Start + marker;
    const int32_t end = t.End();
    char word[8];
    size_t n = 0;
    for (; at < end && n < sizeof word - 1; ++at, ++n) {
        const char c = UpperAscii(t.Source[at]);
        if (c < 'A' || c > 'Z')
            break;
        word[n] = c;
    }
    if (at < end && UpperAscii(t.Source[at]) >= 'A' && UpperAscii(t.Source[at]) <= 'Z')
        return cdNone; // a longer word than any of these
    word[n] = 0;
    const std::string_view w(word, n);
    if (w == "IF" || w == "IFDEF" || w == "IFNDEF" || w == "IFOPT")
        return cdIf;
    if (w == "ELSE" || w == "ELSEIF")
        return cdElse;
    if (w == "ENDIF" || w == "IFEND")
        return cdEnd;
    return cdNone;
}

// Scans one token and tells what it does to conditional compilation. Only the first piece of a
// comment can be a directive: a later line of a comment that starts with `{$` is comment text.
TConditional ScanConditional(TmPasParser& p)
{
    const bool continued = p.CommentState != csNone;
    p.NextToken();
    return continued ? cdNone : ConditionalOf(p.Token());
}

// Scans on to the next token that is no filler, counting the conditionals the fillers open and
// close.
void NextNonFiller(TmPasParser& p, int32_t& Depth)
{
    for (;;) {
        const TConditional c = ScanConditional(p);
        if (!p.IsFiller())
            return;
        Depth += c == cdIf ? 1 : c == cdEnd ? -1 : 0;
    }
}

// After a `;` met inside a conditional that opened within the list: true when another branch
// of it (or of an enclosing one, also opened within the list) follows before anything but
// fillers, with the parser at that branch's directive. Otherwise the parser stops at the first
// token that is no filler, or at the directive that closes the last of those conditionals.
bool OtherBranchFollows(TmPasParser& p, int32_t& Depth)
{
    const int32_t atSemicolon = Depth;
    for (;;) {
        const TConditional c = ScanConditional(p);
        if (!p.IsFiller())
            return false;
        switch (c) {
        case cdIf: ++Depth; break;
        case cdEnd:
            if (--Depth <= 0)
                return false;
            break;
        case cdElse:
            if (Depth <= atSemicolon)
                return true;
            break;
        case cdNone: break;
        }
    }
}

// Walks one list from its opening word (the current token). The parser is left at the token
// that ended the list, or beyond its `;` at the first token that is no filler.
void WalkList(TmPasParser& p, const std::string& Text, TLineCounter& Lines, TUsesWalkList& List)
{
    enum { sEntry, sName, sPoint, sIn } state = sEntry;
    int32_t start = -1, end = -1;
    int32_t depth = 0; // conditionals opened since the list's word, less those closed
    std::string name;
    auto finish = [&] {
        Lines.AdvanceTo(start);
        const int32_t column = start - static_cast<int32_t>(Lines.LineStart) + 1;
        List.Entries.push_back({std::move(name), start, end, Lines.Line, column});
        name.clear();
    };
    for (;;) {
        NextNonFiller(p, depth);
        const TmPasToken& t = p.Token();
        if (state == sPoint) {
            if (IsWord(t.Kind)) {
                name += '.';
                name.append(Text, static_cast<size_t>(t.Start), static_cast<size_t>(t.Length));
                end = t.End();
                state = sName;
                continue;
            }
            finish(); // a point with no part after it is left out
            state = sEntry;
        } else if (state == sName) {
            if (t.Kind == tkPoint) {
                state = sPoint;
                continue;
            }
            finish();
            state = sEntry;
        } else if (state == sIn) {
            state = sEntry;
            if (t.Kind == tkString || t.Kind == tkBadString)
                continue;
        }
        if (t.Kind == tkComma)
            continue;
        if (t.Kind == tkSemicolon) {
            List.EndsInSemicolon = true;
            List.Stop = t.Start;
            // `{$IFDEF X} A, B; {$ELSE} C; {$ENDIF}`: the list goes on in the other branch.
            if (depth > 0 && OtherBranchFollows(p, depth))
                continue;
            return;
        }
        if (t.Kind == tkIn) {
            state = sIn;
            continue;
        }
        // A word right after a name is a further entry: both branches of a conditional may
        // stand side by side with no comma between them ({$IFDEF X}A{$ELSE}B{$ENDIF}).
        if (IsWord(t.Kind) && !OpensSection(t.Kind)) {
            start = t.Start;
            end = t.End();
            name.assign(Text, static_cast<size_t>(t.Start), static_cast<size_t>(t.Length));
            state = sName;
            continue;
        }
        break;
    }
    List.EndsInSemicolon = false;
    List.Stop = p.Token().Start;
}

} // namespace

TUsesWalkFile WalkUsesFile(const std::string& Text)
{
    TUsesWalkFile file;
    TmPasParser p;
    p.SetSource(Text.c_str());
    TLineCounter lines(Text);
    // A UTF-8 byte order mark before the heading is no part of the program.
    if (Text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        p.SetPosition(3);
        if (p.IsFiller())
            p.NextNonFiller();
    } else {
        p.NextNonFiller();
    }
    // A program may start with its uses clause; a package is known by its first word (no
    // reserved word). The other headings are reserved words, looked for below.
    if (p.Token().Kind == tkUses) {
        file.Kind = skProgram;
        file.Headless = true;
    } else if (p.Token().Kind == tkIdentifier && WordIs(p.Token(), "PACKAGE")) {
        file.Kind = skPackage;
    }
    const bool package = file.Kind == skPackage;
    std::vector<TUsesWalkList>& lists = file.Lists;
    bool afterSemicolon = false;
    while (p.Token().Kind != tkNull) {
        const TmPasToken& t = p.Token();
        TUsesListKind kind;
        if (t.Kind == tkUses)
            kind = lkUses;
        else if (package && afterSemicolon && WordIs(t, "REQUIRES"))
            kind = lkRequires;
        else if (package && afterSemicolon && WordIs(t, "CONTAINS"))
            kind = lkContains;
        else {
            // The first heading word makes the kind, whatever stray tokens stand before it (a
            // brace left over from a nested comment, text in a branch of a conditional).
            if (file.Kind == skNone)
                file.Kind = t.Kind == tkUnit      ? skUnit
                            : t.Kind == tkProgram ? skProgram
                            : t.Kind == tkLibrary ? skLibrary
                                                  : skNone;
            if (t.Kind == tkImplementation && file.ImplementationStart < 0 && file.Kind == skUnit)
                file.ImplementationStart = t.Start;
            afterSemicolon = t.Kind == tkSemicolon;
            p.NextNonFiller();
            continue;
        }
        lists.push_back({kind, t.Start, -1, false, {}});
        WalkList(p, Text, lines, lists.back());
        // The token the walk stopped at lies after the list's word. Unless it is the `;` or a
        // directive after it, it is looked at again: it may open the next list.
        afterSemicolon = lists.back().EndsInSemicolon;
        if (p.Token().Kind == tkSemicolon || p.IsFiller())
            p.NextNonFiller();
    }
    return file;
}

} // namespace pascal::reference

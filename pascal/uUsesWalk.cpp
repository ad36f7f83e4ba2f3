#include "pascal/uUsesWalk.h"

#include "pascal/uByteScan.h"
#include "pascal/uPasParser.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace pascal {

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
        const size_t end = std::min(static_cast<size_t>(std::max(Offset, 0)), FText.size());
        const auto* s = reinterpret_cast<const unsigned char*>(FText.data());
#if defined(__SSE2__)
        // Sixteen bytes at a time while the byte after them is still in the text: the lines
        // end at each LF and at each CR that no LF follows.
        for (; FAt + 16 < end; FAt += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + FAt));
            const unsigned lf =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8('\n'))));
            const unsigned cr =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8('\r'))));
            const unsigned nextIsLf = (lf >> 1) | (s[FAt + 16] == '\n' ? 0x8000u : 0u);
            if (const unsigned ends = lf | (cr & ~nextIsLf)) {
                Line += __builtin_popcount(ends);
                LineStart = FAt + 32 - static_cast<size_t>(__builtin_clz(ends));
            }
        }
#endif
        const size_t size = FText.size();
        for (; FAt < end; ++FAt) {
            const unsigned char c = s[FAt];
            // CR LF counts once, at its LF.
            if (c == '\n' || (c == '\r' && (FAt + 1 >= size || s[FAt + 1] != '\n'))) {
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

// The words that can still change what the walk gives, by what it has found so far: a `uses`
// always; in a package `requires` and `contains`; before the heading the heading's words; in a
// unit before its implementation part that keyword.
struct TWordsAhead {
    const char* const* Words; // lower case, ended by nullptr
    char Starts[4][2];        // their first two letters
};

constexpr const char* kUsesOnly[] = {"uses", nullptr};
constexpr const char* kBeforeHeading[] = {"uses", "unit", "program", "library", nullptr};
constexpr const char* kBeforeImplementation[] = {"uses", "implementation", nullptr};
constexpr const char* kInPackage[] = {"uses", "requires", "contains", nullptr};

TWordsAhead WordsAhead(const TUsesWalkFile& file)
{
    switch (file.Kind) {
    case skNone: return {kBeforeHeading, {{'u', 's'}, {'u', 'n'}, {'p', 'r'}, {'l', 'i'}}};
    case skUnit:
        if (file.ImplementationStart < 0)
            return {kBeforeImplementation, {{'u', 's'}, {'i', 'm'}, {'i', 'm'}, {'i', 'm'}}};
        break;
    case skPackage: return {kInPackage, {{'u', 's'}, {'r', 'e'}, {'c', 'o'}, {'c', 'o'}}};
    case skProgram:
    case skLibrary: break;
    }
    return {kUsesOnly, {{'u', 's'}, {'u', 's'}, {'u', 's'}, {'u', 's'}}};
}

// The offset of the first place at or after `from` where one of the words stands as the lexer
// could read it (in any case, no word character after it, none that a word would take in
// before it), or -1. A place inside a comment or a string is found too: the lexer must go that
// far to tell. A text without any such place has no token ahead that matters.
int32_t NextWordAhead(const std::string& Text, int32_t from, const TWordsAhead& ahead)
{
    const auto* s = reinterpret_cast<const unsigned char*>(Text.c_str());
    for (int32_t at = from;; ++at) {
        at = scan::FindPairs(s, at, ahead.Starts);
        if (s[at] == 0)
            return -1;
        // A digit or a hexadecimal letter may end a number just before a word.
        if (at > 0) {
            const unsigned char before = s[at - 1] | 0x20;
            if ((before >= 'g' && before <= 'z') || s[at - 1] == '_')
                continue;
        }
        for (const char* const* word = ahead.Words; *word; ++word) {
            int32_t i = 0;
            while ((*word)[i] && (s[at + i] | 0x20) == static_cast<unsigned char>((*word)[i]))
                ++i;
            if (!(*word)[i] && !scan::IsWordByte(s[at + i]))
                return at;
        }
    }
}

enum TWordStart : uint8_t { wsYes, wsNo, wsUnsure };

// Whether a word of the lexer starts at `at`, a letter outside any comment or string: yes with
// no word character before it, or only the hexadecimal digits after a `$`, the digits after a
// `#` or a number's digits and exponent letters, which end their token there; no after the
// start of an identifier that then holds it. Unsure after a point, where a number may go on.
TWordStart WordStartsAt(const unsigned char* s, int32_t at)
{
    int32_t run = at;
    while (run > 0 && scan::IsWordByte(s[run - 1]))
        --run;
    if (run == at)
        return wsYes;
    auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    auto hex = [&](unsigned char c) {
        return digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
    };
    auto numeral = [&](unsigned char c) { return digit(c) || (c | 0x20) == 'e'; };
    auto all = [&](auto taken) {
        for (int32_t i = run; i < at; ++i)
            if (!taken(s[i]))
                return false;
        return true;
    };
    const unsigned char before = run > 0 ? s[run - 1] : 0;
    if (before == '.')
        return wsUnsure;
    if (before == '$')
        return all(hex) && !hex(s[at]) ? wsYes : wsNo;
    if (before == '#')
        return all(digit) ? wsYes : wsNo;
    return digit(s[run]) && all(numeral) && !numeral(s[at]) ? wsYes : wsNo;
}

// From `from`, a token's start outside any comment or string, to the first of the words ahead
// that the lexer would read as a word of its own: the comments and strings on the way are
// passed by their delimiters alone, as the lexer delimits them, and no token is made. -1 when
// none stands ahead. Where it cannot tell a word from the end of a number, it gives the place
// outside any comment or string where the lexer is to take over.
int32_t SkimToWordAhead(const std::string& Text, int32_t from, const TWordsAhead& ahead,
                        TLineEnds LineEnds)
{
    const auto* s = reinterpret_cast<const unsigned char*>(Text.c_str());
    const unsigned char slashEnd = LineEnds == leAsRead ? 10 : 13;
    int32_t code = from; // outside any comment or string, up to the word
    for (int32_t search = from;;) {
        const int32_t word = NextWordAhead(Text, search, ahead);
        if (word < 0)
            return -1;
        bool inside = false;
        for (;;) {
            const int32_t at = scan::FindAny(s, code, '{', '(', '/', '\'');
            if (at >= word)
                break;
            int32_t end = at + 1; // past the comment or string that starts there, if one does
            switch (s[at]) {
            case '{':
                end = scan::FindAny(s, at + 1, '}', '}', '}');
                end += s[end] != 0;
                break;
            case '(':
                if (s[at + 1] == '*') {
                    // "(*)" opens a comment: the search for "*)" starts after "(*".
                    for (end = at + 2;; ++end) {
                        end = scan::FindAny(s, end, '*', '*', '*');
                        if (s[end] == 0 || s[end + 1] == ')')
                            break;
                    }
                    end += s[end] != 0 ? 2 : 0;
                }
                break;
            case '/':
                if (s[at + 1] == '/')
                    end = scan::FindAny(s, at + 2, 13, slashEnd, slashEnd);
                break;
            default: { // a string literal, closed on its line or not
                int32_t q = at;
                if (s[q + 1] == '\'' && s[q + 2] == '\'')
                    q += 2;
                end = scan::FindAny(s, q + 1, '\'', 10, 13);
                end += s[end] != 0;
                break;
            }
            }
            code = end;
            if (code > word) {
                inside = true;
                break;
            }
        }
        if (!inside) {
            switch (WordStartsAt(s, word)) {
            case wsYes: return word;
            case wsUnsure: return code; // the lexer tells from there
            case wsNo: break;
            }
        }
        search = inside ? code : word + 1;
    }
}

} // namespace

const char* UsesListKindName(TUsesListKind Kind)
{
    switch (Kind) {
    case lkUses: return "uses";
    case lkRequires: return "requires";
    case lkContains: return "contains";
    }
    return "?";
}

const char* SourceKindName(TSourceKind Kind)
{
    switch (Kind) {
    case skUnit: return "unit";
    case skProgram: return "program";
    case skLibrary: return "library";
    case skPackage: return "package";
    case skNone: break;
    }
    return "none";
}

TUsesWalkFile WalkUsesFile(const std::string& Text, TLineEnds LineEnds)
{
    TUsesWalkFile file;
    TmPasParser p;
    p.SetSource(Text.c_str());
    // An LF ends a `//` comment and a comment's piece as the CR it would have in CR LF text.
    p.LineEndsAsRead = LineEnds == leAsRead;
    TLineCounter lines(Text);
    FirstNonFiller(p);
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
    // The place of the next word that may matter, found ahead of the lexer; where there is none,
    // the rest of the text is not lexed at all (routine bodies, mostly).
    int32_t wordAhead = -1;
    while (p.Token().Kind != tkNull) {
        const TmPasToken& t = p.Token();
        if (t.Start > wordAhead) {
            // In a package every `;` counts; elsewhere the tokens between the words ahead do
            // not, and are not even made.
            wordAhead = package ? NextWordAhead(Text, t.Start, WordsAhead(file))
                                : SkimToWordAhead(Text, t.Start, WordsAhead(file), LineEnds);
            if (wordAhead < 0)
                break;
            if (!package && wordAhead > t.Start) {
                p.SetPosition(wordAhead);
                continue;
            }
        }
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

std::vector<TUsesWalkList> WalkUsesLists(const std::string& Text)
{
    return WalkUsesFile(Text).Lists;
}

bool EntryNamesUnit(const TUsesWalkEntry& Entry, const std::string& UnitName)
{
    if (Entry.Name.size() != UnitName.size())
        return false;
    for (size_t i = 0; i < UnitName.size(); ++i)
        if (UpperAscii(Entry.Name[i]) != UpperAscii(UnitName[i]))
            return false;
    return true;
}

std::vector<TUsesWalkEntry> FindUsesEntries(const std::string& Text, const std::string& UnitName)
{
    std::vector<TUsesWalkEntry> found;
    for (TUsesWalkList& list : WalkUsesLists(Text))
        for (TUsesWalkEntry& entry : list.Entries)
            if (EntryNamesUnit(entry, UnitName))
                found.push_back(std::move(entry));
    return found;
}

std::vector<TUsesWalkEntry> FindQualifiedReferences(const std::string& Text,
                                                    const std::string& UnitName)
{
    std::vector<std::string_view> parts; // UnitName's dotted parts
    for (size_t from = 0;;) {
        const size_t point = UnitName.find('.', from);
        parts.push_back(std::string_view(UnitName).substr(from, point - from));
        if (point == std::string::npos)
            break;
        from = point + 1;
    }
    struct TWord {
        TTokenKind Kind;
        int32_t Start, Length, Line, LineStart;
    };
    std::vector<TWord> tokens; // those that are no filler
    TmPasParser p;
    p.SetSource(Text.c_str());
    for (p.NextNonFiller(); p.Token().Kind != tkNull; p.NextNonFiller()) {
        const TmPasToken& t = p.Token();
        tokens.push_back({t.Kind, t.Start, t.Length, t.LineNumber, t.LineStart});
    }
    // A unit may be named like a directive (`Index`): any word is taken, as in the lists.
    auto isPart = [&](size_t i, std::string_view part) {
        const TWord& w = tokens[i];
        const unsigned char first = static_cast<unsigned char>(Text[size_t(w.Start)]);
        const bool letter = static_cast<unsigned char>((first | 0x20) - 'a') < 26 || first == '_';
        if (!letter || w.Length != int32_t(part.size()))
            return false;
        for (size_t k = 0; k < part.size(); ++k)
            if (UpperAscii(Text[size_t(w.Start) + k]) != UpperAscii(part[k]))
                return false;
        return true;
    };
    auto isPoint = [&](size_t i) { return i < tokens.size() && tokens[i].Kind == tkPoint; };
    const std::vector<TUsesWalkList> lists = WalkUsesLists(Text);
    size_t nextList = 0;
    std::vector<TUsesWalkEntry> found;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const TWord& w = tokens[i];
        while (nextList < lists.size() && lists[nextList].Stop < w.Start)
            ++nextList;
        const bool inList = nextList < lists.size() && lists[nextList].KeywordStart <= w.Start;
        if (inList || (i > 0 && tokens[i - 1].Kind == tkPoint) || !isPart(i, parts[0]))
            continue;
        size_t last = i;
        bool whole = true;
        for (size_t k = 1; k < parts.size() && whole; ++k) {
            whole = isPoint(last + 1) && last + 2 < tokens.size() && isPart(last + 2, parts[k]);
            last += 2;
        }
        if (whole && isPoint(last + 1))
            found.push_back({UnitName, w.Start, tokens[last].Start + tokens[last].Length,
                             w.Line + 1, w.Start - w.LineStart + 1});
    }
    return found;
}

} // namespace pascal

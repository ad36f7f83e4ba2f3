#include "index/uInterfaceScan.h"

#include "pascal/uPasParser.h"

#include <algorithm>
#include <array>

namespace identifiers {

using namespace pascal;

namespace {

// The lexer's keywords that the compiler does not reserve: a declaration may be named so
// (`Index`, `Name`, `Read`, `Default`, ...), and directives after a declaration are such words.
constexpr std::array<bool, 256> MakeNameKeywords()
{
    std::array<bool, 256> names{};
    names[tkIdentifier] = true;
    for (TTokenKind k :
         {tkFar,         tkName,          tkNear,      tkRead,      tkWrite,     tkCdecl,
          tkIndex,       tkInt64,         tkDispid,    tkExport,    tkPascal,    tkPublic,
          tkStored,      tkDefault,       tkDynamic,   tkForward,   tkMessage,   tkPrivate,
          tkStdcall,     tkVirtual,       tkAbstract,  tkExternal,  tkLongword,  tkOverload,
          tkOverride,    tkReadonly,      tkRegister,  tkResident,  tkSafecall,  tkAssembler,
          tkAutomated,   tkNodefault,     tkProtected, tkPublished, tkWriteonly, tkImplements,
          tkReintroduce, tkStringresource})
        names[k] = true;
    return names;
}
constexpr std::array<bool, 256> kNameWords = MakeNameKeywords();

// The tokens that Skip acts on, whatever came before them.
constexpr std::array<bool, 256> MakeSkipMatters()
{
    std::array<bool, 256> matters{};
    for (TTokenKind k : {tkRoundOpen, tkRoundClose, tkSquareOpen, tkSquareClose, tkRecord, tkObject,
                         tkClass, tkEnd, tkSemicolon, tkColon, tkOf, tkType, tkVar, tkThreadvar,
                         tkResourcestring, tkUses, tkConst})
        matters[k] = true;
    return matters;
}
constexpr std::array<bool, 256> kSkipMatters = MakeSkipMatters();

bool IsNameWord(TTokenKind kind)
{
    return kNameWords[kind];
}

// The token is the word Spelling (upper case), without regard to case.
bool WordIs(const TmPasToken& t, std::string_view spelling)
{
    if (t.Kind != tkIdentifier || static_cast<size_t>(t.Length) != spelling.size())
        return false;
    for (size_t i = 0; i < spelling.size(); ++i)
        if (UpperAscii(t.Source[t.Start + static_cast<int32_t>(i)]) != spelling[i])
            return false;
    return true;
}

// What opened a type's value, when the token after it decides the kind.
enum TValueStart : uint8_t { vsNone, vsClass, vsRecord, vsType, vsReference, vsSet };

// Words that, after `class`, make it a modifier of a member (`class procedure`, `class var`)
// or a class reference (`class of`), not the start of a class body.
bool EndsClassModifier(const TmPasToken& t)
{
    switch (t.Kind) {
    case tkOf:
    case tkProcedure:
    case tkFunction:
    case tkVar:
    case tkThreadvar:
    case tkConst:
    case tkProperty:
    case tkConstructor:
    case tkDestructor: return true;
    default: return WordIs(t, "OPERATOR");
    }
}

// Words that open a section and can stand nowhere in a declaration outside its brackets and
// bodies (`array of const` aside).
bool OpensSection(TTokenKind kind, bool afterOf)
{
    switch (kind) {
    case tkType:
    case tkVar:
    case tkThreadvar:
    case tkResourcestring:
    case tkUses: return true;
    case tkConst: return !afterOf;
    default: return false;
    }
}

// Tokens that may stand between a class's opening word and the `;` of a declaration that has
// no body: `class;`, `class(TParent);`, `interface;`, `objcclass external name 'X';`.
bool KeepsBodyOpen(const TmPasToken& t)
{
    switch (t.Kind) {
    case tkRoundOpen:
    case tkRoundClose:
    case tkString:
    case tkExternal:
    case tkName:
    case tkAbstract: return true;
    default: return WordIs(t, "SEALED");
    }
}

// The upper-case word at text[at...] (letters, digits and `_`), at most max characters; longer
// words come back empty.
std::string_view DirectiveWord(const char* text, int32_t& at, int32_t end, char* buffer, size_t max)
{
    size_t n = 0;
    for (; at < end; ++at) {
        const char c = UpperAscii(text[at]);
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            break;
        if (n == max)
            return {};
        buffer[n++] = c;
    }
    return {buffer, n};
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

// One text being scanned: the lexer over it, and the line and column of its tokens as the
// editor counts them (a lone CR ends a line too, even inside a comment).
class TInterfaceScanner::TTextScan {
public:
    explicit TTextScan(const char* text)
    {
        P.LineEndsAsRead = true;
        P.SetSource(text);
    }

    const TmPasToken& T() const { return P.Token(); }
    int32_t Line() const { return T().LineNumber + 1 + FExtraLines; }
    int32_t Column() const { return T().Start - std::max(T().LineStart, FCrLineStart) + 1; }

    // The lexer counts a lone CR between tokens as a line end, but not one inside a comment;
    // neither moves its line start.
    void NoteLineEnd(bool inComment)
    {
        const TmPasToken& t = T();
        if (t.Source[t.Start + 1] == '\n')
            return;
        FExtraLines += inComment;
        FCrLineStart = t.Start + 1;
    }

    // A string left open runs to its line's end and takes the LF (or lone CR) with it, which
    // the lexer then does not count.
    void NoteBadString()
    {
        const TmPasToken& t = T();
        const char last = t.Length > 0 ? t.Source[t.End() - 1] : 0;
        if (last == '\n' || (last == '\r' && t.Source[t.End()] != '\n')) {
            ++FExtraLines;
            FCrLineStart = t.End();
        }
    }

    TmPasParser P;

private:
    int32_t FExtraLines = 0;
    int32_t FCrLineStart = 0;
};

TInterfaceScanner::TInterfaceScanner(TUnitDeclarations& out, TIncludeHandler onInclude)
    : FOut(out), FOnInclude(std::move(onInclude))
{
}

void TInterfaceScanner::Scan(const char* text, const std::string& file)
{
    if (Finished() || !text)
        return;
    const uint32_t outer = FFile;
    FFile = static_cast<uint32_t>(FFiles.size());
    FFiles.push_back(file);
    TTextScan scan(text);
    TmPasParser& p = scan.P;
    bool escape = false;
    int32_t escapeEnd = 0;
    while (!Finished()) {
        // Only the first piece of a comment can be a directive.
        const bool continued = p.CommentState != csNone;
        p.NextToken();
        const TTokenKind kind = p.Token().Kind;
        if (kind == tkNull)
            break;
        switch (kind) {
        case tkSpace:
        case tkSlashComment: break;
        case tkLineEnd: scan.NoteLineEnd(false); break;
        case tkCommentLineEnd: scan.NoteLineEnd(true); break;
        case tkBraceComment:
        case tkParenComment:
            if (!continued)
                Directive(scan);
            break;
        default:
            // `&class`, `&String`: a keyword used as a name.
            if (escape && p.Token().Start == escapeEnd &&
                (p.Token().Kind == tkIdentifier || p.Token().Kind >= tkAs))
                p.Token().Kind = tkIdentifier;
            escape = p.Token().Kind == tkSymbol && text[p.Token().Start] == '&';
            if (p.Token().Kind == tkBadString)
                scan.NoteBadString();
            escapeEnd = p.Token().End();
            Token(scan);
            break;
        }
    }
    FFile = outer;
}

void TInterfaceScanner::Directive(const TTextScan& scan)
{
    const TmPasToken& t = scan.T();
    const int32_t marker = DirectiveMarkerLength(t);
    if (marker == 0)
        return;
    const char* s = t.Source;
    int32_t at = t.Start + marker;
    int32_t end = t.End();
    // The closing delimiter is no part of the argument.
    if (t.Kind == tkBraceComment && end > at && s[end - 1] == '}')
        --end;
    else if (t.Kind == tkParenComment && end - 1 > at && s[end - 1] == ')' && s[end - 2] == '*')
        end -= 2;
    char buffer[16];
    const std::string_view word = DirectiveWord(s, at, end, buffer, sizeof buffer);
    // The Mac Pascal forms too: `{$IFC}`, `{$ELIFC}`, `{$ELSEC}`, `{$ENDC}`.
    if (word == "IF" || word == "IFDEF" || word == "IFNDEF" || word == "IFOPT" || word == "IFC") {
        ++FConditionalDepth;
        FSaved.push_back(S);
    } else if (word == "ELSE" || word == "ELSEIF" || word == "ELSEC" || word == "ELIFC") {
        if (!FSaved.empty()) {
            // An enumeration's values in one branch and others in the next are all its values.
            const bool inEnum = S.InEnum;
            const uint32_t enumValues = S.EnumCount;
            S = FSaved.back();
            if (inEnum && S.InEnum)
                S.EnumCount = std::max(S.EnumCount, enumValues);
        }
    } else if (word == "ENDIF" || word == "IFEND" || word == "ENDC") {
        if (!FSaved.empty()) {
            // A branch that ends in routines (`{$IFDEF FUNCTIONS} function F: Integer;
            // {$ENDIF}`) leaves the section it stood in to what follows, as the compiler
            // without that symbol reads it: the next branch of types is still in `type`.
            const TState& before = FSaved.back();
            if (S.Step == dsStart && before.Step == dsStart && S.Section == ssNone) {
                S.Section = before.Section;
                S.LastSection = before.LastSection;
            }
            --FConditionalDepth;
            FSaved.pop_back();
        }
    } else if (word == "I" || word == "INCLUDE") {
        if (word == "I" && at < end && (s[at] == '+' || s[at] == '-'))
            return; // the input/output checks switch
        while (at < end && IsBlank(s[at]))
            ++at;
        std::string name;
        if (at < end && (s[at] == '\'' || s[at] == '"')) {
            const char quote = s[at++];
            for (; at < end; ++at) {
                if (s[at] == quote) {
                    if (at + 1 < end && s[at + 1] == quote)
                        ++at; // a doubled quote stands for one
                    else
                        break;
                }
                name += s[at];
            }
        } else {
            const int32_t from = at;
            while (at < end && !IsBlank(s[at]))
                ++at;
            name.assign(s + from, static_cast<size_t>(at - from));
        }
        // `{$I %DATE%}` and the like insert a text the compiler makes, not a file.
        if (!name.empty() && name[0] != '%' && FOnInclude)
            FOnInclude(name);
    } else if (word == "SCOPEDENUMS") {
        while (at < end && IsBlank(s[at]))
            ++at;
        if (at < end && (s[at] == '+' || s[at] == '-')) {
            FScopedEnums = s[at] == '+';
            return;
        }
        char state[4];
        const std::string_view value = DirectiveWord(s, at, end, state, sizeof state);
        if (value == "ON" || value == "OFF")
            FScopedEnums = value == "ON";
    }
}

void TInterfaceScanner::Token(const TTextScan& scan)
{
    if (S.Phase != phInterface) {
        Heading(scan);
        return;
    }
    // Whatever is in progress, the implementation part ends the interface.
    if (scan.T().Kind == tkImplementation) {
        S.Phase = phDone;
        return;
    }
    switch (S.Step) {
    case dsStart: Start(scan); break;
    case dsName:
    case dsNameList: AfterName(scan); break;
    case dsGenericParams: GenericParams(scan); break;
    case dsConstValue: ConstValue(scan); break;
    case dsTypeValue: TypeValue(scan); break;
    case dsRoutineName: RoutineName(scan); break;
    case dsRoutineNamed: RoutineNamed(scan); break;
    case dsSkip: Skip(scan); break;
    case dsCode: Code(scan); break;
    }
}

void TInterfaceScanner::Heading(const TTextScan& scan)
{
    const TmPasToken& t = scan.T();
    switch (S.Phase) {
    case phHeading:
        if (t.Kind == tkUnit) {
            S.Phase = phUnitName;
            S.KeepUnitName = !FOut.UnitName.empty();
            S.NameWantsWord = true;
        } else if (t.Kind == tkProgram || t.Kind == tkLibrary || WordIs(t, "PACKAGE")) {
            S.Phase = phDone;
        } else if (t.Kind == tkInterface) {
            S.Phase = phInterface; // a text without a heading
        }
        return;
    case phUnitName:
        // Words joined by points; a hint such as `platform` after the name is no part of it.
        if (S.NameWantsWord ? t.Kind == tkIdentifier || t.Kind >= tkAs : t.Kind == tkPoint) {
            S.NameWantsWord = !S.NameWantsWord;
            if (!S.KeepUnitName)
                FOut.UnitName.append(t.Source + t.Start, static_cast<size_t>(t.Length));
            return;
        }
        S.Phase = phAwaitInterface;
        [[fallthrough]];
    case phAwaitInterface:
        if (t.Kind == tkInterface)
            S.Phase = phInterface;
        else if (t.Kind == tkImplementation)
            S.Phase = phDone;
        return;
    case phInterface:
    case phDone: return;
    }
}

void TInterfaceScanner::BeginRoutine(TDeclKind kind, bool isOperator)
{
    // A routine ends the section before it: only directives of the routine follow it.
    S.Section = ssNone;
    S.Step = dsRoutineName;
    S.RoutineKind = kind;
    S.Operator = isOperator;
    S.HeldCount = 0;
}

void TInterfaceScanner::Start(const TTextScan& scan)
{
    const TmPasToken& t = scan.T();
    if (S.PendingEnd) {
        S.PendingEnd = false;
        if (t.Kind == tkPoint) {
            S.Phase = phDone;
            return;
        }
    }
    // An attribute `[...]` before a declaration.
    if (S.Square > 0) {
        S.Square += (t.Kind == tkSquareOpen) - (t.Kind == tkSquareClose);
        return;
    }
    switch (t.Kind) {
    case tkSquareOpen: S.Square = 1; return;
    case tkSemicolon:
    case tkInterface: return;
    case tkType: S.Section = S.LastSection = ssType; return;
    case tkConst: S.Section = S.LastSection = ssConst; return;
    case tkResourcestring: S.Section = S.LastSection = ssResourceString; return;
    case tkVar: S.Section = S.LastSection = ssVar; return;
    case tkThreadvar: S.Section = S.LastSection = ssThreadVar; return;
    case tkProcedure: BeginRoutine(TDeclKind::dkProcedure, false); return;
    case tkFunction: BeginRoutine(TDeclKind::dkFunction, false); return;
    // A property of the unit (`property errno: cint read GetErrno;`) is used as a variable is.
    case tkProperty: BeginRoutine(TDeclKind::dkVariable, false); return;
    case tkEnd: S.PendingEnd = true; return;
    case tkBegin:
    case tkAsm:
        // No interface part holds code, but an include file read for its interface may hold
        // the implementation too, in a branch of its own (`{$IFDEF read_implementation}`):
        // the block is skipped, and what was taken for declarations before it were the
        // routine's locals.
        DropRoutineLocals();
        S.Section = ssNone;
        S.Step = dsCode;
        S.CodeDepth = 1;
        return;
    case tkInitialization:
    case tkFinalization: S.Phase = phDone; return;
    case tkUses:
    case tkLabel:
    case tkExports:
    case tkConstructor:
    case tkDestructor:
        S.Section = ssNone;
        S.Step = dsSkip;
        return;
    default: break;
    }
    if (WordIs(t, "OPERATOR")) {
        BeginRoutine(TDeclKind::dkFunction, true);
        return;
    }
    if (IsNameWord(t.Kind)) {
        S.HeldCount = 0;
        Hold(FHeld, S.HeldCount, scan);
        S.GenericPrefix = WordIs(t, "GENERIC") && (S.Section == ssType || S.Section == ssNone);
        S.Step = dsName;
        return;
    }
    S.Step = dsSkip;
    Skip(scan);
}

void TInterfaceScanner::AfterName(const TTextScan& scan)
{
    const TmPasToken& t = scan.T();
    if (S.Step == dsNameList) {
        if (IsNameWord(t.Kind)) {
            Hold(FHeld, S.HeldCount, scan);
            S.Step = dsName;
            return;
        }
    } else if (S.GenericPrefix) {
        // `generic` before a routine or a type's name, or a type named so.
        S.GenericPrefix = false;
        if (t.Kind == tkProcedure || t.Kind == tkFunction) {
            BeginRoutine(t.Kind == tkProcedure ? TDeclKind::dkProcedure : TDeclKind::dkFunction,
                         false);
            return;
        }
        if (IsNameWord(t.Kind)) {
            S.HeldCount = 0;
            Hold(FHeld, S.HeldCount, scan);
            return;
        }
    } else {
        switch (S.Section) {
        case ssType:
            if (t.Kind == tkEqual) {
                S.Step = dsTypeValue;
                S.ValueTokens = 0;
                S.FirstValue = vsNone;
                return;
            }
            if (t.Kind == tkLess) {
                S.Step = dsGenericParams;
                return;
            }
            break;
        case ssConst:
            if (t.Kind == tkEqual) {
                S.Step = dsConstValue; // which may show it a type's, read in another branch
                return;
            }
            if (t.Kind == tkColon) {
                EmitHeld(TDeclKind::dkConstant);
                S.Step = dsSkip;
                return;
            }
            break;
        case ssResourceString:
            if (t.Kind == tkEqual) {
                EmitHeld(TDeclKind::dkResourceString);
                S.Step = dsSkip;
                return;
            }
            break;
        case ssVar:
        case ssThreadVar:
            if (t.Kind == tkComma) {
                S.Step = dsNameList;
                return;
            }
            if (t.Kind == tkColon) {
                EmitHeld(S.Section == ssVar ? TDeclKind::dkVariable : TDeclKind::dkThreadVariable);
                S.Step = dsSkip;
                S.EnumArmed = true; // `X: (a, b);` declares a and b
                return;
            }
            break;
        case ssNone:
            // After a routine only its directives may follow (`overload;`, `external 'lib'
            // name 'x';`): a name with `=` or `:` after it continues the section before the
            // routine, which is what a branch of the compiler's other choice leaves: `{$IFDEF
            // FUNCTION} function F: Integer; {$ENDIF} TNext = Integer;` in a type section.
            if (t.Kind == tkEqual) {
                S.Section = S.LastSection == ssConst || S.LastSection == ssResourceString
                                ? S.LastSection
                                : ssType;
            } else if (t.Kind == tkColon || t.Kind == tkComma) {
                S.Section = S.LastSection == ssThreadVar || S.LastSection == ssConst ? S.LastSection
                                                                                     : ssVar;
            } else {
                break;
            }
            AfterName(scan);
            return;
        }
    }
    // Not a declaration after all (a directive such as `cvar;` after a variable).
    S.HeldCount = 0;
    S.Step = dsSkip;
    Skip(scan);
}

void TInterfaceScanner::ConstValue(const TTextScan& scan)
{
    // Where branches leave a section that is not the compiler's, a type may be read in a
    // constant section: a value that only a type can have tells it.
    switch (scan.T().Kind) {
    case tkClass:
    case tkRecord:
    case tkObject:
    case tkInterface:
    case tkDispinterface:
    case tkSet:
    case tkPacked:
    case tkArray:
    case tkProcedure:
    case tkFunction:
    case tkType:
        S.Section = S.LastSection = ssType;
        S.Step = dsTypeValue;
        S.ValueTokens = 0;
        S.FirstValue = vsNone;
        TypeValue(scan);
        return;
    case tkRoundOpen:
        // `(a, b)` is an enumeration, `(a)` or `(1 + 2)` a constant.
        S.EnumArmed = S.ConstEnum = true;
        break;
    default: break;
    }
    EmitHeld(TDeclKind::dkConstant);
    S.Step = dsSkip;
    Skip(scan);
}

void TInterfaceScanner::GenericParams(const TTextScan& scan)
{
    // The parameters and their constraints (`<T: class, constructor>`) hold no `=`; a `>=`
    // is the `>` that closes them followed by the `=`.
    const TTokenKind kind = scan.T().Kind;
    if (kind == tkEqual || kind == tkGreaterEqual) {
        S.Step = dsTypeValue;
        S.ValueTokens = 0;
        S.FirstValue = vsNone;
    } else if (kind == tkSemicolon) {
        S.HeldCount = 0;
        EndDeclaration();
    }
}

void TInterfaceScanner::TypeValue(const TTextScan& scan)
{
    const TmPasToken& t = scan.T();
    TDeclKind kind = TDeclKind::dkType;
    if (S.ValueTokens == 0) {
        if (t.Kind == tkPacked || WordIs(t, "BITPACKED"))
            return;
        S.ValueTokens = 1;
        switch (t.Kind) {
        case tkClass: S.FirstValue = vsClass; break;
        case tkRecord: S.FirstValue = vsRecord; break;
        case tkType: S.FirstValue = vsType; break;
        case tkSet: S.FirstValue = vsSet; break;
        case tkIdentifier:
            if (WordIs(t, "REFERENCE"))
                S.FirstValue = vsReference;
            break;
        default: break;
        }
        if (S.FirstValue != vsNone) {
            if (S.FirstValue == vsSet)
                EmitHeld(TDeclKind::dkSet);
            if (S.FirstValue == vsClass || S.FirstValue == vsRecord)
                Skip(scan); // which opens their bodies
            return;
        }
        bool body = false;
        switch (t.Kind) {
        case tkObject: kind = TDeclKind::dkObject; break;
        case tkInterface:
        case tkDispinterface:
            kind = TDeclKind::dkInterface;
            body = true;
            break;
        case tkRoundOpen:
            kind = TDeclKind::dkEnumeration;
            S.EnumArmed = true;
            break;
        case tkSymbol:
            if (t.Source[t.Start] == '^')
                kind = TDeclKind::dkPointer;
            break;
        case tkProcedure:
        case tkFunction: kind = TDeclKind::dkProceduralType; break;
        case tkIdentifier:
            // The classes and interfaces of the other object models.
            if (WordIs(t, "OBJCCLASS") || WordIs(t, "OBJCCATEGORY") || WordIs(t, "CPPCLASS") ||
                WordIs(t, "JAVACLASS")) {
                kind = TDeclKind::dkClass;
                body = true;
            } else if (WordIs(t, "OBJCPROTOCOL") || WordIs(t, "JAVAINTERFACE")) {
                kind = TDeclKind::dkInterface;
                body = true;
            }
            break;
        default: break;
        }
        EmitHeld(kind);
        S.Step = dsSkip;
        if (body)
            OpenBody(true);
        else
            Skip(scan);
        return;
    }
    if (S.FirstValue == vsSet) {
        // `set of (a, b)` declares its values as an enumeration does.
        if (S.ValueTokens == 1 && t.Kind == tkOf) {
            S.ValueTokens = 2;
            Skip(scan);
            return;
        }
        if (S.ValueTokens == 2 && t.Kind == tkRoundOpen)
            S.EnumArmed = true;
        S.Step = dsSkip;
        Skip(scan);
        return;
    }
    const bool helper = WordIs(t, "HELPER");
    switch (S.FirstValue) {
    case vsClass:
        kind = t.Kind == tkOf ? TDeclKind::dkType
               : helper       ? TDeclKind::dkHelper
                              : TDeclKind::dkClass;
        break;
    case vsRecord: kind = helper ? TDeclKind::dkHelper : TDeclKind::dkRecord; break;
    case vsType: kind = helper ? TDeclKind::dkHelper : TDeclKind::dkType; break;
    case vsReference:
        kind = t.Kind == tkTo ? TDeclKind::dkProceduralType : TDeclKind::dkType;
        break;
    default: break;
    }
    EmitHeld(kind);
    S.Step = dsSkip;
    if (S.FirstValue == vsType && helper)
        OpenBody(false); // `type helper for T ... end`
    else
        Skip(scan);
}

void TInterfaceScanner::RoutineName(const TTextScan& scan)
{
    const TmPasToken& t = scan.T();
    if (S.Operator) {
        // An operator is named by a word (`explicit`, `and`) or by symbols that touch each
        // other (`+`, `:=`, `**`), its parameters right after.
        const bool word = t.Kind == tkIdentifier || t.Kind >= tkAs;
        if (t.Kind == tkRoundOpen && S.HeldCount == 1) {
            FHeld[0].Name = FOperatorName;
            EmitHeld(S.RoutineKind);
            FRowsAfterRoutine = FOut.Declarations.size();
        } else if (S.HeldCount == 0 && t.Kind != tkRoundOpen && t.Kind != tkSemicolon) {
            Hold(FHeld, S.HeldCount, scan);
            FOperatorName = FHeld[0].Name;
            S.OperatorWord = word;
            FOperatorEnd = t.End();
            return;
        } else if (S.HeldCount == 1 && !S.OperatorWord && !word && t.Kind != tkSemicolon &&
                   t.Start == FOperatorEnd && FHeld[0].File == FFile && FOperatorName.size() < 3) {
            FOperatorName.append(t.Source + t.Start, static_cast<size_t>(t.Length));
            FOperatorEnd = t.End();
            return;
        }
        S.HeldCount = 0;
        S.Step = dsSkip;
        Skip(scan);
        return;
    }
    S.Step = dsSkip;
    if (IsNameWord(t.Kind)) {
        S.HeldCount = 0;
        Hold(FHeld, S.HeldCount, scan);
        S.Step = dsRoutineNamed;
        return;
    }
    Skip(scan);
}

void TInterfaceScanner::RoutineNamed(const TTextScan& scan)
{
    S.Step = dsSkip;
    if (scan.T().Kind == tkPoint) {
        S.HeldCount = 0; // `procedure TShape.Draw;`: code, in a branch read for the interface
    } else {
        EmitHeld(S.RoutineKind);
        FRowsAfterRoutine = FOut.Declarations.size();
    }
    Skip(scan);
}

void TInterfaceScanner::OpenBody(bool provisional)
{
    ++S.Body;
    S.Provisional = provisional;
    S.ProvisionalRound = S.Round;
    S.ProvisionalTokens = 0;
}

void TInterfaceScanner::EndDeclaration()
{
    S.Step = dsStart;
    S.Round = S.Square = S.Body = 0;
    S.PendingClass = S.Provisional = S.AfterOf = false;
    S.EnumArmed = S.InEnum = S.ConstEnum = false;
    S.TypeRowNew = false;
}

void TInterfaceScanner::EnumerationToken(const TTextScan& scan)
{
    const TmPasToken& t = scan.T();
    if (S.Round != S.EnumRound || S.EnumBroken)
        return; // inside a value's own brackets
    if (S.EnumExpectValue) {
        S.EnumExpectValue = false;
        if (IsNameWord(t.Kind)) {
            Hold(FEnumValues, S.EnumCount, scan);
            S.EnumAfterValue = true;
        } else {
            S.EnumBroken = true;
        }
    } else if (S.EnumAfterValue) {
        S.EnumAfterValue = false;
        if (t.Kind == tkComma)
            S.EnumExpectValue = true;
        else if (t.Kind != tkEqual && t.Kind != tkAssign && t.Kind != tkRoundClose)
            S.EnumBroken = true;
    } else if (t.Kind == tkComma) {
        S.EnumExpectValue = true; // after a value's `= expression`
    }
}

void TInterfaceScanner::Skip(const TTextScan& scan)
{
    const TmPasToken& t = scan.T();
    const TTokenKind kind = t.Kind;
    // Most of what is skipped (the members of classes and records) is names and symbols that
    // change nothing.
    if (!kSkipMatters[kind] &&
        !(S.InEnum | S.PendingClass | S.Provisional | S.AfterOf | S.EnumArmed))
        return;
    if (S.Body == 0 && S.Round == 0 && S.Square == 0 && OpensSection(kind, S.AfterOf)) {
        // What was skipped was no declaration (text the compiler never reads, such as a C
        // `#endif` in a branch it leaves out): the section starts afresh.
        EndDeclaration();
        Start(scan);
        return;
    }
    if (S.InEnum)
        EnumerationToken(scan);
    if (S.PendingClass) {
        S.PendingClass = false;
        if (!EndsClassModifier(t))
            OpenBody(true);
    }
    if (S.Provisional && S.Round == S.ProvisionalRound) {
        if (kind == tkSemicolon) {
            // `class;`, `class(TParent);`: no body. Only the first is a forward declaration.
            S.Provisional = false;
            --S.Body;
            if (S.Body == 0 && S.ProvisionalTokens == 0 && S.TypeRowNew)
                FForward[S.TypeRow] = true;
        } else if (KeepsBodyOpen(t)) {
            ++S.ProvisionalTokens;
        } else {
            S.Provisional = false;
        }
    }
    switch (kind) {
    case tkRoundOpen:
        ++S.Round;
        if (S.EnumArmed && !S.InEnum) {
            S.InEnum = true;
            S.EnumRound = S.Round;
            S.EnumExpectValue = true;
            S.EnumAfterValue = S.EnumBroken = false;
            S.EnumCount = 0;
        }
        break;
    case tkRoundClose:
        if (S.InEnum && S.Round == S.EnumRound) {
            S.InEnum = false;
            if (S.ConstEnum) {
                S.ConstEnum = false;
                if (!S.EnumBroken && S.EnumCount >= 2 && S.TypeRowNew) {
                    FOut.Declarations[S.TypeRow].Kind = TDeclKind::dkEnumeration;
                    S.Section = S.LastSection = ssType;
                } else {
                    S.EnumCount = 0;
                }
            }
            if (S.EnumBroken) {
                // `(Low(X) + 1)..9` is a subrange, not an enumeration.
                if (S.TypeRowNew && FOut.Declarations[S.TypeRow].Kind == TDeclKind::dkEnumeration)
                    FOut.Declarations[S.TypeRow].Kind = TDeclKind::dkType;
            } else if (!FScopedEnums) {
                for (uint32_t i = 0; i < S.EnumCount; ++i) {
                    bool written;
                    Emit(FEnumValues[i], TDeclKind::dkEnumValue, written);
                }
            }
        }
        S.Round -= S.Round > 0;
        break;
    case tkSquareOpen: ++S.Square; break;
    case tkSquareClose: S.Square -= S.Square > 0; break;
    case tkRecord: OpenBody(false); break;
    case tkObject:
        if (!S.AfterOf) // `procedure of object` has no body
            OpenBody(false);
        break;
    case tkClass: S.PendingClass = true; break;
    case tkEnd:
        if (S.Body > 0) {
            --S.Body;
            S.Provisional = false;
        }
        break;
    case tkSemicolon:
        if (S.Body == 0 && S.Round == 0 && S.Square == 0)
            EndDeclaration();
        break;
    default: break;
    }
    S.AfterOf = kind == tkOf;
    // The values of a field's enumeration (`Phase: (phFocused, phPreProcess);`) belong to the
    // unit as those of a type do. Only within bodies: in a constant's value,
    // `(Names: (SOne, STwo))` is a record of constants.
    S.EnumArmed = kind == tkColon && S.Body > 0;
}

void TInterfaceScanner::Code(const TTextScan& scan)
{
    switch (scan.T().Kind) {
    case tkBegin:
    case tkAsm:
    case tkCase:
    case tkTry: ++S.CodeDepth; break;
    case tkEnd:
        if (--S.CodeDepth <= 0)
            S.Step = dsStart;
        break;
    default: break;
    }
}

void TInterfaceScanner::DropRoutineLocals()
{
    if (FRowsAfterRoutine >= FOut.Declarations.size())
        return;
    FOut.Declarations.resize(FRowsAfterRoutine);
    FForward.resize(FRowsAfterRoutine);
    FRows.Clear();
    for (size_t row = 0; row < FOut.Declarations.size(); ++row)
        FRows.Insert(TNameTable::Hash(FOut.Declarations[row].Name), static_cast<uint32_t>(row));
}

void TInterfaceScanner::Hold(std::vector<TPending>& to, uint32_t& count, const TTextScan& scan)
{
    if (count == to.size())
        to.emplace_back();
    TPending& held = to[count++];
    const TmPasToken& t = scan.T();
    held.Name.assign(t.Source + t.Start, static_cast<size_t>(t.Length));
    held.Line = scan.Line();
    held.Column = scan.Column();
    held.Conditional = FConditionalDepth > 0;
    held.File = FFile;
}

void TInterfaceScanner::EmitHeld(TDeclKind kind)
{
    for (uint32_t i = 0; i < S.HeldCount; ++i) {
        bool written;
        S.TypeRow = Emit(FHeld[i], kind, written);
        S.TypeRowNew = written;
    }
    S.HeldCount = 0;
}

size_t TInterfaceScanner::Emit(const TPending& name, TDeclKind kind, bool& written)
{
    const uint32_t hash = TNameTable::Hash(name.Name);
    uint32_t row = FRows.Find(name.Name, hash, [this](uint32_t r) -> std::string_view {
        return FOut.Declarations[r].Name;
    });
    const bool added = row == TNameTable::kNone;
    written = added || FForward[row];
    if (!written)
        return row; // an overload, or the same name in another branch: the first stays
    if (added) {
        row = static_cast<uint32_t>(FOut.Declarations.size());
        FRows.Insert(hash, row);
        FOut.Declarations.emplace_back();
        FForward.push_back(false);
    }
    // A forward declaration's row takes the full declaration's place.
    TDeclaration& d = FOut.Declarations[row];
    FForward[row] = false;
    d.Name = name.Name;
    d.Kind = kind;
    d.Line = name.Line;
    d.Column = name.Column;
    d.Conditional = name.Conditional;
    d.File = FFiles[name.File];
    return row;
}

} // namespace identifiers

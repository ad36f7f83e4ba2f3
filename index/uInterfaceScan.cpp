#include "index/uInterfaceScan.h"

#include "index/uLexedText.h"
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

// One text being scanned: the lexer over it (or the tokens it was lexed into before), and the
// line and column of its tokens as the editor counts them (a lone CR ends a line too, even
// inside a comment).
class TInterfaceScanner::TTextScan {
public:
    explicit TTextScan(const char* text) : FText(text)
    {
        FLexer.LineEndsAsRead = true;
        FLexer.SetSource(text);
        FToken = &FLexer.Token();
    }
    explicit TTextScan(const TLexedText& lexed) : FText(lexed.Text()), FLexed(&lexed)
    {
        FReplayed.Source = FText;
        FToken = &FReplayed;
    }

    // Moves to the next token; `continued`: it is a later piece of a comment.
    void Next(bool& continued)
    {
        if (!FLexed) {
            continued = FLexer.CommentState != csNone;
            FLexer.NextToken();
            return;
        }
        if (FAt == FLexed->Tokens().size()) {
            FReplayed.Kind = tkNull;
            continued = false;
            return;
        }
        const TLexedToken& t = FLexed->Tokens()[FAt++];
        FReplayed.Kind = t.Kind;
        FReplayed.Start = t.Start;
        FReplayed.Length = t.Length;
        FReplayed.LineNumber = t.LineNumber;
        FReplayed.LineStart = t.LineStart;
        continued = t.Continued;
    }

    const char* Text() const { return FText; }
    TmPasToken& Current() { return *FToken; }
    const TmPasToken& T() const { return *FToken; }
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

private:
    const char* FText;
    TmPasParser FLexer;
    const TLexedText* FLexed = nullptr;
    size_t FAt = 0;
    TmPasToken FReplayed;
    TmPasToken* FToken;
    int32_t FExtraLines = 0;
    int32_t FCrLineStart = 0;
};

TInterfaceScanner::TInterfaceScanner(TUnitDeclarations& out, TIncludeHandler onInclude)
    : FOut(out), FOnInclude(std::move(onInclude))
{
    // Most units declare dozens of names: the first growths of the rows are skipped.
    constexpr size_t kFirstRows = 64;
    FOut.Declarations.reserve(kFirstRows);
    FForward.reserve(kFirstRows);
}

void TInterfaceScanner::Scan(const char* text, const std::string& file)
{
    if (Finished() || !text)
        return;
    TTextScan scan(text);
    Run(scan, file);
}

void TInterfaceScanner::Scan(const TLexedText& lexed, const std::string& file)
{
    if (Finished())
        return;
    TTextScan scan(lexed);
    Run(scan, file);
}

void TInterfaceScanner::Run(TTextScan& scan, const std::string& file)
{
    const uint32_t outer = FFile;
    FFile = static_cast<uint32_t>(FFiles.size());
    FFiles.push_back(file);
    const char* text = scan.Text();
    bool escape = false;
    int32_t escapeEnd = 0;
    while (!Finished()) {
        // Only the first piece of a comment can be a directive.
        bool continued;
        scan.Next(continued);
        TmPasToken& token = scan.Current();
        const TTokenKind kind = token.Kind;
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
            if (escape && token.Start == escapeEnd &&
                (token.Kind == tkIdentifier || token.Kind >= tkAs))
                token.Kind = tkIdentifier;
            escape = token.Kind == tkSymbol && text[token.Start] == '&';
            if (token.Kind == tkBadString)
                scan.NoteBadString();
            escapeEnd = token.End();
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
        FSaved.push_back(FState);
    } else if (word == "ELSE" || word == "ELSEIF" || word == "ELSEC" || word == "ELIFC") {
        if (!FSaved.empty()) {
            // An enumeration's values in one branch and others in the next are all its values.
            const bool inEnum = FState.InEnum;
            const uint32_t enumValues = FState.EnumCount;
            FState = FSaved.back();
            if (inEnum && FState.InEnum)
                FState.EnumCount = std::max(FState.EnumCount, enumValues);
        }
    } else if (word == "ENDIF" || word == "IFEND" || word == "ENDC") {
        if (!FSaved.empty()) {
            // A branch that ends in routines (`{$IFDEF FUNCTIONS} function F: Integer;
            // {$ENDIF}`) leaves the section it stood in to what follows, as the compiler
            // without that symbol reads it: the next branch of types is still in `type`.
            const TState& before = FSaved.back();
            if (FState.Step == dsStart && before.Step == dsStart && FState.Section == ssNone) {
                FState.Section = before.Section;
                FState.LastSection = before.LastSection;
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
    if (FState.Phase != phInterface) {
        Heading(scan);
        return;
    }
    // Whatever is in progress, the implementation part ends the interface.
    if (scan.T().Kind == tkImplementation) {
        FState.Phase = phDone;
        return;
    }
    switch (FState.Step) {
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
    switch (FState.Phase) {
    case phHeading:
        if (t.Kind == tkUnit) {
            FState.Phase = phUnitName;
            FState.KeepUnitName = !FOut.UnitName.empty();
            FState.NameWantsWord = true;
        } else if (t.Kind == tkProgram || t.Kind == tkLibrary || WordIs(t, "PACKAGE")) {
            FState.Phase = phDone;
        } else if (t.Kind == tkInterface) {
            FState.Phase = phInterface; // a text without a heading
        }
        return;
    case phUnitName:
        // Words joined by points; a hint such as `platform` after the name is no part of it.
        if (FState.NameWantsWord ? t.Kind == tkIdentifier || t.Kind >= tkAs : t.Kind == tkPoint) {
            FState.NameWantsWord = !FState.NameWantsWord;
            if (!FState.KeepUnitName)
                FOut.UnitName.append(t.Source + t.Start, static_cast<size_t>(t.Length));
            return;
        }
        FState.Phase = phAwaitInterface;
        [[fallthrough]];
    case phAwaitInterface:
        if (t.Kind == tkInterface)
            FState.Phase = phInterface;
        else if (t.Kind == tkImplementation)
            FState.Phase = phDone;
        return;
    case phInterface:
    case phDone: return;
    }
}

void TInterfaceScanner::BeginRoutine(TDeclKind kind, bool isOperator)
{
    // A routine ends the section before it: only directives of the routine follow it.
    FState.Section = ssNone;
    FState.Step = dsRoutineName;
    FState.RoutineKind = kind;
    FState.Operator = isOperator;
    FState.HeldCount = 0;
}

void TInterfaceScanner::Start(const TTextScan& scan)
{
    const TmPasToken& t = scan.T();
    if (FState.PendingEnd) {
        FState.PendingEnd = false;
        if (t.Kind == tkPoint) {
            FState.Phase = phDone;
            return;
        }
    }
    // An attribute `[...]` before a declaration.
    if (FState.Square > 0) {
        FState.Square += (t.Kind == tkSquareOpen) - (t.Kind == tkSquareClose);
        return;
    }
    switch (t.Kind) {
    case tkSquareOpen: FState.Square = 1; return;
    case tkSemicolon:
    case tkInterface: return;
    case tkType: FState.Section = FState.LastSection = ssType; return;
    case tkConst: FState.Section = FState.LastSection = ssConst; return;
    case tkResourcestring: FState.Section = FState.LastSection = ssResourceString; return;
    case tkVar: FState.Section = FState.LastSection = ssVar; return;
    case tkThreadvar: FState.Section = FState.LastSection = ssThreadVar; return;
    case tkProcedure: BeginRoutine(TDeclKind::dkProcedure, false); return;
    case tkFunction: BeginRoutine(TDeclKind::dkFunction, false); return;
    // A property of the unit (`property errno: cint read GetErrno;`) is used as a variable is.
    case tkProperty: BeginRoutine(TDeclKind::dkVariable, false); return;
    case tkEnd: FState.PendingEnd = true; return;
    case tkBegin:
    case tkAsm:
        // No interface part holds code, but an include file read for its interface may hold
        // the implementation too, in a branch of its own (`{$IFDEF read_implementation}`):
        // the block is skipped, and what was taken for declarations before it were the
        // routine's locals.
        DropRoutineLocals();
        FState.Section = ssNone;
        FState.Step = dsCode;
        FState.CodeDepth = 1;
        return;
    case tkInitialization:
    case tkFinalization: FState.Phase = phDone; return;
    case tkUses:
    case tkLabel:
    case tkExports:
    case tkConstructor:
    case tkDestructor:
        FState.Section = ssNone;
        FState.Step = dsSkip;
        return;
    default: break;
    }
    if (WordIs(t, "OPERATOR")) {
        BeginRoutine(TDeclKind::dkFunction, true);
        return;
    }
    if (IsNameWord(t.Kind)) {
        FState.HeldCount = 0;
        Hold(FHeld, FState.HeldCount, scan);
        FState.GenericPrefix =
            WordIs(t, "GENERIC") && (FState.Section == ssType || FState.Section == ssNone);
        FState.Step = dsName;
        return;
    }
    FState.Step = dsSkip;
    Skip(scan);
}

void TInterfaceScanner::AfterName(const TTextScan& scan)
{
    const TmPasToken& t = scan.T();
    if (FState.Step == dsNameList) {
        if (IsNameWord(t.Kind)) {
            Hold(FHeld, FState.HeldCount, scan);
            FState.Step = dsName;
            return;
        }
    } else if (FState.GenericPrefix) {
        // `generic` before a routine or a type's name, or a type named so.
        FState.GenericPrefix = false;
        if (t.Kind == tkProcedure || t.Kind == tkFunction) {
            BeginRoutine(t.Kind == tkProcedure ? TDeclKind::dkProcedure : TDeclKind::dkFunction,
                         false);
            return;
        }
        if (IsNameWord(t.Kind)) {
            FState.HeldCount = 0;
            Hold(FHeld, FState.HeldCount, scan);
            return;
        }
    } else {
        switch (FState.Section) {
        case ssType:
            if (t.Kind == tkEqual) {
                FState.Step = dsTypeValue;
                FState.ValueTokens = 0;
                FState.FirstValue = vsNone;
                return;
            }
            if (t.Kind == tkLess) {
                FState.Step = dsGenericParams;
                return;
            }
            break;
        case ssConst:
            if (t.Kind == tkEqual) {
                FState.Step = dsConstValue; // which may show it a type's, read in another branch
                return;
            }
            if (t.Kind == tkColon) {
                EmitHeld(TDeclKind::dkConstant);
                FState.Step = dsSkip;
                return;
            }
            break;
        case ssResourceString:
            if (t.Kind == tkEqual) {
                EmitHeld(TDeclKind::dkResourceString);
                FState.Step = dsSkip;
                return;
            }
            break;
        case ssVar:
        case ssThreadVar:
            if (t.Kind == tkComma) {
                FState.Step = dsNameList;
                return;
            }
            if (t.Kind == tkColon) {
                EmitHeld(FState.Section == ssVar ? TDeclKind::dkVariable
                                                 : TDeclKind::dkThreadVariable);
                FState.Step = dsSkip;
                FState.EnumArmed = true; // `X: (a, b);` declares a and b
                return;
            }
            break;
        case ssNone:
            // After a routine only its directives may follow (`overload;`, `external 'lib'
            // name 'x';`): a name with `=` or `:` after it continues the section before the
            // routine, which is what a branch of the compiler's other choice leaves: `{$IFDEF
            // FUNCTION} function F: Integer; {$ENDIF} TNext = Integer;` in a type section.
            if (t.Kind == tkEqual) {
                FState.Section =
                    FState.LastSection == ssConst || FState.LastSection == ssResourceString
                        ? FState.LastSection
                        : ssType;
            } else if (t.Kind == tkColon || t.Kind == tkComma) {
                FState.Section = FState.LastSection == ssThreadVar || FState.LastSection == ssConst
                                     ? FState.LastSection
                                     : ssVar;
            } else {
                break;
            }
            AfterName(scan);
            return;
        }
    }
    // Not a declaration after all (a directive such as `cvar;` after a variable).
    FState.HeldCount = 0;
    FState.Step = dsSkip;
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
        FState.Section = FState.LastSection = ssType;
        FState.Step = dsTypeValue;
        FState.ValueTokens = 0;
        FState.FirstValue = vsNone;
        TypeValue(scan);
        return;
    case tkRoundOpen:
        // `(a, b)` is an enumeration, `(a)` or `(1 + 2)` a constant.
        FState.EnumArmed = FState.ConstEnum = true;
        break;
    default: break;
    }
    EmitHeld(TDeclKind::dkConstant);
    FState.Step = dsSkip;
    Skip(scan);
}

void TInterfaceScanner::GenericParams(const TTextScan& scan)
{
    // The parameters and their constraints (`<T: class, constructor>`) hold no `=`; a `>=`
    // is the `>` that closes them followed by the `=`.
    const TTokenKind kind = scan.T().Kind;
    if (kind == tkEqual || kind == tkGreaterEqual) {
        FState.Step = dsTypeValue;
        FState.ValueTokens = 0;
        FState.FirstValue = vsNone;
    } else if (kind == tkSemicolon) {
        FState.HeldCount = 0;
        EndDeclaration();
    }
}

void TInterfaceScanner::TypeValue(const TTextScan& scan)
{
    const TmPasToken& t = scan.T();
    TDeclKind kind = TDeclKind::dkType;
    if (FState.ValueTokens == 0) {
        if (t.Kind == tkPacked || WordIs(t, "BITPACKED"))
            return;
        FState.ValueTokens = 1;
        switch (t.Kind) {
        case tkClass: FState.FirstValue = vsClass; break;
        case tkRecord: FState.FirstValue = vsRecord; break;
        case tkType: FState.FirstValue = vsType; break;
        case tkSet: FState.FirstValue = vsSet; break;
        case tkIdentifier:
            if (WordIs(t, "REFERENCE"))
                FState.FirstValue = vsReference;
            break;
        default: break;
        }
        if (FState.FirstValue != vsNone) {
            if (FState.FirstValue == vsSet)
                EmitHeld(TDeclKind::dkSet);
            if (FState.FirstValue == vsClass || FState.FirstValue == vsRecord)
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
            FState.EnumArmed = true;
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
        FState.Step = dsSkip;
        if (body)
            OpenBody(true);
        else
            Skip(scan);
        return;
    }
    if (FState.FirstValue == vsSet) {
        // `set of (a, b)` declares its values as an enumeration does.
        if (FState.ValueTokens == 1 && t.Kind == tkOf) {
            FState.ValueTokens = 2;
            Skip(scan);
            return;
        }
        if (FState.ValueTokens == 2 && t.Kind == tkRoundOpen)
            FState.EnumArmed = true;
        FState.Step = dsSkip;
        Skip(scan);
        return;
    }
    const bool helper = WordIs(t, "HELPER");
    switch (FState.FirstValue) {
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
    FState.Step = dsSkip;
    if (FState.FirstValue == vsType && helper)
        OpenBody(false); // `type helper for T ... end`
    else
        Skip(scan);
}

void TInterfaceScanner::RoutineName(const TTextScan& scan)
{
    const TmPasToken& t = scan.T();
    if (FState.Operator) {
        // An operator is named by a word (`explicit`, `and`) or by symbols that touch each
        // other (`+`, `:=`, `**`), its parameters right after.
        const bool word = t.Kind == tkIdentifier || t.Kind >= tkAs;
        if (t.Kind == tkRoundOpen && FState.HeldCount == 1) {
            FHeld[0].Name = FOperatorName;
            EmitHeld(FState.RoutineKind);
            FRowsAfterRoutine = FOut.Declarations.size();
        } else if (FState.HeldCount == 0 && t.Kind != tkRoundOpen && t.Kind != tkSemicolon) {
            Hold(FHeld, FState.HeldCount, scan);
            FOperatorName = FHeld[0].Name;
            FState.OperatorWord = word;
            FOperatorEnd = t.End();
            return;
        } else if (FState.HeldCount == 1 && !FState.OperatorWord && !word &&
                   t.Kind != tkSemicolon && t.Start == FOperatorEnd && FHeld[0].File == FFile &&
                   FOperatorName.size() < 3) {
            FOperatorName.append(t.Source + t.Start, static_cast<size_t>(t.Length));
            FOperatorEnd = t.End();
            return;
        }
        FState.HeldCount = 0;
        FState.Step = dsSkip;
        Skip(scan);
        return;
    }
    FState.Step = dsSkip;
    if (IsNameWord(t.Kind)) {
        FState.HeldCount = 0;
        Hold(FHeld, FState.HeldCount, scan);
        FState.Step = dsRoutineNamed;
        return;
    }
    Skip(scan);
}

void TInterfaceScanner::RoutineNamed(const TTextScan& scan)
{
    FState.Step = dsSkip;
    if (scan.T().Kind == tkPoint) {
        FState.HeldCount = 0; // `procedure TShape.Draw;`: code, in a branch read for the interface
    } else {
        EmitHeld(FState.RoutineKind);
        FRowsAfterRoutine = FOut.Declarations.size();
    }
    Skip(scan);
}

void TInterfaceScanner::OpenBody(bool provisional)
{
    ++FState.Body;
    FState.Provisional = provisional;
    FState.ProvisionalRound = FState.Round;
    FState.ProvisionalTokens = 0;
}

void TInterfaceScanner::EndDeclaration()
{
    FState.Step = dsStart;
    FState.Round = FState.Square = FState.Body = 0;
    FState.PendingClass = FState.Provisional = FState.AfterOf = false;
    FState.EnumArmed = FState.InEnum = FState.ConstEnum = false;
    FState.TypeRowNew = false;
}

void TInterfaceScanner::EnumerationToken(const TTextScan& scan)
{
    const TmPasToken& t = scan.T();
    if (FState.Round != FState.EnumRound || FState.EnumBroken)
        return; // inside a value's own brackets
    if (FState.EnumExpectValue) {
        FState.EnumExpectValue = false;
        if (IsNameWord(t.Kind)) {
            Hold(FEnumValues, FState.EnumCount, scan);
            FState.EnumAfterValue = true;
        } else {
            FState.EnumBroken = true;
        }
    } else if (FState.EnumAfterValue) {
        FState.EnumAfterValue = false;
        if (t.Kind == tkComma)
            FState.EnumExpectValue = true;
        else if (t.Kind != tkEqual && t.Kind != tkAssign && t.Kind != tkRoundClose)
            FState.EnumBroken = true;
    } else if (t.Kind == tkComma) {
        FState.EnumExpectValue = true; // after a value's `= expression`
    }
}

void TInterfaceScanner::Skip(const TTextScan& scan)
{
    const TmPasToken& t = scan.T();
    const TTokenKind kind = t.Kind;
    // Most of what is skipped (the members of classes and records) is names and symbols that
    // change nothing.
    if (!kSkipMatters[kind] && !(FState.InEnum | FState.PendingClass | FState.Provisional |
                                 FState.AfterOf | FState.EnumArmed))
        return;
    if (FState.Body == 0 && FState.Round == 0 && FState.Square == 0 &&
        OpensSection(kind, FState.AfterOf)) {
        // What was skipped was no declaration (text the compiler never reads, such as a C
        // `#endif` in a branch it leaves out): the section starts afresh.
        EndDeclaration();
        Start(scan);
        return;
    }
    if (FState.InEnum)
        EnumerationToken(scan);
    if (FState.PendingClass) {
        FState.PendingClass = false;
        if (!EndsClassModifier(t))
            OpenBody(true);
    }
    if (FState.Provisional && FState.Round == FState.ProvisionalRound) {
        if (kind == tkSemicolon) {
            // `class;`, `class(TParent);`: no body. Only the first is a forward declaration.
            FState.Provisional = false;
            --FState.Body;
            if (FState.Body == 0 && FState.ProvisionalTokens == 0 && FState.TypeRowNew)
                FForward[FState.TypeRow] = true;
        } else if (KeepsBodyOpen(t)) {
            ++FState.ProvisionalTokens;
        } else {
            FState.Provisional = false;
        }
    }
    switch (kind) {
    case tkRoundOpen:
        ++FState.Round;
        if (FState.EnumArmed && !FState.InEnum) {
            FState.InEnum = true;
            FState.EnumRound = FState.Round;
            FState.EnumExpectValue = true;
            FState.EnumAfterValue = FState.EnumBroken = false;
            FState.EnumCount = 0;
        }
        break;
    case tkRoundClose:
        if (FState.InEnum && FState.Round == FState.EnumRound) {
            FState.InEnum = false;
            if (FState.ConstEnum) {
                FState.ConstEnum = false;
                if (!FState.EnumBroken && FState.EnumCount >= 2 && FState.TypeRowNew) {
                    FOut.Declarations[FState.TypeRow].Kind = TDeclKind::dkEnumeration;
                    FState.Section = FState.LastSection = ssType;
                } else {
                    FState.EnumCount = 0;
                }
            }
            if (FState.EnumBroken) {
                // `(Low(X) + 1)..9` is a subrange, not an enumeration.
                if (FState.TypeRowNew &&
                    FOut.Declarations[FState.TypeRow].Kind == TDeclKind::dkEnumeration)
                    FOut.Declarations[FState.TypeRow].Kind = TDeclKind::dkType;
            } else if (!FScopedEnums) {
                for (uint32_t i = 0; i < FState.EnumCount; ++i) {
                    bool written;
                    Emit(FEnumValues[i], TDeclKind::dkEnumValue, written);
                }
            }
        }
        FState.Round -= FState.Round > 0;
        break;
    case tkSquareOpen: ++FState.Square; break;
    case tkSquareClose: FState.Square -= FState.Square > 0; break;
    case tkRecord: OpenBody(false); break;
    case tkObject:
        if (!FState.AfterOf) // `procedure of object` has no body
            OpenBody(false);
        break;
    case tkClass: FState.PendingClass = true; break;
    case tkEnd:
        if (FState.Body > 0) {
            --FState.Body;
            FState.Provisional = false;
        }
        break;
    case tkSemicolon:
        if (FState.Body == 0 && FState.Round == 0 && FState.Square == 0)
            EndDeclaration();
        break;
    default: break;
    }
    FState.AfterOf = kind == tkOf;
    // The values of a field's enumeration (`Phase: (phFocused, phPreProcess);`) belong to the
    // unit as those of a type do. Only within bodies: in a constant's value,
    // `(Names: (SOne, STwo))` is a record of constants.
    FState.EnumArmed = kind == tkColon && FState.Body > 0;
}

void TInterfaceScanner::Code(const TTextScan& scan)
{
    switch (scan.T().Kind) {
    case tkBegin:
    case tkAsm:
    case tkCase:
    case tkTry: ++FState.CodeDepth; break;
    case tkEnd:
        if (--FState.CodeDepth <= 0)
            FState.Step = dsStart;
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
    for (uint32_t i = 0; i < FState.HeldCount; ++i) {
        bool written;
        FState.TypeRow = Emit(FHeld[i], kind, written);
        FState.TypeRowNew = written;
    }
    FState.HeldCount = 0;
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

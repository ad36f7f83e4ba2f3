#pragma once
// The declaration scanner: the identifiers that the interface part of a unit declares, read from
// texts with the lexer, token by token, in one pass. It knows nothing of files: an include
// directive is handed to the caller, who may scan the included text in place (Scan within
// Scan), so that the scan (the section, the declaration in progress, the conditionals) runs on
// from one text into the next as the compiler reads them. One scanner per unit and thread.

#include "index/uDeclaration.h"
#include "index/uNameTable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace identifiers {

class TLexedText;

class TInterfaceScanner {
public:
    /// Called for `{$I name}` / `{$INCLUDE name}` (quotes taken off; never for a `%...%` name
    /// nor for the `{$I+}` switch) where it stands; it may call Scan for the included text.
    using TIncludeHandler = std::function<void(const std::string& name)>;

    /// The declarations go to `out`, which the caller owns and keeps alive while scanning.
    explicit TInterfaceScanner(TUnitDeclarations& out, TIncludeHandler onInclude = {});

    /// Scans a NUL-terminated text (line ends as read) as the part of the unit that stands
    /// here. `file` is what the declarations found in it carry as their File: empty for the
    /// unit's own text. Returns at the text's end or where the interface part ends.
    void Scan(const char* text, const std::string& file);
    /// Scan over a text lexed before, from its tokens.
    void Scan(const TLexedText& lexed, const std::string& file);

    /// True once the interface part has ended (at `implementation`, `end.`, or a heading other
    /// than a unit's): nothing more is read, whatever Scan is given.
    bool Finished() const { return FState.Phase == phDone; }

private:
    enum TPhase : uint8_t { phHeading, phUnitName, phAwaitInterface, phInterface, phDone };
    enum TSection : uint8_t { ssNone, ssType, ssConst, ssResourceString, ssVar, ssThreadVar };
    enum TStep : uint8_t {
        dsStart,         // where a declaration, a section or a routine may begin
        dsName,          // after a name: the next token tells whether it is declared
        dsNameList,      // after the `,` of a list of variables
        dsGenericParams, // the `<...>` of a generic type, up to its `=`
        dsTypeValue,     // the first tokens after a type's `=`, which tell its kind
        dsConstValue,    // the first token after a constant's `=`
        dsRoutineName,   // after `procedure`, `function` or `operator`
        dsRoutineNamed,  // after a routine's name: a `.` makes it a method's implementation
        dsSkip,          // the rest of a declaration, up to its `;` outside brackets and bodies
        dsCode,          // a routine's block, in a branch meant for the implementation part
    };

    struct TPending {
        std::string Name;
        int32_t Line = 0, Column = 0; // 1-based; the column in bytes
        bool Conditional = false;
        uint32_t File = 0; // in FFiles
    };

    // Everything the parse of the declarations carries from one token to the next. Plain data:
    // it is saved at each `{$IF...}` and put back at its `{$ELSE}`, so that every branch is
    // read from where the compiler would read it, even a branch that opens a body the other
    // one also opens.
    struct TState {
        TPhase Phase = phHeading;
        TSection Section = ssNone;
        TSection LastSection = ssNone; // the last one a keyword opened
        TStep Step = dsStart;
        bool KeepUnitName = false; // a heading was read already (in another branch)
        bool NameWantsWord = false;
        bool GenericPrefix = false;
        bool Operator = false;     // the routine is an operator: its name is a symbol or a word
        bool OperatorWord = false; // the operator's name is a word
        bool PendingEnd = false;   // `end` outside any declaration: a `.` after it ends the unit
        bool PendingClass = false; // `class` met: the next token tells whether a body opens
        bool Provisional = false;  // the innermost body may still turn out a forward or short form
        bool AfterOf = false;
        bool EnumArmed = false; // a `(` now opens an enumeration
        bool InEnum = false;
        bool EnumExpectValue = false;
        bool EnumAfterValue = false;
        bool EnumBroken = false;
        bool ConstEnum = false;  // the values in brackets of a constant: an enumeration's?
        bool TypeRowNew = false; // the type's row was written (or completed) by this declaration
        TDeclKind RoutineKind = TDeclKind::dkProcedure;
        uint8_t ValueTokens = 0;
        uint8_t FirstValue = 0; // what opened the type's value (a TValueStart)
        int32_t Round = 0, Square = 0, Body = 0;
        int32_t CodeDepth = 0;
        int32_t ProvisionalRound = 0, ProvisionalTokens = 0;
        int32_t EnumRound = 0;
        uint32_t HeldCount = 0, EnumCount = 0;
        size_t TypeRow = 0;
    };

    class TTextScan;

    void Run(TTextScan& scan, const std::string& file);
    void Directive(const TTextScan& scan);
    void Token(const TTextScan& scan);
    void Heading(const TTextScan& scan);
    void Start(const TTextScan& scan);
    void AfterName(const TTextScan& scan);
    void GenericParams(const TTextScan& scan);
    void ConstValue(const TTextScan& scan);
    void TypeValue(const TTextScan& scan);
    void RoutineName(const TTextScan& scan);
    void RoutineNamed(const TTextScan& scan);
    void Skip(const TTextScan& scan);
    void EnumerationToken(const TTextScan& scan);
    void Code(const TTextScan& scan);
    void DropRoutineLocals();

    void BeginRoutine(TDeclKind kind, bool isOperator);
    void OpenBody(bool provisional);
    void EndDeclaration();
    void Hold(std::vector<TPending>& to, uint32_t& count, const TTextScan& scan);
    void EmitHeld(TDeclKind kind);
    size_t Emit(const TPending& name, TDeclKind kind, bool& written);

    TUnitDeclarations& FOut;
    TIncludeHandler FOnInclude;
    // The texts scanned, by the name their declarations carry; a name held at the end of one
    // text may be declared by what follows it in the next.
    std::vector<std::string> FFiles;
    uint32_t FFile = 0;

    TState FState;
    std::vector<TState> FSaved; // the state at each open `{$IF...}`
    int32_t FConditionalDepth = 0;
    bool FScopedEnums = false;

    // Names held until what follows them shows them declared; only the first *Count are live.
    std::vector<TPending> FHeld;
    std::vector<TPending> FEnumValues;
    std::string FOperatorName;
    int32_t FOperatorEnd = 0;            // where the last piece of an operator's name ends
    size_t FRowsAfterRoutine = SIZE_MAX; // the rows there were after the last routine's own

    // The rows by name, and whether each row is a forward declaration still.
    TNameTable FRows;
    std::vector<bool> FForward;
};

} // namespace identifiers

#pragma once
// Writes unit names into the `uses` clauses of the source in one editor buffer. Every change goes
// through an undoable writer of the host: one undo step per insertion (and one for a move). The
// structure of the text is checked before anything is written, so a name that cannot be added
// leaves the buffer as it was. Main thread; one helper serves one run of the Add Unit command.

#include "uUsesSection.h"

#include "ota/uOpenTools.h"
#include "platform/uSysUtils.h"

#include <cstdint>
#include <string>

namespace lokset {

/// A problem in the structure of the `uses` clauses: a missing keyword (empty message), a list
/// that does not end in `;`, or a name already used.
class EUsesClauseErrors : public platform::Exception {
public:
    using platform::Exception::Exception;
};

/// True when an entry at Offset lies in the implementation part (on or after its keyword).
bool InImplementationPart(const std::string& Text, int32_t Offset);

/// True when Text's uses clauses already give UnitName to Section: an entry in the interface
/// clause, or in the implementation clause for the implementation. An entry that only the
/// implementation part's clause holds does not give it to the interface (it can be moved there),
/// whether or not the interface part has a clause of its own.
bool UsedForSection(const std::string& Text, const std::string& UnitName, TUsesSection Section);

class TAddUnitHelper {
public:
    /// Works on `SourceEditor`, which must also be an edit buffer (assertion uAddUnitHelper 50).
    explicit TAddUnitHelper(ota::IOTASourceEditor* SourceEditor);
    /// Works on the current source editor, which must exist (assertion uAddUnitHelper 50).
    TAddUnitHelper();

    /// usProgram for a .dpr or .lpr file, and for any text that begins as a program or library
    /// (a Free Pascal `hello.pas`); otherwise usInterface while the cursor stands before the
    /// implementation keyword, usImplementation on or after it.
    TUsesSection DefaultSection();

    /// Adds `UnitName` to the clause of `Section`, against the buffer as it is now.
    /// Raises EUsesClauseErrors when the name is already used; Cancel in the move question raises
    /// platform::EAbort. A clause it cannot write ends in the offer to copy the name to the
    /// clipboard, and the call returns normally.
    void AddUnit(const std::string& UnitName, TUsesSection Section);

private:
    void ReadBuffer();
    bool CheckAlreadyUsed(const std::string& UnitName, TUsesSection Section);
    bool FindExistingUse(const std::string& UnitName, int32_t& ClauseIndex, int32_t& Offset);
    bool CanAddToInterface();
    void MoveToInterface(const std::string& UnitName, int32_t Offset);
    void AddToProgramUses(const std::string& UnitName);
    void AddToUnitUses(const std::string& UnitName, TUsesSection Section);
    static void CheckUsesFound(bool Found);
    void InsertUsesClause(int32_t Offset, const std::string& UnitName, ota::IOTAEditWriter* Writer);
    void AppendToUsesList(int32_t Offset, const std::string& UnitName, bool IsProgram,
                          ota::IOTAEditWriter* Writer);
    int32_t EditorRightMargin();
    bool ExceedsRightMargin(const std::string& UnitName, int32_t Column);
    static void OfferClipboard(const std::string& UnitName);

    ota::TComPtr<ota::IOTASourceEditor> FSourceEditor;
    ota::TComPtr<ota::IOTAEditBuffer> FEditBuffer;
    std::string FText; ///< the whole buffer as last read; all offsets point into it
};

} // namespace lokset

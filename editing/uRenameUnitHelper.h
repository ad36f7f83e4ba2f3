#pragma once
// Renames one module: the host saves it under a name the user chooses, the old files and the
// compiled unit beside the old source are deleted, and on request the references to the old unit
// name in the `uses` clauses of the active project's files are corrected, one message-view line
// per correction; then every reference the correction left behind gets a line of its own. Main
// thread; one helper serves one run of the Rename Unit command.

#include "ota/uOpenTools.h"

#include <string>
#include <vector>

namespace lokset {

class TRenameUnitHelper {
public:
    /// Holds a counted reference to `Module` until destroyed.
    explicit TRenameUnitHelper(ota::IOTAModule* Module);
    virtual ~TRenameUnitHelper();
    TRenameUnitHelper(const TRenameUnitHelper&) = delete;
    TRenameUnitHelper& operator=(const TRenameUnitHelper&) = delete;

    /// The whole command. Nothing happens when the save is cancelled or keeps the name. The old
    /// files are deleted only once every file of the module is on disk under its new name
    /// (otherwise platform::Exception naming the missing file). Cancel in the read-only question
    /// raises platform::EAbort; what was done before it stays done.
    void Execute();

    /// The file name without its folder ('/' or '\') and without its extension:
    /// "dir/Lib.Unit1.pas" gives "Lib.Unit1".
    static std::string UnitNameOf(const std::string& FileName);

    /// The message-view text of a reference to OldUnit left behind: "still uses OLD".
    static std::string LeftoverText(const std::string& OldUnit);

    /// Replaces the first reference to OldUnit in the editor's uses clauses (the whole entry,
    /// dotted parts included) through one undoable writer, with a message-view line.
    static void ReplaceInEditor(ota::IOTASourceEditor* Editor, const std::string& OldUnit,
                                const std::string& NewUnit);
    /// A message-view line for every entry of the editor's text that still names OldUnit.
    static void ReportLeftovers(ota::IOTASourceEditor* Editor, const std::string& OldUnit);

private:
    void DeleteFiles(const std::vector<std::string>& FileNames,
                     const std::vector<std::string>& Keep);
    void DeleteFileChecked(const std::string& FileName);
    void DeleteDcu(const std::string& FileName);
    static bool IsReadOnly(const std::string& FileName);
    static void ClearReadOnly(const std::string& FileName);
    void CorrectReferences(const std::string& OldFileName, const std::string& NewFileName);

    ota::TComPtr<ota::IOTAModule> FModule;
};

} // namespace lokset

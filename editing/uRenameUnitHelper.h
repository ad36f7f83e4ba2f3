#pragma once
// Renames one module: the host saves it under a name the user chooses, on request the references
// to the old unit name in the `uses` clauses of the active project's files are corrected, one
// message-view line per correction (every reference the correction left behind gets a line of
// its own), and the old files and the compiled unit beside the old source are deleted last. Main
// thread; one helper serves one run of the Rename Unit command.

#include "ota/uOpenTools.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lokset {

/// Who writes what the rename changed in the open modules before the old files go.
enum class TRenameWrites : uint8_t {
    /// The command saves each module the rename changed (the projects whose entry the save-as
    /// renamed, the files it corrected) before it deletes anything, so that a kill or a
    /// discarded buffer never leaves a project naming a deleted file; undo stays in the buffers.
    rwSaveBeforeDeleting,
    /// The host writes the buffers itself, all before it deletes anything (the command line,
    /// which renames in a private copy first): the changes stay unsaved in the buffers.
    rwLeftToTheHost,
};

class TRenameUnitHelper {
public:
    /// Holds a counted reference to `Module` until destroyed.
    explicit TRenameUnitHelper(ota::IOTAModule* Module,
                               TRenameWrites Writes = TRenameWrites::rwSaveBeforeDeleting);
    virtual ~TRenameUnitHelper();
    TRenameUnitHelper(const TRenameUnitHelper&) = delete;
    TRenameUnitHelper& operator=(const TRenameUnitHelper&) = delete;

    /// Files the host has read already and knows not to name the old unit (`PassOver` gives
    /// true for their names as the project lists them): the correction passes them over without
    /// opening them. By default every file is opened.
    void SetPassOver(std::function<bool(const std::string& FileName)> PassOver);

    /// The whole command. Nothing happens when the save is cancelled or keeps the name. The old
    /// files are deleted only once every file of the module is on disk under its new name and
    /// every module the rename changed is saved (otherwise platform::Exception naming the file).
    /// Cancel in the read-only question raises platform::EAbort; what was done before it stays
    /// done.
    void Execute();

    /// The file name without its folder ('/' or '\') and without its extension:
    /// "dir/Lib.Unit1.pas" gives "Lib.Unit1".
    static std::string UnitNameOf(const std::string& FileName);

    /// The message-view text of a reference to OldUnit left behind: "still uses OLD".
    static std::string LeftoverText(const std::string& OldUnit);

    /// Replaces the first reference to OldUnit in the editor's uses clauses (the whole entry,
    /// dotted parts included) through one undoable writer, with a message-view line. True when
    /// it replaced one.
    static bool ReplaceInEditor(ota::IOTASourceEditor* Editor, const std::string& OldUnit,
                                const std::string& NewUnit);
    /// A message-view line for every entry of the editor's text that still names OldUnit, and
    /// for every name in its code that OldUnit qualifies.
    static void ReportLeftovers(ota::IOTASourceEditor* Editor, const std::string& OldUnit);

private:
    void DeleteFiles(const std::vector<std::string>& FileNames,
                     const std::vector<std::string>& Keep);
    void DeleteFileChecked(const std::string& FileName);
    void DeleteDcu(const std::string& FileName);
    static bool IsReadOnly(const std::string& FileName);
    static void ClearReadOnly(const std::string& FileName);
    /// The modules it corrected are added to `Changed`.
    void CorrectReferences(const std::string& OldFileName, const std::string& NewFileName,
                           std::vector<ota::TComPtr<ota::IOTAModule>>& Changed);
    /// Saves each module; platform::Exception naming the first that could not be saved.
    static void SaveChanged(const std::vector<ota::TComPtr<ota::IOTAModule>>& Modules);

    ota::TComPtr<ota::IOTAModule> FModule;
    TRenameWrites FWrites;
    std::function<bool(const std::string&)> FPassOver;
};

} // namespace lokset

#pragma once
// The add-in's own small operations over the host: each queries the services afresh, keeps no
// state, and releases every reference it took before it returns (except the result). Where the
// host has nothing to give they return none. Main thread, except GetProjectGroup, which the search
// thread calls too.

#include "ota/uOpenTools.h"

#include <string>
#include <vector>

namespace lokset {

/// The editor the user works in: the front edit buffer, provided some module is current.
ota::TComPtr<ota::IOTAEditor> GetCurrentEditor();

/// The current editor as a source editor, or none.
ota::TComPtr<ota::IOTASourceEditor> GetCurrentSourceEditor();

/// The reader's whole text, read in 4096-byte chunks up to the first short read.
std::string ReadEditorText(ota::IOTAEditReader* reader);

/// Opens the file (unless it is open already) and brings its first source editor to the front.
/// Stops silently when the host cannot open it.
void OpenUnitFile(const std::string& fileName);

/// OpenUnitFile, then the cursor of its source editor's view set to `line` and `column` (both
/// 1-based). Stops silently when the host cannot open it.
void OpenUnitFileAt(const std::string& fileName, int32_t line, int32_t column);

/// Appends the file name of each of the module's editors, in order. Raises platform::Exception
/// "The IDE gave no editor for file N of MODULE" (N from 1), appending nothing, when the host
/// gives none for one of them.
void GetModuleFileNames(ota::IOTAModule* module, std::vector<std::string>& list);

/// The first project group in the host's module order, or none.
ota::TComPtr<ota::IOTAProjectGroup> GetProjectGroup();

/// The active project of the project group, or none (errors of the group are swallowed).
ota::TComPtr<ota::IOTAProject> GetCurrentProject();

/// The module's first source editor, or none. The module must be given.
ota::TComPtr<ota::IOTASourceEditor> GetSourceEditor(ota::IOTAModule* module);

/// One line in the host's message view; nothing when there is no host.
void AddToolMessage(const std::string& fileName, const std::string& messageText,
                    const std::string& prefixText, int32_t line, int32_t column);

} // namespace lokset

#pragma once
// The workbench's own settings (organisation "Tessaly", application "workbench"), kept in
// $XDG_CONFIG_HOME/Tessaly/workbench.conf (~/.config when unset); the location is taken afresh
// at every use, so a changed XDG_CONFIG_HOME counts at once. Without widgets: the shell keeps
// them, and the command-line tool reads them to search where the workbench would.
// A file that does not read back as it was written (an unclosed quote, a line that is no entry)
// gives the defaults and stays in place until the next save moves it aside, saying so on
// standard error with both names; a file that cannot be written is read and nothing is saved.

#include "uExport.h"

#include <optional>
#include <string>
#include <vector>

namespace workbench {

struct TCoreOptions;

/// The full name of the settings file.
WORKBENCH_CORE_API std::string SettingsFileName();

/// Reads library path, browsing path and right margin into `options` (missing values keep theirs).
WORKBENCH_CORE_API void LoadEnvironmentOptions(TCoreOptions& options);
WORKBENCH_CORE_API void SaveEnvironmentOptions(const TCoreOptions& options);
/// The options as the workbench starts with them (root folder `bdsRoot`, then the saved ones),
/// with the library and browsing paths given here in place of the saved ones.
WORKBENCH_CORE_API TCoreOptions EnvironmentOptions(const std::string& bdsRoot,
                                                   const std::optional<std::string>& libraryPath,
                                                   const std::optional<std::string>& browsingPath);

/// The add-ins to load at start: the string list "Experts".
WORKBENCH_CORE_API std::vector<std::string> LoadExperts();
WORKBENCH_CORE_API void SaveExperts(const std::vector<std::string>& experts);

/// The recently closed files, the most recent first: "ClosedFiles".
WORKBENCH_CORE_API std::vector<std::string> LoadClosedFiles();
WORKBENCH_CORE_API void SaveClosedFiles(const std::vector<std::string>& files);

} // namespace workbench

#pragma once
// The workbench's own settings (organisation "Tessaly", application "workbench"), kept in
// $XDG_CONFIG_HOME/Tessaly/workbench.conf (~/.config when unset); the location is taken afresh
// at every use, so a changed XDG_CONFIG_HOME counts at once.

#include <string>
#include <vector>

namespace workbench {

struct TCoreOptions;

/// The full name of the settings file.
std::string SettingsFileName();

/// Reads library path, browsing path and right margin into `options` (missing values keep theirs).
void LoadEnvironmentOptions(TCoreOptions& options);
void SaveEnvironmentOptions(const TCoreOptions& options);

/// The add-ins to load at start: the string list "Experts".
std::vector<std::string> LoadExperts();
void SaveExperts(const std::vector<std::string>& experts);

/// The recently closed files, the most recent first: "ClosedFiles".
std::vector<std::string> LoadClosedFiles();
void SaveClosedFiles(const std::vector<std::string>& files);

} // namespace workbench

#pragma once
// The Pascal kinds of file the workbench opens, in one list: what its open and save dialogs
// offer and which editors get the Pascal highlighter. Any thread.

#include <string>

namespace workbench {

/// Sources, projects and project groups (".pas", ".dproj", ".bpg", ...), compared without
/// regard to case.
bool IsPascalFile(const std::string& fileName);

/// File > Open: every Pascal kind, then any file.
std::string OpenFileFilter();
/// File > Open Project: projects and groups, then any file.
std::string OpenProjectFilter();
/// Save As: the Pascal sources, then any file.
std::string SaveAsFilter();

} // namespace workbench

#pragma once
// What the main window's parts share: its caption and small questions about modules and files.

#include "workbench/core/uEditBuffer.h"
#include "workbench/core/uWorkbenchCore.h"

#include <QString>

#include <string>

namespace workbench {

inline constexpr const char* MainCaption = "Workbench";

/// The file name of `path` without its folder, as tabs and questions show it.
inline QString FileTitle(const std::string& path)
{
    // The tab's title is asked for with each keystroke: no QFileInfo for a plain cut.
    return QString::fromStdString(path.substr(path.find_last_of('/') + 1));
}

inline bool IsProjectOrGroup(TModuleKind kind)
{
    return kind == TModuleKind::mkProject || kind == TModuleKind::mkProjectGroup;
}

/// True when any of the module's files holds unsaved changes, a project's own file included.
inline bool ModuleModified(ota::IOTAModule* module)
{
    return !TWorkbenchCore::ModifiedFiles(module).empty();
}

} // namespace workbench

#pragma once
// The question about a modified editor whose file another program changed on disk.

#include "workbench/core/uWorkbenchCore.h"

#include <string>

class QWidget;

namespace workbench {

/// Shows "X has changed on disk. Reload it and lose your changes, or keep yours?", X the file's
/// name as its tab shows it and the full path under it, with the buttons "Reload" and "Keep mine"
/// (the default; Escape and closing the box keep the changes too, so that nothing typed is lost
/// by a stray key).
TDiskChangeAnswer AskDiskChange(QWidget* parent, const std::string& caption,
                                const std::string& path);

} // namespace workbench

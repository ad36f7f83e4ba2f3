#pragma once
// The one question about several modified files that are about to be closed (at exit, or when
// another project group replaces the open one): Save All, Discard or Cancel.

#include "workbench/core/uWorkbenchCore.h"

#include <string>
#include <vector>

class QWidget;

namespace workbench {

/// Shows "Save changes to these files?" listing the files' names, with Save All (the default
/// button), Discard and Cancel; Escape and closing the box are Cancel.
TCloseAnswer AskSaveChangesToFiles(QWidget* parent, const std::string& caption,
                                   const std::vector<std::string>& files);

} // namespace workbench

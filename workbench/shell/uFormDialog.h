#pragma once
// The workbench's small option dialogs: a form of fields over OK and Cancel.

class QDialog;
class QFormLayout;

namespace workbench {

/// Lays `form` out in `dialog` above its OK and Cancel buttons ("btnOK", "btnCancel"), which
/// accept and reject the dialog.
void LayOutFormDialog(QDialog& dialog, QFormLayout* form);

} // namespace workbench

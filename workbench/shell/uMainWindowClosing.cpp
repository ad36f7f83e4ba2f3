// The questions before modified modules are closed: a page's close and the window's.
#include "uMainWindow.h"

#include "uMainWindowParts.h"

#include "platform/uDialogs.h"
#include "platform/uForms.h"

#include <QCloseEvent>

namespace workbench {

TCloseAnswer TMainWindow::AskSaveChanges(ota::IOTAModule* module)
{
    const int answer = platform::MessageBox(
        "Save changes to " + FileTitle(module->GetFileName()).toStdString() + "?", MainCaption,
        platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
    switch (answer) {
    case platform::IDYES: return TCloseAnswer::caYes;
    case platform::IDNO: return TCloseAnswer::caNo;
    default: return TCloseAnswer::caCancel;
    }
}

bool TMainWindow::AskToSave(ota::IOTAModule* module)
{
    if (!ModuleModified(module))
        return true;
    const TCloseAnswer answer = AskSaveChanges(module);
    if (answer == TCloseAnswer::caCancel)
        return false;
    std::string error;
    if (answer == TCloseAnswer::caYes && !FCore.SaveModule(module, &error)) {
        ShowError(error);
        return false;
    }
    return true;
}

bool TMainWindow::QueryClose()
{
    const int32_t count = FCore.ModuleCount();
    for (int32_t m = 0; m < count; ++m) {
        ota::TComPtr<ota::IOTAModule> module = FCore.Module(m);
        if (module && !AskToSave(module.Get()))
            return false;
    }
    return true;
}

void TMainWindow::closeEvent(QCloseEvent* event)
{
    bool close = false;
    try {
        close = QueryClose();
    } catch (...) {
        vcl::Application().HandleException(std::current_exception());
    }
    if (close)
        event->accept();
    else
        event->ignore();
}

} // namespace workbench

// The questions before modified modules are closed: a page's close, the window's, and the open
// group's when another replaces it. Several modified files get one question listing them.
#include "uMainWindow.h"

#include "uMainWindowParts.h"
#include "uSaveChangesBox.h"

#include "platform/uDialogs.h"
#include "platform/uForms.h"

#include <QCloseEvent>

#include <algorithm>
#include <iterator>

namespace workbench {

namespace {

// Every file with unsaved changes in `modules`: a project's source and its project file each
// when both changed (a unit's save-as changes both), the module's own file when it has none.
std::vector<std::string> ChangedFiles(const std::vector<ota::IOTAModule*>& modules)
{
    std::vector<std::string> files;
    for (ota::IOTAModule* module : modules) {
        std::vector<std::string> changed = TWorkbenchCore::ModifiedFiles(module);
        if (changed.empty())
            changed.push_back(module->GetFileName());
        files.insert(files.end(), changed.begin(), changed.end());
    }
    return files;
}

} // namespace

TCloseAnswer TMainWindow::AskSaveChanges(const std::vector<ota::IOTAModule*>& modules)
{
    const std::vector<std::string> files = ChangedFiles(modules);
    if (files.size() > 1)
        return AskSaveChangesToFiles(this, MainCaption, files);
    const int answer =
        platform::MessageBox("Save changes to " + FileTitle(files.front()).toStdString() + "?",
                             MainCaption, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
    switch (answer) {
    case platform::IDYES: return TCloseAnswer::caYes;
    case platform::IDNO: return TCloseAnswer::caNo;
    default: return TCloseAnswer::caCancel;
    }
}

bool TMainWindow::AskToSave(const std::vector<ota::IOTAModule*>& modules)
{
    std::vector<ota::IOTAModule*> modified;
    std::copy_if(modules.begin(), modules.end(), std::back_inserter(modified), ModuleModified);
    if (modified.empty())
        return true;
    const TCloseAnswer answer = AskSaveChanges(modified);
    if (answer == TCloseAnswer::caCancel)
        return false;
    if (answer == TCloseAnswer::caNo)
        return true;
    for (ota::IOTAModule* module : modified) {
        std::string error;
        if (!FCore.SaveModule(module, &error)) {
            ShowError(error);
            return false; // what is not saved yet stays open with its changes
        }
    }
    return true;
}

bool TMainWindow::QueryClose()
{
    std::vector<ota::TComPtr<ota::IOTAModule>> held; // alive while the question runs
    std::vector<ota::IOTAModule*> modules;
    const int32_t count = FCore.ModuleCount();
    for (int32_t m = 0; m < count; ++m)
        if (ota::TComPtr<ota::IOTAModule> module = FCore.Module(m)) {
            modules.push_back(module.Get());
            held.push_back(std::move(module));
        }
    return AskToSave(modules);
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

// The main window's file commands: open, new, save and close, options and going to a message.
#include "uMainWindow.h"

#include "uEditorWidget.h"
#include "uEnvironmentOptions.h"
#include "uFileKinds.h"
#include "uMainWindowParts.h"
#include "uWorkbench.h"
#include "workbench/core/uSettings.h"

#include "platform/uDialogs.h"

#include <QDir>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>

namespace workbench {

// Carries out the file commands of the menus, the Reopen list and the message view, mostly by
// asking the core and showing the error text it returns. Commands on the front page reach its
// module through ModuleOfPage and hold a counted reference while they work. The open commands
// clear FOpenCancelled before calling the core, whose close question may set it, and ShowOpenError
// reads it afterwards.
bool TMainWindow::OpenPath(const std::string& path)
{
    std::string error;
    FOpenCancelled = false;
    if (!FCore.OpenFile(path, &error)) {
        ShowOpenError(path, error);
        return false;
    }
    return true;
}

void TMainWindow::ShowOpenError(const std::string& path, const std::string& error)
{
    // The user who cancelled the save question knows why nothing opened. The answer is spent on
    // the open it stopped, whoever asked for that open.
    if (!FOpenCancelled)
        ShowError(error.empty() ? "Cannot open " + path : error);
    FOpenCancelled = false;
}

void TMainWindow::NewUnit()
{
    // A new unit goes where its first Save As starts: beside the active project, which it is
    // written for; without one beside the module in front; else in the working folder.
    std::string dir = QDir::currentPath().toStdString();
    if (auto module = FCore.CurrentModule(); module && !module->GetFileName().empty())
        dir = std::filesystem::path(module->GetFileName()).parent_path().string();
    for (int32_t i = 0; i < FCore.ModuleCount(); ++i) {
        auto group = ota::Supports<ota::IOTAProjectGroup>(FCore.Module(i).Get());
        if (auto project = group ? group->GetActiveProject() : nullptr) {
            dir = std::filesystem::path(project->GetFileName()).parent_path().string();
            break;
        }
    }
    for (int n = 1;; ++n) {
        const std::string name = "Unit" + std::to_string(n);
        const std::string path = (std::filesystem::path(dir) / (name + ".pas")).string();
        std::error_code ec;
        if (FCore.FindModule(path) || std::filesystem::exists(path, ec))
            continue;
        const std::string text =
            "unit " + name + ";\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n";
        std::string error;
        if (!FCore.NewModule(path, text, &error))
            ShowError(error);
        return;
    }
}

void TMainWindow::OpenFiles()
{
    // Each file is opened separately: one that fails shows its own error and the rest still open.
    for (const std::string& file : FWorkbench.PromptOpen("Open", OpenFileFilter(), true))
        OpenPath(file);
}

void TMainWindow::OpenProjectFile()
{
    const std::vector<std::string> files =
        FWorkbench.PromptOpen("Open Project", OpenProjectFilter(), false);
    if (files.empty())
        return;
    std::string error;
    // A cancel left over from an earlier open would otherwise silence this one's error.
    FOpenCancelled = false;
    if (!FCore.OpenProject(files.front(), true, &error))
        ShowOpenError(files.front(), error);
}

void TMainWindow::SaveCurrent()
{
    if (ota::TComPtr<ota::IOTAModule> module = ModuleOfPage(CurrentEditor()))
        Save(module.Get());
}

void TMainWindow::SaveCurrentAs()
{
    if (ota::TComPtr<ota::IOTAModule> module = ModuleOfPage(CurrentEditor()))
        SaveAs(module.Get());
}

void TMainWindow::Save(ota::IOTAModule* module)
{
    // A new unit gets its name on its first save; one whose file was deleted on disk is saved
    // in place, and the core says so first.
    std::error_code ec;
    const TEditBuffer* source = EditBufferOf(module);
    if (!std::filesystem::exists(module->GetFileName(), ec) &&
        !(source && source->DiskStamp().Known)) {
        SaveAs(module);
        return;
    }
    std::string error;
    if (!FCore.SaveModule(module, &error))
        ShowError(error);
}

void TMainWindow::SaveAs(ota::IOTAModule* module)
{
    module->Save(true, true); // a failure is shown by the save failure report
}

void TMainWindow::SaveAll()
{
    std::string error;
    if (!FCore.SaveAll(&error))
        ShowError(error);
}

void TMainWindow::ClosePage(int index)
{
    // The index is -1 when File > Close runs without tabs; widget then returns null and nothing
    // happens.
    auto* page = qobject_cast<TEditorWidget*>(FEditors->widget(index));
    if (!page)
        return;
    ota::TComPtr<ota::IOTAModule> module = ModuleOfPage(page);
    if (!module)
        return;
    if (IsProjectOrGroup(TWorkbenchCore::KindOf(module.Get()))) {
        // The project's source page goes; the project stays open.
        FPageModules.erase(page);
        FEditors->removeTab(index);
        // removeTab only detaches the page. Deletion waits for the event loop, since this may run
        // inside a signal of the tab widget.
        page->deleteLater();
        return;
    }
    // Any other module closes as a whole, and ModuleClosed then removes its pages.
    CloseAsking(module.Get());
}

void TMainWindow::ShowEnvironmentOptions()
{
    TFrmEnvironmentOptions dialog(FCore.OptionsSnapshot(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Taken afresh, because the core's options may have changed while the dialog was running its
    // event loop.
    TCoreOptions options = FCore.OptionsSnapshot();
    dialog.Read(options);
    FCore.SetOptions(options);
    SaveEnvironmentOptions(options);
    for (int i = 0; i < FEditors->count(); ++i)
        if (auto* page = qobject_cast<TEditorWidget*>(FEditors->widget(i)))
            page->viewport()->update();
}

void TMainWindow::GoToMessage(const QString& fileName, int line, int column)
{
    const std::string file = fileName.toStdString();
    if (!OpenPath(file))
        return;
    ota::TComPtr<ota::IOTAModule> module = FCore.FindModule(file);
    if (!module || module->GetModuleFileCount() == 0)
        return;
    ota::TComPtr<ota::IOTAEditor> editor = module->GetModuleFileEditor(0);
    ShowEditor(editor.Get());
    if (TEditorWidget* page = EditorPage(editor.Get()))
        page->GoTo(std::max(line, 1), std::max(column, 1));
}

} // namespace workbench

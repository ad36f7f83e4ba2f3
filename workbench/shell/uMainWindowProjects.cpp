// The main window carrying out what the project manager asks for: opening a file or a project's
// source, and its context menus' saving and closing.
#include "uMainWindow.h"

#include "uProjectManager.h"

namespace workbench {

// The Save, Save As and Close signals carry a path, not a module, so their handlers look the
// module up when they run and do nothing if it isn't found. The lookup lambda is captured by copy
// because the local one is gone once this method returns.
void TMainWindow::FollowProjectManager()
{
    const auto moduleOf = [this](const QString& path) {
        return FCore.FindModule(path.toStdString());
    };
    connect(FProjectManager, &TProjectManager::OpenRequested, this,
            [this, moduleOf](const QString& path, bool isProject) {
                if (!isProject) {
                    OpenPath(path.toStdString());
                    return;
                }
                // A project is shown only if its module is already loaded. File 0 supplies the
                // editor, so a module without files has to be ruled out first.
                if (auto module = moduleOf(path); module && module->GetModuleFileCount() > 0)
                    ShowEditor(module->GetModuleFileEditor(0).Get());
            });
    connect(FProjectManager, &TProjectManager::SaveRequested, this,
            [this, moduleOf](const QString& path) {
                if (auto module = moduleOf(path))
                    Save(module.Get());
            });
    connect(FProjectManager, &TProjectManager::SaveAsRequested, this,
            [this, moduleOf](const QString& path) {
                if (auto module = moduleOf(path))
                    SaveAs(module.Get());
            });
    connect(FProjectManager, &TProjectManager::CloseRequested, this,
            [this, moduleOf](const QString& path) {
                if (auto module = moduleOf(path))
                    CloseAsking(module.Get());
            });
    connect(FProjectManager, &TProjectManager::SaveAllRequested, this, &TMainWindow::SaveAll);
    connect(FProjectManager, &TProjectManager::CloseGroupRequested, this,
            [this, moduleOf](const QString& path) {
                if (auto group = moduleOf(path))
                    CloseGroupAsking(group.Get());
            });
}

void TMainWindow::CloseAsking(ota::IOTAModule* module)
{
    ota::TComPtr<ota::IOTAModule> held(module); // alive through the question
    if (AskToSave({module}))
        FCore.CloseModule(module);
}

// Asks once for the group and its projects together, then closes through the group module alone.
// For a group with two projects the list has three entries, the group first. The entries are raw
// pointers, so `held` and `projects` have to stay alive until the question is answered.
void TMainWindow::CloseGroupAsking(ota::IOTAModule* group)
{
    ota::TComPtr<ota::IOTAModule> held(group);
    const auto projects = FCore.ProjectsOf(group);
    std::vector<ota::IOTAModule*> closing{group};
    for (const auto& project : projects)
        closing.push_back(project.Get());
    if (AskToSave(closing))
        FCore.CloseModule(group);
}

} // namespace workbench

// The main window following the core: pages, tabs and trees as modules open, close and change.
#include "uMainWindow.h"

#include "uDiskWatch.h"
#include "uEditorWidget.h"
#include "uMainWindowParts.h"
#include "uMessageView.h"
#include "uProjectManager.h"
#include "workbench/core/uSettings.h"

#include <QDockWidget>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace workbench {

namespace {

constexpr size_t MaxClosedFiles = 10;

} // namespace

void TMainWindow::ModuleOpened(ota::IOTAModule* module)
{
    // The messages were about the group open before: a group opened in its place starts afresh.
    if (TWorkbenchCore::KindOf(module) == TModuleKind::mkProjectGroup) {
        FCore.ClearMessages();
        FMessageView->clear();
    }
    if (!IsProjectOrGroup(TWorkbenchCore::KindOf(module))) {
        const int32_t files = module->GetModuleFileCount();
        for (int32_t i = 0; i < files; ++i)
            EditorPage(module->GetModuleFileEditor(i).Get());
    }
    FProjectManager->ModuleOpened(module);
    FDiskWatch->FilesChanged();
}

void TMainWindow::ModuleClosed(ota::IOTAModule* module)
{
    for (auto it = FPageModules.begin(); it != FPageModules.end();) {
        if (it->second.Get() == module) {
            TEditorWidget* page = it->first;
            it = FPageModules.erase(it);
            const bool following = std::exchange(FFollowingCore, true);
            FEditors->removeTab(FEditors->indexOf(page));
            FFollowingCore = following;
            page->deleteLater();
        } else {
            ++it;
        }
    }
    const std::string file = module->GetFileName();
    std::error_code ec;
    if (!file.empty() && std::filesystem::exists(file, ec)) {
        FClosedFiles.erase(std::remove(FClosedFiles.begin(), FClosedFiles.end(), file),
                           FClosedFiles.end());
        FClosedFiles.insert(FClosedFiles.begin(), file);
        if (FClosedFiles.size() > MaxClosedFiles)
            FClosedFiles.resize(MaxClosedFiles);
        FClosedFilesChanged = true; // written once the close operation is over
    }
    // The core drops the module after telling us; rebuild once it is gone.
    FProjectManager->RefreshLater();
    FDiskWatch->FilesChanged();
    UpdateStatus();
}

void TMainWindow::CloseDone()
{
    // A group of thousands of projects closes with one write of the list, not one per module.
    if (std::exchange(FClosedFilesChanged, false))
        SaveClosedFiles(FClosedFiles);
}

void TMainWindow::EditorShown(ota::IOTAEditor* editor)
{
    ShowEditor(editor);
}

void TMainWindow::CursorMoved(ota::IOTAEditor* editor)
{
    // A page made later starts at the buffer's cursor by itself.
    if (TEditorWidget* page = PageOfBuffer(EditBufferOf(editor))) {
        const ota::TOTAEditPos pos = page->Buffer()->CursorPos();
        page->GoTo(pos.Line, pos.Col);
    }
}

void TMainWindow::EditorChanged(ota::IOTAEditor* editor)
{
    // A buffer has at most one page: EditorPage makes one only when none shows it.
    if (TEditorWidget* page = PageOfBuffer(EditBufferOf(editor))) {
        page->SyncFromBuffer();
        UpdateTabTitle(page);
    }
    // The cursor label follows the page's own report of the cursor's move.
    UpdateModifiedMark();
}

void TMainWindow::ModifiedChanged(ota::IOTAEditor* editor)
{
    if (TEditorWidget* page = PageOfBuffer(EditBufferOf(editor)))
        UpdateTabTitle(page);
    UpdateStatus();
}

void TMainWindow::MessageAdded(const TToolMessage& message)
{
    FMessageView->Add(message);
    if (FMessageDock->isHidden()) {
        FMessageDock->show();
        resizeDocks({FMessageDock}, {150}, Qt::Vertical);
    }
}

void TMainWindow::TopBufferChanged(ota::IOTAEditBuffer* buffer)
{
    if (FFollowingCore || !buffer)
        return;
    TEditorWidget* page = EditorPage(buffer);
    if (!page)
        return;
    const bool following = std::exchange(FFollowingCore, true);
    FEditors->setCurrentWidget(page);
    FFollowingCore = following;
    UpdateStatus();
}

void TMainWindow::ModuleRenamed(ota::IOTAModule*)
{
    FDiskWatch->FilesChanged();
    for (auto& [page, module] : FPageModules)
        UpdateTabTitle(page);
    TabChanged(FEditors->currentIndex());
    FProjectManager->Refresh();
}

} // namespace workbench

#pragma once
// The workbench's main window: the menus (File first, with Reopen as FileClosedFilesItem), the
// host's action list and image list, the tabbed editors, the project manager and the message
// view, and the status bar with the cursor's line and column. It draws the core and follows it
// through the core's observer. Main thread only.

#include "workbench/core/uWorkbenchCore.h"

#include "platform/uActions.h"

#include <QMainWindow>

#include <map>
#include <memory>

class QDockWidget;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;

namespace workbench {

class TDiskWatch;
class TEditorSearch;
class TEditorWidget;
class TMessageView;
class TProjectManager;
class TWorkbench;

class TMainWindow : public QMainWindow, private TWorkbenchCore::TObserver {
    Q_OBJECT
public:
    explicit TMainWindow(TWorkbench& workbench);
    ~TMainWindow() override;

    vcl::TActionList* ActionList() const { return FActionList; }
    vcl::TImageList* Images() const { return FImages.get(); }
    QTabWidget* Editors() const { return FEditors; }
    TProjectManager* ProjectManager() const { return FProjectManager; }
    TMessageView* MessageView() const { return FMessageView; }
    QLabel* CursorLabel() const { return FCursorLabel; }
    /// What keeps the open files in step with the disk between saves.
    TDiskWatch* DiskWatch() const { return FDiskWatch; }

    /// The editor page in front, or none.
    TEditorWidget* CurrentEditor() const;
    /// The page of `editor`, made when the editor has none yet (none for an unknown editor).
    TEditorWidget* EditorPage(ota::IOTAEditor* editor);
    /// Brings the page of `editor` to the front.
    void ShowEditor(ota::IOTAEditor* editor);

    /// The idle refresh: every action's update event.
    void UpdateActions();
    /// Runs Tools > Environment Options.
    void ShowEnvironmentOptions();
    /// Asks about the unsaved modules, in one question; false when the user cancelled.
    bool QueryClose();
    /// Opens a file or project from the command line or the Reopen list; errors shown.
    bool OpenPath(const std::string& path);
    /// The recently closed files, the most recent first.
    const std::vector<std::string>& ClosedFiles() const { return FClosedFiles; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // TWorkbenchCore::TObserver
    void ModuleOpened(ota::IOTAModule* module) override;
    void ModuleClosed(ota::IOTAModule* module) override;
    void CloseDone() override;
    void EditorShown(ota::IOTAEditor* editor) override;
    void CursorMoved(ota::IOTAEditor* editor) override;
    void EditorChanged(ota::IOTAEditor* editor) override;
    void ModifiedChanged(ota::IOTAEditor* editor) override;
    void MessageAdded(const TToolMessage& message) override;
    void TopBufferChanged(ota::IOTAEditBuffer* buffer) override;
    void ModuleRenamed(ota::IOTAModule* module) override;

    vcl::TAction* MakeAction(QMenu* menu, const char* name, const QString& caption,
                             const QKeySequence& keys, vcl::TNotifyEvent execute,
                             vcl::TNotifyEvent update = {});
    void BuildMenus();
    void BuildDocks();
    void FillReopenMenu();
    void TabChanged(int index);
    void UpdateStatus();
    /// The status bar brought up to date within a frame: typed keys coming faster than frames
    /// update it once, not once per key, and keep its repaint out of the typed line's.
    void UpdateStatusSoon();
    /// The status bar's "Modified", which goes and comes with the tab's mark, at once.
    void UpdateModifiedMark();
    void UpdateTabTitle(TEditorWidget* page);
    ota::TComPtr<ota::IOTAModule> ModuleOfPage(TEditorWidget* page) const;
    ota::TComPtr<ota::IOTAModule> ModuleOfBuffer(TEditBuffer* buffer) const;
    TEditorWidget* PageOfBuffer(TEditBuffer* buffer) const;
    /// "Save changes to X?" with Yes, No and Cancel for one module; for several, one question
    /// listing them with Save All, Discard and Cancel. Nothing saved here.
    TCloseAnswer AskSaveChanges(const std::vector<ota::IOTAModule*>& modules);
    /// Asks whether to save those of the modules that are modified, in one question, and saves
    /// them; false when cancelled or a save failed.
    bool AskToSave(const std::vector<ota::IOTAModule*>& modules);
    void ShowError(const std::string& message);
    /// Why `path` did not open, unless the user cancelled the save question.
    void ShowOpenError(const std::string& path, const std::string& error);

    // Commands
    void NewUnit();
    void OpenFiles();
    void OpenProjectFile();
    void SaveCurrent();
    void SaveCurrentAs();
    /// Saves a module in place; a new one, not on disk yet, through Save As. Errors shown.
    void Save(ota::IOTAModule* module);
    void SaveAs(ota::IOTAModule* module);
    /// Closes a module after the question about its unsaved changes.
    void CloseAsking(ota::IOTAModule* module);
    /// Closes a project group and its projects after one question about their unsaved changes.
    void CloseGroupAsking(ota::IOTAModule* group);
    /// Carries out what the project manager's double-clicks and menus ask for.
    void FollowProjectManager();
    void SaveAll();
    void ClosePage(int index);
    void GoToMessage(const QString& fileName, int line, int column);

    TWorkbench& FWorkbench;
    TWorkbenchCore& FCore;
    std::unique_ptr<vcl::TImageList> FImages;
    vcl::TActionList* FActionList;
    QMenu* FFileMenu = nullptr;
    QMenu* FReopenMenu = nullptr;
    QTabWidget* FEditors = nullptr;
    TProjectManager* FProjectManager = nullptr;
    TMessageView* FMessageView = nullptr;
    QDockWidget* FProjectDock = nullptr;
    QDockWidget* FMessageDock = nullptr;
    QLabel* FCursorLabel = nullptr;
    QLabel* FModifiedLabel = nullptr;
    QTimer* FIdle = nullptr;
    QTimer* FStatusLater = nullptr;
    std::unique_ptr<TEditorSearch> FSearch; // Find, Replace and Go to Line, with the last search
    TDiskWatch* FDiskWatch = nullptr;
    std::map<TEditorWidget*, ota::TComPtr<ota::IOTAModule>> FPageModules;
    std::vector<std::string> FClosedFiles;
    bool FClosedFilesChanged = false; // since the list was last written
    bool FFollowingCore = false;      // a tab change made to follow the core does not go back to it
    bool FOpenCancelled = false;      // the close question was cancelled during the open
};

} // namespace workbench

#include "uMainWindow.h"

#include "uEditorWidget.h"
#include "uEnvironmentOptions.h"
#include "uFileKinds.h"
#include "uMessageView.h"
#include "uProjectManager.h"
#include "uWorkbench.h"

#include "platform/uDialogs.h"
#include "platform/uForms.h"
#include "workbench/core/uSettings.h"

#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace workbench {

namespace {

constexpr const char* Caption = "Workbench";
constexpr size_t MaxClosedFiles = 10;

QString FileTitle(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName();
}

bool IsProjectOrGroup(TModuleKind kind)
{
    return kind == TModuleKind::mkProject || kind == TModuleKind::mkProjectGroup;
}

bool ModuleModified(ota::IOTAModule* module)
{
    const int32_t count = module->GetModuleFileCount();
    for (int32_t i = 0; i < count; ++i)
        if (TEditBuffer* buffer = EditBufferOf(module, i); buffer && buffer->Modified())
            return true;
    return false;
}

} // namespace

TMainWindow::TMainWindow(TWorkbench& workbench)
    : FWorkbench(workbench), FCore(workbench.Core()), FImages(std::make_unique<vcl::TImageList>()),
      FActionList(new vcl::TActionList(this, FImages.get()))
{
    setObjectName("MainWindow");
    setWindowTitle(Caption);
    resize(1180, 760);
    FActionList->setObjectName("ActionList");
    FClosedFiles = LoadClosedFiles();

    FEditors = new QTabWidget(this);
    FEditors->setObjectName("Editors");
    FEditors->setDocumentMode(true);
    FEditors->setTabsClosable(true);
    FEditors->setMovable(true);
    setCentralWidget(FEditors);
    connect(FEditors, &QTabWidget::currentChanged, this, &TMainWindow::TabChanged);
    connect(FEditors, &QTabWidget::tabCloseRequested, this, &TMainWindow::ClosePage);

    BuildDocks();
    BuildMenus();

    FCursorLabel = new QLabel(this);
    FCursorLabel->setObjectName("CursorLabel");
    FCursorLabel->setMinimumWidth(90);
    FModifiedLabel = new QLabel(this);
    FModifiedLabel->setObjectName("ModifiedLabel");
    FModifiedLabel->setMinimumWidth(70);
    statusBar()->addWidget(FCursorLabel);
    statusBar()->addWidget(FModifiedLabel);
    UpdateStatus();

    // The idle refresh of the actions' state.
    FIdle = new QTimer(this);
    FIdle->setInterval(250);
    connect(FIdle, &QTimer::timeout, this, &TMainWindow::UpdateActions);
    FIdle->start();

    FCore.AddObserver(this);
    // Opening a project or group that replaces the open group asks as closing a page does.
    FCore.SetCloseQuestion([this](ota::IOTAModule* module) {
        const TCloseAnswer answer = AskSaveChanges(module);
        FOpenCancelled = FOpenCancelled || answer == TCloseAnswer::caCancel;
        return answer;
    });
    // A failed save says why, whether the menu or an add-in's command asked for it.
    FCore.SetSaveFailureReport([this](const std::string& message) { ShowError(message); });
}

TMainWindow::~TMainWindow()
{
    FCore.SetSaveFailureReport({});
    FCore.SetCloseQuestion({});
    FCore.RemoveObserver(this);
}

vcl::TAction* TMainWindow::MakeAction(QMenu* menu, const char* name, const QString& caption,
                                      const QKeySequence& keys, vcl::TNotifyEvent execute,
                                      vcl::TNotifyEvent update)
{
    auto* action = new vcl::TAction(this);
    action->SetActionList(FActionList);
    action->SetCategory(menu->title().remove('&').toStdString());
    action->setText(caption);
    action->SetName(name);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    action->SetOnExecute(std::move(execute));
    if (update)
        action->SetOnUpdate(std::move(update));
    menu->addAction(action);
    return action;
}

void TMainWindow::BuildMenus()
{
    auto hasPage = [this](QObject* sender) {
        static_cast<QAction*>(sender)->setEnabled(CurrentEditor() != nullptr);
    };

    FFileMenu = menuBar()->addMenu("&File");
    FFileMenu->menuAction()->setObjectName("FileMenu");
    MakeAction(FFileMenu, "FileNewUnitItem", "New &Unit", {}, [this](QObject*) { NewUnit(); });
    MakeAction(FFileMenu, "FileOpenItem", "&Open...", QKeySequence::Open,
               [this](QObject*) { OpenFiles(); });
    MakeAction(FFileMenu, "FileOpenProjectItem", "Open &Project...", QKeySequence("Ctrl+F11"),
               [this](QObject*) { OpenProjectFile(); });
    FReopenMenu = FFileMenu->addMenu("&Reopen");
    FReopenMenu->menuAction()->setObjectName("FileClosedFilesItem");
    connect(FReopenMenu, &QMenu::aboutToShow, this, &TMainWindow::FillReopenMenu);
    FillReopenMenu();
    FFileMenu->addSeparator();
    MakeAction(
        FFileMenu, "FileSaveItem", "&Save", QKeySequence::Save, [this](QObject*) { SaveCurrent(); },
        hasPage);
    MakeAction(
        FFileMenu, "FileSaveAsItem", "Save &As...", {}, [this](QObject*) { SaveCurrentAs(); },
        hasPage);
    MakeAction(FFileMenu, "FileSaveAllItem", "Sa&ve All", QKeySequence("Ctrl+Shift+S"),
               [this](QObject*) { SaveAll(); });
    MakeAction(
        FFileMenu, "FileCloseItem", "&Close", QKeySequence("Ctrl+F4"),
        [this](QObject*) { ClosePage(FEditors->currentIndex()); }, hasPage);
    FFileMenu->addSeparator();
    MakeAction(FFileMenu, "FileExitItem", "E&xit", {}, [this](QObject*) { close(); });

    QMenu* edit = menuBar()->addMenu("&Edit");
    edit->menuAction()->setObjectName("EditMenu");
    MakeAction(
        edit, "EditUndoItem", "&Undo", QKeySequence::Undo,
        [this](QObject*) {
            if (TEditorWidget* page = CurrentEditor())
                page->Undo();
        },
        [this](QObject* sender) {
            TEditorWidget* page = CurrentEditor();
            static_cast<QAction*>(sender)->setEnabled(page && page->Buffer() &&
                                                      page->Buffer()->CanUndo());
        });
    MakeAction(
        edit, "EditRedoItem", "&Redo", QKeySequence::Redo,
        [this](QObject*) {
            if (TEditorWidget* page = CurrentEditor())
                page->Redo();
        },
        [this](QObject* sender) {
            TEditorWidget* page = CurrentEditor();
            static_cast<QAction*>(sender)->setEnabled(page && page->Buffer() &&
                                                      page->Buffer()->CanRedo());
        });
    edit->addSeparator();
    MakeAction(
        edit, "EditCutItem", "Cu&t", QKeySequence::Cut,
        [this](QObject*) {
            if (TEditorWidget* page = CurrentEditor())
                page->cut();
        },
        hasPage);
    MakeAction(
        edit, "EditCopyItem", "&Copy", QKeySequence::Copy,
        [this](QObject*) {
            if (TEditorWidget* page = CurrentEditor())
                page->copy();
        },
        hasPage);
    MakeAction(
        edit, "EditPasteItem", "&Paste", QKeySequence::Paste,
        [this](QObject*) {
            if (TEditorWidget* page = CurrentEditor())
                page->paste();
        },
        hasPage);

    QMenu* view = menuBar()->addMenu("&View");
    view->menuAction()->setObjectName("ViewMenu");
    MakeAction(view, "ViewPrjMgrItem", "&Project Manager", QKeySequence("Ctrl+Alt+F11"),
               [this](QObject*) {
                   FProjectDock->show();
                   FProjectDock->raise();
               });
    MakeAction(view, "ViewMessagesItem", "&Messages", {}, [this](QObject*) {
        FMessageDock->show();
        FMessageDock->raise();
    });

    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->menuAction()->setObjectName("ToolsMenu");
    MakeAction(tools, "ToolsOptionsItem", "&Environment Options...", {},
               [this](QObject*) { ShowEnvironmentOptions(); });

    // The actions' state is refreshed before a menu opens, as well as on idle.
    for (QAction* top : menuBar()->actions())
        if (QMenu* menu = top->menu())
            connect(menu, &QMenu::aboutToShow, this, &TMainWindow::UpdateActions);
}

void TMainWindow::BuildDocks()
{
    FProjectManager = new TProjectManager(FCore, this);
    FProjectDock = new QDockWidget("Project Manager", this);
    FProjectDock->setObjectName("ProjectManagerDock");
    FProjectDock->setWidget(FProjectManager);
    addDockWidget(Qt::RightDockWidgetArea, FProjectDock);
    connect(FProjectManager, &TProjectManager::OpenRequested, this,
            [this](const QString& path, bool isProject) {
                const std::string file = path.toStdString();
                if (isProject) {
                    if (auto module = FCore.FindModule(file);
                        module && module->GetModuleFileCount() > 0)
                        ShowEditor(module->GetModuleFileEditor(0).Get());
                    return;
                }
                OpenPath(file);
            });

    FMessageView = new TMessageView(this);
    FMessageDock = new QDockWidget("Messages", this);
    FMessageDock->setObjectName("MessageDock");
    FMessageDock->setWidget(FMessageView);
    addDockWidget(Qt::BottomDockWidgetArea, FMessageDock);
    FMessageDock->hide();
    // The project manager keeps the full height; messages go under the editors only.
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    connect(FMessageView, &TMessageView::GoToRequested, this, &TMainWindow::GoToMessage);
}

void TMainWindow::FillReopenMenu()
{
    FReopenMenu->clear();
    for (const std::string& file : FClosedFiles) {
        QAction* item = FReopenMenu->addAction(QString::fromStdString(file));
        connect(item, &QAction::triggered, this, [this, file] { OpenPath(file); });
    }
    if (FClosedFiles.empty())
        FReopenMenu->addAction("(none)")->setEnabled(false);
}

void TMainWindow::UpdateActions()
{
    FActionList->UpdateActions();
}

TEditorWidget* TMainWindow::CurrentEditor() const
{
    return qobject_cast<TEditorWidget*>(FEditors->currentWidget());
}

ota::TComPtr<ota::IOTAModule> TMainWindow::ModuleOfPage(TEditorWidget* page) const
{
    auto it = FPageModules.find(page);
    return it == FPageModules.end() ? nullptr : it->second;
}

ota::TComPtr<ota::IOTAModule> TMainWindow::ModuleOfBuffer(TEditBuffer* buffer) const
{
    const int32_t count = FCore.ModuleCount();
    for (int32_t m = 0; m < count; ++m) {
        ota::TComPtr<ota::IOTAModule> module = FCore.Module(m);
        if (!module)
            continue;
        const int32_t files = module->GetModuleFileCount();
        for (int32_t i = 0; i < files; ++i)
            if (EditBufferOf(module.Get(), i) == buffer)
                return module;
    }
    return nullptr;
}

TEditorWidget* TMainWindow::PageOfBuffer(TEditBuffer* buffer) const
{
    for (int i = 0; i < FEditors->count(); ++i)
        if (auto* page = qobject_cast<TEditorWidget*>(FEditors->widget(i));
            page && page->Buffer() == buffer)
            return page;
    return nullptr;
}

TEditorWidget* TMainWindow::EditorPage(ota::IOTAEditor* editor)
{
    TEditBuffer* buffer = editor ? EditBufferOf(editor) : nullptr;
    if (!buffer)
        return nullptr;
    if (TEditorWidget* page = PageOfBuffer(buffer))
        return page;
    ota::TComPtr<ota::IOTAModule> module = ModuleOfBuffer(buffer);
    if (!module)
        return nullptr;
    auto* page = new TEditorWidget(editor, FEditors);
    FPageModules[page] = module;
    connect(page, &TEditorWidget::CursorMoved, this, [this, page] {
        if (page == CurrentEditor())
            UpdateStatus();
    });
    const bool following = std::exchange(FFollowingCore, true);
    const int index = FEditors->addTab(page, FileTitle(editor->GetFileName()));
    FEditors->setTabToolTip(index, QString::fromStdString(editor->GetFileName()));
    FFollowingCore = following;
    UpdateTabTitle(page);
    return page;
}

void TMainWindow::ShowEditor(ota::IOTAEditor* editor)
{
    TEditorWidget* page = EditorPage(editor);
    if (!page)
        return;
    const bool following = std::exchange(FFollowingCore, true);
    FEditors->setCurrentWidget(page);
    FFollowingCore = following;
    // Make the core's idea of the front editor match what is shown.
    TabChanged(FEditors->currentIndex());
    page->setFocus();
}

void TMainWindow::TabChanged(int)
{
    UpdateStatus();
    TEditorWidget* page = CurrentEditor();
    setWindowTitle(page ? QString(Caption) + " - " + FileTitle(page->Editor()->GetFileName())
                        : QString(Caption));
    if (FFollowingCore || !page)
        return;
    const bool following = std::exchange(FFollowingCore, true);
    if (ota::TComPtr<ota::IOTAModule> module = ModuleOfPage(page))
        FCore.SetCurrentModule(module.Get());
    if (auto buffer = ota::Supports<ota::IOTAEditBuffer>(page->Editor()))
        FCore.SetTopBuffer(buffer.Get());
    FFollowingCore = following;
}

void TMainWindow::UpdateStatus()
{
    TEditorWidget* page = CurrentEditor();
    if (!page) {
        FCursorLabel->clear();
        FModifiedLabel->clear();
        return;
    }
    const ota::TOTAEditPos pos = page->CursorPos();
    FCursorLabel->setText(QString("%1: %2").arg(pos.Line).arg(pos.Col));
    FModifiedLabel->setText(page->Buffer() && page->Buffer()->Modified() ? "Modified" : "");
}

void TMainWindow::UpdateTabTitle(TEditorWidget* page)
{
    const int index = FEditors->indexOf(page);
    if (index < 0)
        return;
    QString title = FileTitle(page->Editor()->GetFileName());
    if (page->Buffer() && page->Buffer()->Modified())
        title += " *";
    FEditors->setTabText(index, title);
    FEditors->setTabToolTip(index, QString::fromStdString(page->Editor()->GetFileName()));
}

void TMainWindow::ShowError(const std::string& message)
{
    platform::MessageBox(message, Caption, platform::MB_OK | platform::MB_ICONERROR);
}

// --- Following the core -----------------------------------------------------------------------

void TMainWindow::ModuleOpened(ota::IOTAModule* module)
{
    if (!IsProjectOrGroup(TWorkbenchCore::KindOf(module))) {
        const int32_t files = module->GetModuleFileCount();
        for (int32_t i = 0; i < files; ++i)
            EditorPage(module->GetModuleFileEditor(i).Get());
    }
    FProjectManager->Refresh();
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
        SaveClosedFiles(FClosedFiles);
    }
    // The core drops the module after telling us; rebuild once it is gone.
    QTimer::singleShot(0, FProjectManager, &TProjectManager::Refresh);
    UpdateStatus();
}

void TMainWindow::EditorShown(ota::IOTAEditor* editor)
{
    ShowEditor(editor);
}

void TMainWindow::EditorChanged(ota::IOTAEditor* editor)
{
    // A buffer has at most one page: EditorPage makes one only when none shows it.
    if (TEditorWidget* page = PageOfBuffer(EditBufferOf(editor))) {
        page->SyncFromBuffer();
        UpdateTabTitle(page);
    }
    UpdateStatus();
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
    for (auto& [page, module] : FPageModules)
        UpdateTabTitle(page);
    TabChanged(FEditors->currentIndex());
    FProjectManager->Refresh();
}

// --- Commands ---------------------------------------------------------------------------------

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
    // The user who cancelled the save question knows why nothing opened.
    if (!FOpenCancelled)
        ShowError(error.empty() ? "Cannot open " + path : error);
}

void TMainWindow::NewUnit()
{
    std::string dir = QDir::currentPath().toStdString();
    if (auto module = FCore.CurrentModule(); module && !module->GetFileName().empty())
        dir = std::filesystem::path(module->GetFileName()).parent_path().string();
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
    FOpenCancelled = false;
    if (!FCore.OpenProject(files.front(), true, &error))
        ShowOpenError(files.front(), error);
}

void TMainWindow::SaveCurrent()
{
    ota::TComPtr<ota::IOTAModule> module = ModuleOfPage(CurrentEditor());
    if (!module)
        return;
    std::error_code ec;
    if (!std::filesystem::exists(module->GetFileName(), ec)) {
        SaveCurrentAs(); // a new unit gets its name on its first save
        return;
    }
    std::string error;
    if (!FCore.SaveModule(module.Get(), &error))
        ShowError(error);
}

void TMainWindow::SaveCurrentAs()
{
    ota::TComPtr<ota::IOTAModule> module = ModuleOfPage(CurrentEditor());
    if (module)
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
        page->deleteLater();
        return;
    }
    if (AskToSave(module.Get()))
        FCore.CloseModule(module.Get());
}

TCloseAnswer TMainWindow::AskSaveChanges(ota::IOTAModule* module)
{
    const int answer = platform::MessageBox(
        "Save changes to " + FileTitle(module->GetFileName()).toStdString() + "?", Caption,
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

void TMainWindow::ShowEnvironmentOptions()
{
    TFrmEnvironmentOptions dialog(FCore.OptionsSnapshot(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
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

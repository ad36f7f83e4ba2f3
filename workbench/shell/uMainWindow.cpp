// The main window's frame: its tabs, docks and status bar, and its editor pages.
#include "uMainWindow.h"

#include "uDiskChangeBox.h"
#include "uDiskWatch.h"
#include "uEditorSearch.h"
#include "uEditorWidget.h"
#include "uMainWindowParts.h"
#include "uMessageView.h"
#include "uProjectManager.h"
#include "uWorkbench.h"
#include "workbench/core/uSettings.h"

#include "platform/uDialogs.h"

#include <QDockWidget>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace workbench {

// Builds the window around a tab widget and keeps tabs, caption and status bar in step with the
// core. EditorPage makes a page on demand and records its module in FPageModules; the page in
// front then drives the caption and the status labels through TabChanged and UpdateStatus.
// FFollowingCore is raised around tab changes made by code, so that TabChanged does not send them
// to the core as the user's choice. The constructor gives the core callbacks that capture this
// window, and the destructor takes them back.
TMainWindow::TMainWindow(TWorkbench& workbench)
    : FWorkbench(workbench), FCore(workbench.Core()), FImages(std::make_unique<vcl::TImageList>()),
      FActionList(new vcl::TActionList(this, FImages.get()))
{
    setObjectName("MainWindow");
    setWindowTitle(MainCaption);
    resize(1180, 760);
    FActionList->setObjectName("ActionList");
    // Loaded before BuildMenus, whose FillReopenMenu reads the list at once.
    FClosedFiles = LoadClosedFiles();

    FEditors = new QTabWidget(this);
    FEditors->setObjectName("Editors");
    FEditors->setDocumentMode(true);
    FEditors->setTabsClosable(true);
    FEditors->setMovable(true);
    setCentralWidget(FEditors);
    // No tab may be added before both status labels and FStatusLater exist: the first one fires
    // TabChanged, and UpdateStatus uses all three without a check.
    connect(FEditors, &QTabWidget::currentChanged, this, &TMainWindow::TabChanged);
    connect(FEditors, &QTabWidget::tabCloseRequested, this, &TMainWindow::ClosePage);

    BuildDocks();
    BuildMenus();

    FCursorLabel = new QLabel(this);
    FCursorLabel->setObjectName("CursorLabel");
    // A fixed size: the position changes with each keystroke, and a label whose size may change
    // lays the status bar out again each time.
    FCursorLabel->setFixedSize(
        std::max(90, FCursorLabel->fontMetrics().horizontalAdvance("0000000: 00000")),
        FCursorLabel->sizeHint().height());
    FModifiedLabel = new QLabel(this);
    FModifiedLabel->setObjectName("ModifiedLabel");
    FModifiedLabel->setMinimumWidth(70);
    statusBar()->addWidget(FCursorLabel);
    statusBar()->addWidget(FModifiedLabel);
    FStatusLater = new QTimer(this);
    FStatusLater->setSingleShot(true);
    FStatusLater->setInterval(std::chrono::milliseconds(16)); // one frame at 60 Hz
    connect(FStatusLater, &QTimer::timeout, this, &TMainWindow::UpdateStatus);
    UpdateStatus();

    // The idle refresh of the actions' state.
    FIdle = new QTimer(this);
    // An action's enabled state can lag behind the editors by about a quarter of a second, so the
    // commands must cope with a page that has just gone.
    FIdle->setInterval(250);
    connect(FIdle, &QTimer::timeout, this, &TMainWindow::UpdateActions);
    FIdle->start();

    // Made before AddObserver: ModuleOpened, ModuleClosed and ModuleRenamed call it without a
    // check.
    FDiskWatch = new TDiskWatch(FCore, this);
    FCore.AddObserver(this);
    // Opening a project or group that replaces the open group asks as closing a page does.
    FCore.SetCloseQuestion([this](const std::vector<ota::IOTAModule*>& modules) {
        const TCloseAnswer answer = AskSaveChanges(modules);
        // Once set, a later answer does not clear it. OpenPath and OpenProjectFile reset it before
        // they start, and ShowOpenError reads it to stay silent about an open the user stopped.
        FOpenCancelled = FOpenCancelled || answer == TCloseAnswer::caCancel;
        return answer;
    });
    // A failed save says why, whether the menu or an add-in's command asked for it.
    FCore.SetSaveFailureReport([this](const std::string& message) { ShowError(message); });
    // So does a failed open under an add-in's command.
    FCore.SetOpenFailureReport([this](const std::string& fileName, const std::string& message) {
        ShowOpenError(fileName, message);
    });
    // Another program's change of an open file is never saved over unasked.
    FCore.SetDiskChangeQuestion(
        [this](const std::string& path) { return AskDiskChange(this, MainCaption, path); });
    FCore.SetDiskChangeReport([](const std::string& message) {
        platform::MessageBox(message, MainCaption, platform::MB_OK | platform::MB_ICONWARNING);
    });
}

// The core is referred to, not owned, and its callbacks capture this window, so each is emptied
// here; a call after the window is gone would reach a dead object.
TMainWindow::~TMainWindow()
{
    FCore.SetDiskChangeReport({});
    FCore.SetDiskChangeQuestion({});
    FCore.SetOpenFailureReport({});
    FCore.SetSaveFailureReport({});
    FCore.SetCloseQuestion({});
    FCore.RemoveObserver(this);
}

void TMainWindow::BuildDocks()
{
    FProjectManager = new TProjectManager(FCore, this);
    FProjectDock = new QDockWidget("Project Manager", this);
    FProjectDock->setObjectName("ProjectManagerDock");
    FProjectDock->setWidget(FProjectManager);
    addDockWidget(Qt::RightDockWidgetArea, FProjectDock);
    FollowProjectManager();

    FMessageView = new TMessageView(this);
    FMessageDock = new QDockWidget("Messages", this);
    FMessageDock->setObjectName("MessageDock");
    FMessageDock->setWidget(FMessageView);
    addDockWidget(Qt::BottomDockWidgetArea, FMessageDock);
    // Stays hidden until MessageAdded gets a message or the View menu asks for it.
    FMessageDock->hide();
    // The project manager keeps the full height; messages go under the editors only.
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    connect(FMessageView, &TMessageView::GoToRequested, this, &TMainWindow::GoToMessage);
}

void TMainWindow::UpdateActions()
{
    FActionList->UpdateActions();
}

// Null both when there is no tab and when the tab in front is not an editor page, since
// qobject_cast accepts null.
TEditorWidget* TMainWindow::CurrentEditor() const
{
    return qobject_cast<TEditorWidget*>(FEditors->currentWidget());
}

// A null page is allowed and finds nothing, so SaveCurrent and SaveCurrentAs can pass
// CurrentEditor() straight in.
ota::TComPtr<ota::IOTAModule> TMainWindow::ModuleOfPage(TEditorWidget* page) const
{
    auto it = FPageModules.find(page);
    return it == FPageModules.end() ? nullptr : it->second;
}

// Compares buffers by address over every file of every open module, so the cost grows with the
// open group. EditorPage comes here only when it has to make a page.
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

// Searches the tabs, not FPageModules, so a page already taken out of the tabs and waiting for
// deleteLater is not found.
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
    // Looked up before the page is made, so an unknown editor leaves nothing to undo.
    ota::TComPtr<ota::IOTAModule> module = ModuleOfBuffer(buffer);
    if (!module)
        return nullptr;
    auto* page = new TEditorWidget(editor, FEditors);
    // The entry holds on to the module until ModuleClosed or ClosePage erases it; whoever removes
    // a page must erase its entry too.
    FPageModules[page] = module;
    connect(page, &TEditorWidget::CursorMoved, this, [this, page](bool byKey) {
        if (page != CurrentEditor())
            return;
        if (byKey)
            UpdateStatusSoon();
        else
            UpdateStatus();
    });
    // The first tab added becomes current and fires TabChanged, which would otherwise make this
    // editor the core's top buffer merely because its page was made. The old value is put back,
    // not false, so that an outer caller's guard stays up.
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
    // Guarded because the switch may or may not fire TabChanged: a page already in front gives no
    // signal. The direct call below then reports to the core once in either case, unless a caller
    // further out is already following it.
    const bool following = std::exchange(FFollowingCore, true);
    FEditors->setCurrentWidget(page);
    FFollowingCore = following;
    // Make the core's idea of the front editor match what is shown.
    TabChanged(FEditors->currentIndex());
    page->setFocus();
}

// The index is ignored and the current page read instead, so ShowEditor and ModuleRenamed can call
// this without a real tab change. Caption and status are refreshed even while following the core;
// only the report back is skipped.
void TMainWindow::TabChanged(int)
{
    UpdateStatus();
    TEditorWidget* page = CurrentEditor();
    setWindowTitle(page ? QString(MainCaption) + " - " + FileTitle(page->Editor()->GetFileName())
                        : QString(MainCaption));
    if (FFollowingCore || !page)
        return;
    // Setting the top buffer can come back as TopBufferChanged, which returns at once while this
    // flag is up.
    const bool following = std::exchange(FFollowingCore, true);
    if (ota::TComPtr<ota::IOTAModule> module = ModuleOfPage(page))
        FCore.SetCurrentModule(module.Get());
    if (auto buffer = ota::Supports<ota::IOTAEditBuffer>(page->Editor()))
        FCore.SetTopBuffer(buffer.Get());
    FFollowingCore = following;
}

void TMainWindow::UpdateStatus()
{
    FStatusLater->stop(); // this update is the one that was due
    UpdateModifiedMark();
    TEditorWidget* page = CurrentEditor();
    if (!page) {
        FCursorLabel->clear();
        return;
    }
    const ota::TOTAEditPos pos = page->CursorPos();
    FCursorLabel->setText(QString("%1: %2").arg(pos.Line).arg(pos.Col));
}

// EditorChanged calls this alone, so an edit updates the mark at once and leaves a cursor update
// that is due to its timer.
void TMainWindow::UpdateModifiedMark()
{
    TEditorWidget* page = CurrentEditor();
    FModifiedLabel->setText(page && page->Buffer() && page->Buffer()->Modified() ? "Modified" : "");
}

// A running timer is not restarted, or steady typing would put the update off for as long as it
// lasts. With keys at 0 and 10 ms, the first starts the timer, the second leaves it alone, and the
// update at about 16 ms shows the position after both.
void TMainWindow::UpdateStatusSoon()
{
    if (!FStatusLater->isActive())
        FStatusLater->start();
}

void TMainWindow::UpdateTabTitle(TEditorWidget* page)
{
    // The index is -1 for a page no longer among the tabs, and there is nothing to update.
    const int index = FEditors->indexOf(page);
    if (index < 0)
        return;
    const std::string file = page->Editor()->GetFileName();
    QString title = FileTitle(file);
    if (page->Buffer() && page->Buffer()->Modified())
        title += " *";
    // Setting a tab's text lays the tab bar out again: only when it changes, not per keystroke.
    if (FEditors->tabText(index) != title)
        FEditors->setTabText(index, title);
    const QString path = QString::fromStdString(file);
    if (FEditors->tabToolTip(index) != path)
        FEditors->setTabToolTip(index, path);
}

void TMainWindow::ShowError(const std::string& message)
{
    platform::MessageBox(message, MainCaption, platform::MB_OK | platform::MB_ICONERROR);
}

} // namespace workbench

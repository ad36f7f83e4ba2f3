// The main window's menus and the actions behind their items.
#include "uMainWindow.h"

#include "uEditorSearch.h"
#include "uEditorWidget.h"

#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>

namespace workbench {

// Builds the menu bar and gives its commands named actions with a shortcut, an execute handler
// and, where the command depends on a page, an update handler. The handlers look up the front page
// when they run, not when they are built, so a tab change needs no rewiring. Update handlers run
// through UpdateActions, from the idle timer and again as a top menu opens. The Reopen list works
// differently: its items are plain Qt actions, made anew from FClosedFiles before the submenu
// shows.
vcl::TAction* TMainWindow::MakeAction(QMenu* menu, const char* name, const QString& caption,
                                      const QKeySequence& keys, vcl::TNotifyEvent execute,
                                      vcl::TNotifyEvent update)
{
    auto* action = new vcl::TAction(this);
    action->SetActionList(FActionList);
    // The category is the menu's title without its mnemonic mark: "&File" gives "File".
    action->SetCategory(menu->title().remove('&').toStdString());
    action->setText(caption);
    action->SetName(name);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    action->SetOnExecute(std::move(execute));
    // Without an update handler nothing here disables the action, which suits commands such as New
    // Unit that need no page.
    if (update)
        action->SetOnUpdate(std::move(update));
    menu->addAction(action);
    return action;
}

void TMainWindow::BuildMenus()
{
    // The cast is unchecked, so the sender handed to an update handler must be the action itself.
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
    // Filled now as well, so the submenu has an item before it is first opened.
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
    // The index is read when the command runs; with no tab it is -1, for which ClosePage finds no
    // page and returns.
    MakeAction(
        FFileMenu, "FileCloseItem", "&Close", QKeySequence("Ctrl+F4"),
        [this](QObject*) { ClosePage(FEditors->currentIndex()); }, hasPage);
    FFileMenu->addSeparator();
    // Goes through closeEvent, so Exit asks about unsaved modules as closing the window does.
    MakeAction(FFileMenu, "FileExitItem", "E&xit", {}, [this](QObject*) { close(); });

    QMenu* edit = menuBar()->addMenu("&Edit");
    edit->menuAction()->setObjectName("EditMenu");
    // The Edit items work on the page in front, when there is one.
    auto onPage = [this](void (TEditorWidget::*step)()) {
        // The member pointer is copied into the handler, which outlives this method. The page is
        // checked again because the item may still be enabled for a moment after the last page
        // closes.
        return [this, step](QObject*) {
            if (TEditorWidget* page = CurrentEditor())
                (page->*step)();
        };
    };
    // Disables the item when there is no page or the page has no buffer, and otherwise asks the
    // buffer: Undo is enabled only while CanUndo is true.
    auto pageCan = [this](bool (TEditBuffer::*can)() const) {
        return [this, can](QObject* sender) {
            TEditorWidget* page = CurrentEditor();
            static_cast<QAction*>(sender)->setEnabled(page && page->Buffer() &&
                                                      (page->Buffer()->*can)());
        };
    };
    MakeAction(edit, "EditUndoItem", "&Undo", QKeySequence::Undo, onPage(&TEditorWidget::Undo),
               pageCan(&TEditBuffer::CanUndo));
    MakeAction(edit, "EditRedoItem", "&Redo", QKeySequence::Redo, onPage(&TEditorWidget::Redo),
               pageCan(&TEditBuffer::CanRedo));
    edit->addSeparator();
    MakeAction(edit, "EditCutItem", "Cu&t", QKeySequence::Cut, onPage(&TEditorWidget::cut),
               hasPage);
    MakeAction(edit, "EditCopyItem", "&Copy", QKeySequence::Copy, onPage(&TEditorWidget::copy),
               hasPage);
    MakeAction(edit, "EditPasteItem", "&Paste", QKeySequence::Paste, onPage(&TEditorWidget::paste),
               hasPage);
    MakeAction(edit, "EditSelectAllItem", "Select &All", QKeySequence::SelectAll,
               onPage(&TEditorWidget::selectAll), hasPage);
    edit->addSeparator();
    // Must exist before a search command can run, as the handlers use it without a check. A note
    // stays for 5000 ms, five seconds, and covers the cursor and modified labels meanwhile.
    FSearch = std::make_unique<TEditorSearch>(
        this, [this](const QString& note) { statusBar()->showMessage(note, 5000); });
    // A null page is passed on when none is in front, so a step used here has to accept one.
    auto search = [this](void (TEditorSearch::*step)(TEditorWidget*)) {
        return [this, step](QObject*) { (FSearch.get()->*step)(CurrentEditor()); };
    };
    MakeAction(edit, "EditFindItem", "&Find...", QKeySequence("Ctrl+F"),
               search(&TEditorSearch::Find), hasPage);
    // FindNext takes a second argument for the direction, so its pointer does not fit the
    // one-argument type that `search` expects.
    MakeAction(
        edit, "EditFindNextItem", "Find &Next", QKeySequence("F3"),
        [this](QObject*) { FSearch->FindNext(CurrentEditor()); }, hasPage);
    MakeAction(
        edit, "EditFindPreviousItem", "Find Pre&vious", QKeySequence("Shift+F3"),
        [this](QObject*) { FSearch->FindNext(CurrentEditor(), true); }, hasPage);
    MakeAction(edit, "EditReplaceItem", "R&eplace...", QKeySequence("Ctrl+R"),
               search(&TEditorSearch::Replace), hasPage);
    MakeAction(edit, "EditGoToLineItem", "&Go to Line...", QKeySequence("Ctrl+G"),
               search(&TEditorSearch::GoToLine), hasPage);

    QMenu* view = menuBar()->addMenu("&View");
    view->menuAction()->setObjectName("ViewMenu");
    MakeAction(view, "ViewPrjMgrItem", "&Project Manager", QKeySequence("Ctrl+Alt+F11"),
               [this](QObject*) {
                   // Showing alone is not enough when the dock is tabbed behind another; raising
                   // brings it to the front.
                   FProjectDock->show();
                   FProjectDock->raise();
               });
    MakeAction(view, "ViewMessagesItem", "&Messages", {}, [this](QObject*) {
        FMessageDock->show();
        FMessageDock->raise();
    });

    // A new top menu has to be added before the loop at the end, which connects only the menus
    // already in the bar.
    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->menuAction()->setObjectName("ToolsMenu");
    MakeAction(tools, "ToolsOptionsItem", "&Environment Options...", {},
               [this](QObject*) { ShowEnvironmentOptions(); });

    // The actions' state is refreshed before a menu opens, as well as on idle.
    for (QAction* top : menuBar()->actions())
        if (QMenu* menu = top->menu())
            connect(menu, &QMenu::aboutToShow, this, &TMainWindow::UpdateActions);
}

void TMainWindow::FillReopenMenu()
{
    // Also deletes the old items, which the menu owns, and their connections with them.
    FReopenMenu->clear();
    for (const std::string& file : FClosedFiles) {
        QAction* item = FReopenMenu->addAction(QString::fromStdString(file));
        // The path is captured by copy: opening a project can close the open group, and
        // ModuleClosed then rearranges FClosedFiles while the handler still runs.
        connect(item, &QAction::triggered, this, [this, file] { OpenPath(file); });
    }
    if (FClosedFiles.empty())
        FReopenMenu->addAction("(none)")->setEnabled(false);
}

} // namespace workbench

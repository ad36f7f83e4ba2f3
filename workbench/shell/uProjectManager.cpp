/*
 * Draws the core's open project groups as a three-level tree and turns double-clicks and menu
 * choices into signals; it opens, saves and closes nothing itself. Each item stores its kind and
 * full path as data, and the handlers work from those rather than from module pointers. Refresh
 * rebuilds everything from the core, RefreshLater folds repeated requests into one rebuild, and
 * ModuleOpened adds a single project item where that is enough. Both ways of drawing go through
 * AddProjectItem.
 */
#include "uProjectManager.h"

#include "workbench/core/uWorkbenchCore.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace workbench {

namespace {

QString BaseName(const std::string& path, const QString& none)
{
    return path.empty() ? none : QFileInfo(QString::fromStdString(path)).fileName();
}

constexpr int KindRole = Qt::UserRole + 1;
// ikGroup is 0, which is also what toInt() gives for an item with no kind set, so such an item
// would be treated as a group and offer no action.
enum { ikGroup, ikProject, ikFile };

// The bold font is what marks the active project, and the "*" is read back from it. Depth 2 puts
// four spaces before a file's name.
void RenderItem(const QTreeWidgetItem* item, int depth, QString& out)
{
    out += QString(depth * 2, ' ') + item->text(0);
    if (item->font(0).bold())
        out += " *";
    out += '\n';
    for (int i = 0; i < item->childCount(); ++i)
        RenderItem(item->child(i), depth + 1, out);
}

} // namespace

TProjectManager::TProjectManager(TWorkbenchCore& core, QWidget* parent)
    : QTreeWidget(parent), FCore(core)
{
    setObjectName("ProjectManager");
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        const int kind = item->data(0, KindRole).toInt();
        const QString path = item->data(0, PathRole).toString();
        if (kind != ikGroup && !path.isEmpty())
            emit OpenRequested(path, kind == ikProject);
    });
}

void TProjectManager::Refresh()
{
    // Clearing the flag first lets a direct Refresh settle a queued one too: the timer still
    // fires, finds false and does nothing.
    FRefreshPending = false;
    // This deletes the items, so no QTreeWidgetItem pointer may be kept across a Refresh.
    clear();
    const int32_t count = FCore.ModuleCount();
    for (int32_t m = 0; m < count; ++m) {
        ota::TComPtr<ota::IOTAModule> module = FCore.Module(m);
        if (module && TWorkbenchCore::KindOf(module.Get()) == TModuleKind::mkProjectGroup)
            AddGroupItem(module.Get());
    }
    expandAll();
}

void TProjectManager::RefreshLater()
{
    if (FRefreshPending)
        return;
    FRefreshPending = true;
    // A zero timer runs from the event loop, so three calls in a row lead to one rebuild. With
    // `this` as its context it doesn't fire after the tree is destroyed.
    QTimer::singleShot(0, this, [this] {
        if (FRefreshPending)
            Refresh();
    });
}

void TProjectManager::ModuleOpened(ota::IOTAModule* module)
{
    switch (TWorkbenchCore::KindOf(module)) {
    case TModuleKind::mkProjectGroup: Refresh(); return;
    case TModuleKind::mkProject: break;
    default: return; // units and texts are shown as their projects' files, which did not change
    }
    // A group registers its projects one by one: each gets its item, the tree is not rebuilt.
    auto project = ota::Supports<ota::IOTAProject>(module);
    if (!project)
        return;
    const QString path = QString::fromStdString(module->GetFileName());
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* groupItem = topLevelItem(i);
        ota::TComPtr<ota::IOTAModule> group =
            FCore.FindModule(groupItem->data(0, PathRole).toString().toStdString());
        // -1 means the group is not open or does not contain this project, and the search moves on
        // to the next group item.
        const int at = group ? FCore.IndexInGroup(group.Get(), module) : -1;
        if (at < 0)
            continue;
        if (at < groupItem->childCount() && groupItem->child(at)->data(0, PathRole) == path)
            return; // shown already
        AddProjectItem(groupItem, project.Get(), at == 0, at)->setExpanded(true);
        return;
    }
}

void TProjectManager::AddGroupItem(ota::IOTAModule* module)
{
    auto* group = new QTreeWidgetItem(this, {BaseName(module->GetFileName(), "ProjectGroup")});
    group->setData(0, KindRole, ikGroup);
    group->setData(0, PathRole, QString::fromStdString(module->GetFileName()));
    auto groupIntf = ota::Supports<ota::IOTAProjectGroup>(module);
    ota::TComPtr<ota::IOTAProject> active = groupIntf ? groupIntf->GetActiveProject() : nullptr;
    // The active project is recognised by file name, not by pointer. Passing childCount() as the
    // index appends, which keeps the order ProjectsOf gives.
    for (const auto& project : FCore.ProjectsOf(module))
        AddProjectItem(group, project.Get(),
                       active && active->GetFileName() == project->GetFileName(),
                       group->childCount());
    group->setExpanded(true);
}

QTreeWidgetItem* TProjectManager::AddProjectItem(QTreeWidgetItem* group, ota::IOTAProject* project,
                                                 bool active, int index)
{
    const std::string path = project->GetFileName();
    auto* item = new QTreeWidgetItem({BaseName(path, "Project")});
    // insertChild ignores an index past the end, so it is capped: a project with group index 3
    // that arrives when only one item is shown goes in at 1.
    group->insertChild(std::min(index, group->childCount()), item);
    item->setData(0, KindRole, ikProject);
    item->setData(0, PathRole, QString::fromStdString(path));
    item->setToolTip(0, QString::fromStdString(path));
    if (active) {
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
    }
    const int32_t files = project->GetModuleCount();
    for (int32_t f = 0; f < files; ++f) {
        ota::TComPtr<ota::IOTAModuleInfo> info = project->GetModule(f);
        const std::string file = info ? info->GetFileName() : std::string();
        if (file.empty())
            continue;
        auto* fileItem = new QTreeWidgetItem(item, {BaseName(file, "")});
        fileItem->setData(0, KindRole, ikFile);
        fileItem->setData(0, PathRole, QString::fromStdString(file));
        fileItem->setToolTip(0, QString::fromStdString(file));
    }
    return item;
}

// The menu is a child of the tree, but the caller should delete it after use, as contextMenuEvent
// does, or menus pile up until the tree goes. Its actions capture paths by value, not the item, so
// they still work if the tree is rebuilt while the menu is open.
QMenu* TProjectManager::MakeContextMenu(QTreeWidgetItem* item)
{
    const int kind = item ? item->data(0, KindRole).toInt() : ikGroup;
    if (!item || kind == ikGroup)
        return nullptr;
    const QString path = item->data(0, PathRole).toString();
    auto* menu = new QMenu(this);
    menu->setObjectName("ProjectManagerMenu");
    const auto add = [menu](const char* name, const QString& caption, auto run) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        connect(action, &QAction::triggered, menu, run);
        return action;
    };
    if (kind == ikFile) {
        // Saving and closing are for a file that is open.
        const bool open = FCore.FindModule(path.toStdString()) != nullptr;
        add("pmOpenItem", "Open", [this, path] { emit OpenRequested(path, false); });
        add("pmSaveItem", "Save", [this, path] { emit SaveRequested(path); })->setEnabled(open);
        add("pmSaveAsItem", "Save As...", [this, path] {
            emit SaveAsRequested(path);
        })->setEnabled(open);
        add("pmCloseItem", "Close", [this, path] { emit CloseRequested(path); })->setEnabled(open);
    } else {
        const QString group = item->parent() ? item->parent()->data(0, PathRole).toString() : "";
        add("pmOpenSourceItem", "Open source", [this, path] { emit OpenRequested(path, true); });
        add("pmSaveAllItem", "Save All", [this] { emit SaveAllRequested(); });
        add("pmCloseGroupItem", "Close group", [this, group] { emit CloseGroupRequested(group); });
    }
    return menu;
}

void TProjectManager::contextMenuEvent(QContextMenuEvent* event)
{
    // itemAt expects viewport coordinates, hence the mapping from the global position.
    QTreeWidgetItem* item = itemAt(viewport()->mapFromGlobal(event->globalPos()));
    std::unique_ptr<QMenu> menu(MakeContextMenu(item));
    if (!menu)
        return;
    setCurrentItem(item);
    // exec() returns only when the menu has closed, so the chosen action has run by the time
    // `menu` is deleted at the end of the scope.
    menu->exec(event->globalPos());
}

QString TProjectManager::Render() const
{
    QString out;
    for (int i = 0; i < topLevelItemCount(); ++i)
        RenderItem(topLevelItem(i), 0, out);
    return out;
}

} // namespace workbench

#pragma once
// The project manager: every open project group, its projects (the active one in bold) and
// their files. Double-clicking a file opens it; a project shows its source. Each file and project
// has a context menu of what can be done with it.

#include "ota/uOpenTools.h"

#include <QTreeWidget>

class QMenu;

namespace workbench {

class TWorkbenchCore;

class TProjectManager : public QTreeWidget {
    Q_OBJECT
public:
    /// Item data: the full path of what the item stands for.
    static constexpr int PathRole = Qt::UserRole;

    explicit TProjectManager(TWorkbenchCore& core, QWidget* parent = nullptr);
    /// Rebuilds the tree from the core's modules.
    void Refresh();
    /// Rebuilds it once the events in hand are processed, however often asked until then.
    void RefreshLater();
    /// Follows a module the core opened: a group is drawn, a project gets its item in its
    /// group, so that opening a group of N projects costs N items, not N trees.
    void ModuleOpened(ota::IOTAModule* module);
    /// The tree as indented lines ("Demo.bpg", "  Demo.dproj *", "    uOrders.pas"), the active
    /// project marked with "*"; for the tests and for debugging.
    QString Render() const;

    /// The context menu of an item: on a file Open, Save, Save As... and Close (the last three
    /// for an open file); on a project Open source, Save All and Close group. None elsewhere.
    QMenu* MakeContextMenu(QTreeWidgetItem* item);

signals:
    /// A file item was double-clicked, or Open (Open source) chosen in its menu.
    void OpenRequested(const QString& path, bool isProject);
    /// Save, Save As... or Close chosen in an open file's menu.
    void SaveRequested(const QString& path);
    void SaveAsRequested(const QString& path);
    void CloseRequested(const QString& path);
    /// Save All or Close group chosen in a project's menu; the group's file.
    void SaveAllRequested();
    void CloseGroupRequested(const QString& groupPath);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void AddGroupItem(ota::IOTAModule* group);
    QTreeWidgetItem* AddProjectItem(QTreeWidgetItem* group, ota::IOTAProject* project, bool active,
                                    int index);

    TWorkbenchCore& FCore;
    bool FRefreshPending = false;
};

} // namespace workbench

#pragma once
// The project manager: every open project group, its projects (the active one in bold) and
// their files. Double-clicking a file opens it; a project shows its source.

#include "ota/uOpenTools.h"

#include <QTreeWidget>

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

signals:
    /// A file item was double-clicked.
    void OpenRequested(const QString& path, bool isProject);

private:
    void AddGroupItem(ota::IOTAModule* group);
    QTreeWidgetItem* AddProjectItem(QTreeWidgetItem* group, ota::IOTAProject* project, bool active,
                                    int index);

    TWorkbenchCore& FCore;
    bool FRefreshPending = false;
};

} // namespace workbench

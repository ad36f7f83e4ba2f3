#pragma once
// The project manager: every open project group, its projects (the active one in bold) and
// their files. Double-clicking a file opens it; a project shows its source.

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
    /// The tree as indented lines ("Demo.bpg", "  Demo.dproj *", "    uOrders.pas"), the active
    /// project marked with "*"; for the tests and for debugging.
    QString Render() const;

signals:
    /// A file item was double-clicked.
    void OpenRequested(const QString& path, bool isProject);

private:
    TWorkbenchCore& FCore;
};

} // namespace workbench

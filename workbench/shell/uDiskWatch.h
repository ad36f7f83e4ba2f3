#pragma once
// Keeps the open files in step with the disk between saves: a watch on every open file and its
// folder, and a look at them all when the application gets the focus back. What comes in a burst
// (a command-line rename writes a dozen files at once) is looked at once, after it; nothing is
// looked at while a modal window is open (a question of the look itself among them), so that no
// question ever opens inside another and no add-in's dialog sees its buffers change under it.
// Main thread only.

#include <QObject>

#include <map>
#include <set>
#include <string>

class QFileSystemWatcher;
class QTimer;

namespace workbench {

class TWorkbenchCore;

class TDiskWatch : public QObject {
    Q_OBJECT
public:
    explicit TDiskWatch(TWorkbenchCore& core, QObject* parent = nullptr);
    ~TDiskWatch() override;

    /// The open files changed (a module opened, closed or renamed): the watch follows soon.
    void FilesChanged();
    /// The application got the focus back: every open file is looked at soon (by size, time and
    /// inode; the content of those that differ).
    void FocusReturned();
    /// Looks at what is due now, unless a modal window is open: then it waits until none is.
    void RunPending();

signals:
    /// A look at the files has run (a burst of the watch's events, or the focus coming back).
    void Checked();

private:
    void FileChanged(const QString& path);
    void FolderChanged(const QString& path);
    void Soon();
    /// Watches every open file that is on disk, and the folder of each; a file newly watched is
    /// looked at too.
    void Rewatch();

    TWorkbenchCore& FCore;
    QFileSystemWatcher* FWatcher;
    QTimer* FLater;
    // Watched paths as the watch names them, and the files' own bytes.
    std::map<QString, std::string> FFiles;
    std::map<QString, std::set<std::string>> FFolders;
    std::set<std::string> FChanged; // read in whole: the watch saw them change
    std::set<std::string> FLookAt;  // by size, time and inode
    bool FAll = false, FRewatch = true;
};

} // namespace workbench

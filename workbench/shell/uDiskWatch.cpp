#include "uDiskWatch.h"

#include "workbench/core/uWorkbenchCore.h"

#include <QApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSet>
#include <QTimer>

#include <filesystem>
#include <vector>

namespace workbench {

namespace {

// Long enough for a burst of writes to end, short enough to feel at once.
constexpr int BurstMs = 100;

// The path as QFileSystemWatcher takes it, or "" when it cannot name it exactly (a name that is
// not in the locale's encoding): such a file is looked at on focus and at save only.
QString WatchName(const std::string& path)
{
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    return QFile::encodeName(name).toStdString() == path ? name : QString();
}

} // namespace

TDiskWatch::TDiskWatch(TWorkbenchCore& core, QObject* parent)
    : QObject(parent), FCore(core), FWatcher(new QFileSystemWatcher(this)), FLater(new QTimer(this))
{
    FLater->setSingleShot(true);
    FLater->setInterval(BurstMs);
    connect(FLater, &QTimer::timeout, this, &TDiskWatch::RunPending);
    connect(FWatcher, &QFileSystemWatcher::fileChanged, this, &TDiskWatch::FileChanged);
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, &TDiskWatch::FolderChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    FocusReturned();
            });
}

TDiskWatch::~TDiskWatch() = default;

void TDiskWatch::Soon()
{
    // Started once per burst, not again with each event: a steady stream of events (a build
    // writing beside the sources) still gets looked at.
    if (!FLater->isActive())
        FLater->start();
}

void TDiskWatch::FilesChanged()
{
    FRewatch = true;
    Soon();
}

void TDiskWatch::FocusReturned()
{
    FAll = true;
    Soon();
}

void TDiskWatch::FileChanged(const QString& path)
{
    if (auto it = FFiles.find(path); it != FFiles.end())
        FChanged.insert(it->second);
    // A file replaced by a rename, or deleted, is no longer watched: it is watched again after
    // the look, when it is there.
    FRewatch = true;
    Soon();
}

void TDiskWatch::FolderChanged(const QString& path)
{
    // A file of the folder created, replaced or deleted: those open are looked at.
    if (auto it = FFolders.find(path); it != FFolders.end())
        FLookAt.insert(it->second.begin(), it->second.end());
    FRewatch = true;
    Soon();
}

void TDiskWatch::RunPending()
{
    if (QApplication::activeModalWidget()) {
        FLater->start(); // again once the modal window has closed
        return;
    }
    // The watch first: whatever changes from here on comes as an event.
    if (FRewatch)
        Rewatch();
    bool ran = true;
    if (FAll) {
        ran = FCore.CheckFilesOnDisk({}, false);
        FAll = !ran;
    }
    if (ran && !FChanged.empty()) {
        ran = FCore.CheckFilesOnDisk({FChanged.begin(), FChanged.end()}, true);
        if (ran)
            FChanged.clear();
    }
    if (ran && !FLookAt.empty()) {
        ran = FCore.CheckFilesOnDisk({FLookAt.begin(), FLookAt.end()}, false);
        if (ran)
            FLookAt.clear();
    }
    if (!ran) {
        FLater->start(); // a question of a save is open
        return;
    }
    emit Checked();
}

void TDiskWatch::Rewatch()
{
    FRewatch = false;
    std::map<QString, std::string> files;
    std::map<QString, std::set<std::string>> folders;
    for (const std::string& path : FCore.OpenFileNames()) {
        const QString name = WatchName(path);
        const QString folder = WatchName(std::filesystem::path(path).parent_path().string());
        if (name.isEmpty() || folder.isEmpty())
            continue;
        files.emplace(name, path);
        folders[folder].insert(path);
    }
    QStringList gone, added;
    for (const QString& watched : FWatcher->files() + FWatcher->directories())
        if (!files.count(watched) && !folders.count(watched))
            gone.push_back(watched);
    if (!gone.isEmpty())
        FWatcher->removePaths(gone);
    const QStringList watchedList = FWatcher->files() + FWatcher->directories();
    const QSet<QString> watched(watchedList.begin(), watchedList.end());
    for (const auto& [name, path] : files)
        if (!watched.contains(name) && QFile::exists(name)) {
            added.push_back(name);
            FLookAt.insert(path); // it may have changed before its watch began
        }
    for (const auto& [name, paths] : folders)
        if (!watched.contains(name) && QFile::exists(name))
            added.push_back(name);
    if (!added.isEmpty())
        FWatcher->addPaths(added); // past the system's limit of watches, focus and save still look
    FFiles = std::move(files);
    FFolders = std::move(folders);
}

} // namespace workbench

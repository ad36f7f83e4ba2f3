#include "uSettingsFile.h"

#include "uFilePaths.h"
#include "uFileSystem.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace platform {

namespace {

// One line on standard error the first time `what` happens to a file in this process: a store
// opened for every dialog and every search would otherwise repeat it without end.
void SayOnce(const std::string& what, const std::string& file, const std::string& line)
{
    static std::mutex lock;
    static std::set<std::string> said;
    std::lock_guard guard(lock);
    if (said.insert(what + '\n' + file).second)
        std::fputs(line.c_str(), stderr);
}

bool Exists(const std::string& file)
{
    struct stat status;
    return ::lstat(file.c_str(), &status) == 0;
}

// "FILE.corrupt-20270102-031500", with "-2", "-3", ... when that name is taken.
std::string AsideName(const std::string& file)
{
    const std::string stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    std::string aside = file + ".corrupt-" + stamp;
    for (int i = 2; Exists(aside); ++i)
        aside = file + ".corrupt-" + stamp + '-' + std::to_string(i);
    return aside;
}

} // namespace

bool CanSaveSettingsFile(const std::string& file, std::string& reason)
{
    // QSettings saves through a new file beside the old one and a lock file, and refuses a file it
    // cannot open for writing even though it would replace it.
    if (::access(ExtractFileDir(file).c_str(), W_OK | X_OK) != 0) {
        reason = std::string("its folder: ") + std::strerror(errno);
        return false;
    }
    if (::access(file.c_str(), W_OK) != 0 && errno != ENOENT) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

bool PrepareSettingsSave(const std::string& file, const TSettingsCheck& check, const char* program)
{
    std::string reason;
    if (!CanSaveSettingsFile(file, reason)) {
        SayOnce("unwritable", file,
                std::string(program) + ": the settings file " + file + " cannot be written (" +
                    reason + "); it is read but nothing is saved\n");
        return false;
    }
    // The very lock QSettings takes while it saves the file.
    QLockFile lock(QFileInfo(QFile::decodeName(file.c_str())).absoluteFilePath() +
                   QStringLiteral(".lock"));
    if (!lock.lock()) {
        SayOnce("unlockable", file,
                std::string(program) + ": the settings file " + file +
                    " cannot be locked for saving; nothing is saved\n");
        return false;
    }
    if (!Exists(file))
        return true;
    std::string text, error;
    if (!ReadRegularFile(file, text, reason)) {
        SayOnce("unreadable", file,
                std::string(program) + ": the settings file " + file + " cannot be read (" +
                    reason + "); nothing is saved over it\n");
        return false;
    }
    if (check(text, error))
        return true;
    const std::string aside = AsideName(file);
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        SayOnce("unmovable", file,
                std::string(program) + ": the settings file " + file + " could not be read (" +
                    error + ") nor moved aside; the settings are not saved\n");
        return false;
    }
    std::fputs((std::string(program) + ": the settings file " + file + " could not be read (" +
                error + "); it was moved to " + aside + "\n")
                   .c_str(),
               stderr);
    return true;
}

bool SettingsFileIsSound(const std::string& file, const TSettingsCheck& check)
{
    if (!Exists(file))
        return true;
    std::string text, reason, error;
    return ReadRegularFile(file, text, reason) && check(text, error);
}

} // namespace platform

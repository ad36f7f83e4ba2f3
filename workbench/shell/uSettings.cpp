#include "uSettings.h"

#include "platform/uFileSystem.h"
#include "workbench/core/uWorkbenchCore.h"

#include <QSettings>
#include <QStandardPaths>

#include <cstdio>
#include <set>

namespace workbench {

namespace {

// The file QSettings may open: the settings file with its links followed, so that a save
// replaces the target in its own folder and keeps the link. Empty when QSettings would block on
// the file or replace it (a FIFO, a device, a folder, a link loop, a huge file): the defaults
// hold and nothing is saved. Said once per file on standard error.
QString UsableFile()
{
    const std::string name = SettingsFileName();
    std::string target, reason;
    if (platform::ResolveWriteTarget(name, target, reason) &&
        platform::CheckReadablePath(target, reason))
        return QString::fromStdString(target);
    static std::set<std::string> reported; // main thread only
    if (reported.insert(name).second)
        std::fprintf(stderr,
                     "workbench: the settings file %s cannot be used (%s); the defaults are used "
                     "and nothing is saved\n",
                     name.c_str(), reason.c_str());
    return {};
}

QSettings Open(const QString& file)
{
    return QSettings(file, QSettings::IniFormat);
}

std::vector<std::string> ToStrings(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

QStringList ToList(const std::vector<std::string>& strings)
{
    QStringList out;
    for (const std::string& s : strings)
        out << QString::fromStdString(s);
    return out;
}

} // namespace

std::string SettingsFileName()
{
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            "/Tessaly/workbench.conf")
        .toStdString();
}

void LoadEnvironmentOptions(TCoreOptions& options)
{
    const QString file = UsableFile();
    if (file.isEmpty())
        return;
    QSettings settings = Open(file);
    options.LibraryPath =
        settings.value("Environment/LibraryPath", QString::fromStdString(options.LibraryPath))
            .toString()
            .toStdString();
    options.BrowsingPath =
        settings.value("Environment/BrowsingPath", QString::fromStdString(options.BrowsingPath))
            .toString()
            .toStdString();
    bool ok = false;
    const int margin = settings.value("Editor/RightMargin", options.RightMargin).toInt(&ok);
    if (ok && margin > 0)
        options.RightMargin = margin;
}

void SaveEnvironmentOptions(const TCoreOptions& options)
{
    const QString file = UsableFile();
    if (file.isEmpty())
        return;
    QSettings settings = Open(file);
    settings.setValue("Environment/LibraryPath", QString::fromStdString(options.LibraryPath));
    settings.setValue("Environment/BrowsingPath", QString::fromStdString(options.BrowsingPath));
    settings.setValue("Editor/RightMargin", options.RightMargin);
}

std::vector<std::string> LoadExperts()
{
    const QString file = UsableFile();
    return file.isEmpty() ? std::vector<std::string>{}
                          : ToStrings(Open(file).value("Experts").toStringList());
}

void SaveExperts(const std::vector<std::string>& experts)
{
    const QString file = UsableFile();
    if (file.isEmpty())
        return;
    QSettings settings = Open(file);
    settings.setValue("Experts", ToList(experts));
}

std::vector<std::string> LoadClosedFiles()
{
    const QString file = UsableFile();
    return file.isEmpty() ? std::vector<std::string>{}
                          : ToStrings(Open(file).value("ClosedFiles").toStringList());
}

void SaveClosedFiles(const std::vector<std::string>& files)
{
    const QString file = UsableFile();
    if (file.isEmpty())
        return;
    QSettings settings = Open(file);
    settings.setValue("ClosedFiles", ToList(files));
}

} // namespace workbench

#include "uSettings.h"

#include "uWorkbenchCore.h"

#include "platform/uFileSystem.h"

#include <QSettings>
#include <QStandardPaths>

#include <cstdio>
#include <memory>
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

// The settings store, or none when its file cannot be used.
std::unique_ptr<QSettings> Open()
{
    const QString file = UsableFile();
    if (file.isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// The strings stored under `key`, none when the store cannot be used.
std::vector<std::string> LoadList(const char* key)
{
    std::vector<std::string> out;
    const std::unique_ptr<QSettings> settings = Open();
    if (!settings)
        return out;
    for (const QString& s : settings->value(key).toStringList())
        out.push_back(s.toStdString());
    return out;
}

void SaveList(const char* key, const std::vector<std::string>& strings)
{
    const std::unique_ptr<QSettings> settings = Open();
    if (!settings)
        return;
    QStringList list;
    for (const std::string& s : strings)
        list << QString::fromStdString(s);
    settings->setValue(key, list);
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
    const std::unique_ptr<QSettings> settings = Open();
    if (!settings)
        return;
    options.LibraryPath =
        settings->value("Environment/LibraryPath", QString::fromStdString(options.LibraryPath))
            .toString()
            .toStdString();
    options.BrowsingPath =
        settings->value("Environment/BrowsingPath", QString::fromStdString(options.BrowsingPath))
            .toString()
            .toStdString();
    bool ok = false;
    const int margin = settings->value("Editor/RightMargin", options.RightMargin).toInt(&ok);
    if (ok && margin > 0)
        options.RightMargin = margin;
}

void SaveEnvironmentOptions(const TCoreOptions& options)
{
    const std::unique_ptr<QSettings> settings = Open();
    if (!settings)
        return;
    settings->setValue("Environment/LibraryPath", QString::fromStdString(options.LibraryPath));
    settings->setValue("Environment/BrowsingPath", QString::fromStdString(options.BrowsingPath));
    settings->setValue("Editor/RightMargin", options.RightMargin);
}

std::vector<std::string> LoadExperts()
{
    return LoadList("Experts");
}

void SaveExperts(const std::vector<std::string>& experts)
{
    SaveList("Experts", experts);
}

std::vector<std::string> LoadClosedFiles()
{
    return LoadList("ClosedFiles");
}

void SaveClosedFiles(const std::vector<std::string>& files)
{
    SaveList("ClosedFiles", files);
}

} // namespace workbench

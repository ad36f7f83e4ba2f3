#include "uSettings.h"

#include "workbench/core/uWorkbenchCore.h"

#include <QSettings>
#include <QStandardPaths>

namespace workbench {

namespace {

QSettings Open()
{
    return QSettings(QString::fromStdString(SettingsFileName()), QSettings::IniFormat);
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
    QSettings settings = Open();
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
    QSettings settings = Open();
    settings.setValue("Environment/LibraryPath", QString::fromStdString(options.LibraryPath));
    settings.setValue("Environment/BrowsingPath", QString::fromStdString(options.BrowsingPath));
    settings.setValue("Editor/RightMargin", options.RightMargin);
}

std::vector<std::string> LoadExperts()
{
    return ToStrings(Open().value("Experts").toStringList());
}

void SaveExperts(const std::vector<std::string>& experts)
{
    QSettings settings = Open();
    settings.setValue("Experts", ToList(experts));
}

std::vector<std::string> LoadClosedFiles()
{
    return ToStrings(Open().value("ClosedFiles").toStringList());
}

void SaveClosedFiles(const std::vector<std::string>& files)
{
    QSettings settings = Open();
    settings.setValue("ClosedFiles", ToList(files));
}

} // namespace workbench

#include "uSettings.h"

#include "uWorkbenchCore.h"

#include "platform/uFilePaths.h"
#include "platform/uFileSystem.h"
#include "platform/uSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>
#include <memory>
#include <set>
#include <string_view>

namespace workbench {

namespace {

// The file QSettings may open: the settings file with its links followed, so that a save
// replaces the target in its own folder and keeps the link. Empty when QSettings would block on
// the file or replace it (a FIFO, a device, a folder, a link loop, a huge file): the defaults
// hold and nothing is saved. Said once per file on standard error.
std::string UsableFile()
{
    const std::string name = SettingsFileName();
    std::string target, reason;
    if (platform::ResolveWriteTarget(name, target, reason) &&
        platform::CheckReadablePath(target, reason))
        return target;
    static std::set<std::string> reported; // main thread only
    if (reported.insert(name).second)
        std::fprintf(stderr,
                     "workbench: the settings file %s cannot be used (%s); the defaults are used "
                     "and nothing is saved\n",
                     name.c_str(), reason.c_str());
    return {};
}

// Whether the text reads back as it was written: every line blank, a comment, a [section] or a
// key=value whose quotes close on that line. QSettings itself reads on past an unclosed quote or
// a backslash at the end of a line, taking the lines after it into one value, and would save
// them so; it drops a line that is no entry.
bool IniTextIsSound(const std::string& text, std::string& error)
{
    int lineNo = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++lineNo;
        const auto fail = [&](const char* what) {
            error = "line " + std::to_string(lineNo) + ": " + what;
            return false;
        };
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail("a section line must end with ]");
            continue;
        }
        if (line.find('=') == std::string_view::npos)
            return fail("expected key=value");
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\') {
                if (++i == line.size())
                    return fail("a backslash at the end of the line");
            } else if (line[i] == '"') {
                quoted = !quoted;
            }
        }
        if (quoted)
            return fail("missing closing quote");
    }
    return true;
}

std::unique_ptr<QSettings> Make(const std::string& file)
{
    return std::make_unique<QSettings>(QFile::decodeName(file.c_str()), QSettings::IniFormat);
}

// The settings to read, or none when the file cannot be used. A damaged file gives the defaults
// and stays where it is, for the next save to move aside.
std::unique_ptr<QSettings> OpenToRead()
{
    const std::string file = UsableFile();
    if (file.empty() || !platform::SettingsFileIsSound(file, IniTextIsSound))
        return nullptr;
    return Make(file);
}

// The settings to write, or none when the file cannot be saved (said on standard error). A
// damaged file is moved aside first, so that nothing in it is lost to the save.
std::unique_ptr<QSettings> OpenToSave()
{
    const std::string file = UsableFile();
    if (file.empty())
        return nullptr;
    QDir().mkpath(QFile::decodeName(platform::ExtractFileDir(file).c_str()));
    if (!platform::PrepareSettingsSave(file, IniTextIsSound, "workbench"))
        return nullptr;
    return Make(file);
}

// The strings stored under `key`, none when the store cannot be used.
std::vector<std::string> LoadList(const char* key)
{
    std::vector<std::string> out;
    const std::unique_ptr<QSettings> settings = OpenToRead();
    if (!settings)
        return out;
    for (const QString& s : settings->value(key).toStringList())
        out.push_back(s.toStdString());
    return out;
}

void SaveList(const char* key, const std::vector<std::string>& strings)
{
    const std::unique_ptr<QSettings> settings = OpenToSave();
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
    const std::unique_ptr<QSettings> settings = OpenToRead();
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

TCoreOptions EnvironmentOptions(const std::string& bdsRoot,
                                const std::optional<std::string>& libraryPath,
                                const std::optional<std::string>& browsingPath)
{
    TCoreOptions options;
    options.BdsRoot = bdsRoot;
    LoadEnvironmentOptions(options);
    if (libraryPath)
        options.LibraryPath = *libraryPath;
    if (browsingPath)
        options.BrowsingPath = *browsingPath;
    return options;
}

void SaveEnvironmentOptions(const TCoreOptions& options)
{
    const std::unique_ptr<QSettings> settings = OpenToSave();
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

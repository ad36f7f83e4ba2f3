/*
 * Turns the client's options and the workspace folder into a running configuration: a project,
 * search paths, two background searches and an identifier index. `ReadSettings` and
 * `SettingsProblems` interpret the JSON, and `DefaultProject` picks a project when none is set.
 * `Configure` opens that project in a short-lived workbench core, takes a snapshot of its paths,
 * builds the searches and the index from it, and swaps them in under `FLock`. The getters copy out
 * under the same lock, so readers on other threads keep what they obtained while a later
 * `Configure` replaces it.
 */
#include "uLspWorkspace.h"

#include "platform/uFilePaths.h"
#include "platform/uSettings.h"
#include "platform/uSysUtils.h"
#include "workbench/core/uSettings.h"
#include "workbench/core/uWorkbenchCore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

namespace lsp {

namespace {

// A text option, or a list given as an array (joined with `joiner`).
std::optional<std::string> TextOf(const QJsonValue& value, char joiner)
{
    // No value means "not given" and leaves a setting alone, whereas an empty text or an empty
    // array yields an empty string, which does count as given.
    if (value.isString())
        return value.toString().toStdString();
    if (!value.isArray())
        return std::nullopt;
    std::string joined;
    for (const QJsonValue& item : value.toArray()) {
        // Items that are not texts are passed over: `[".pas", 5, ".inc"]` joined with a comma
        // gives ".pas,.inc".
        if (!item.isString())
            continue;
        if (!joined.empty())
            joined += joiner;
        joined += item.toString().toStdString();
    }
    return joined;
}

// A path as the log shows it: quoted, a long one cut short with the number of its folders.
std::string Shown(const std::string& path)
{
    constexpr size_t kLongest = 300;
    if (path.size() <= kLongest)
        return "\"" + path + "\"";
    // The count covers the whole path, not just the part shown: folders are parted by semicolons,
    // so their number is one more than the semicolons.
    const size_t folders = size_t(std::count(path.begin(), path.end(), ';')) + 1;
    return "\"" + path.substr(0, kLongest) + "...\" (" + std::to_string(folders) + " folders)";
}

// The result keeps its leading point, and lowering it makes `App.DPR` match ".dpr".
std::string LowerExtension(const std::filesystem::path& p)
{
    return platform::LowerCase(p.extension().string());
}

} // namespace

void ReadSettings(const QJsonObject& options, TLspSettings& settings)
{
    // The nested object is read first, so a key given at the outer level wins over the same key
    // under "tessaly".
    if (options.value("tessaly").isObject())
        ReadSettings(options.value("tessaly").toObject(), settings);
    // Overwrites a setting only when the key holds something usable; an absent, null or wrongly
    // typed value leaves the earlier one in place, so several option objects can be applied in
    // turn.
    const auto take = [&](const char* key, std::optional<std::string>& into, char joiner) {
        if (std::optional<std::string> text = TextOf(options.value(key), joiner))
            into = std::move(text);
    };
    take("project", settings.Project, ' ');
    take("libraryPath", settings.LibraryPath, ';');
    take("browsingPath", settings.BrowsingPath, ';');
    take("extensions", settings.Extensions, ',');
}

std::vector<std::string> SettingsProblems(const QJsonObject& options)
{
    std::vector<std::string> problems;
    // Problems under "tessaly" come first, in the order in which `ReadSettings` reads the levels.
    if (options.value("tessaly").isObject())
        problems = SettingsProblems(options.value("tessaly").toObject());
    for (const char* key : {"project", "libraryPath", "browsingPath", "extensions"}) {
        const QJsonValue value = options.value(key);
        // Absent or null: the default is meant.
        bool usable = value.isUndefined() || value.isNull() || value.isString();
        // An empty array passes, as `all_of` holds for no items. One item that is not a text makes
        // the whole option a problem, although `ReadSettings` still takes the other items.
        if (value.isArray() && std::string(key) != "project") {
            const QJsonArray items = value.toArray();
            usable = std::all_of(items.begin(), items.end(),
                                 [](const QJsonValue& item) { return item.isString(); });
        }
        // A `QJsonDocument` holds only an array or an object, so the value is wrapped in an array
        // and the brackets are cut off again: 42 is written as `[42]` and shown as 42.
        if (!usable)
            problems.push_back(
                std::string("the option \"") + key + "\" takes " +
                (std::string(key) == "project" ? "a text" : "a text or a list of texts") + ": " +
                QJsonDocument(QJsonArray{value})
                    .toJson(QJsonDocument::Compact)
                    .mid(1)
                    .chopped(1)
                    .toStdString() +
                " is not taken");
    }
    return problems;
}

std::string DefaultProject(const std::string& root, std::string& why)
{
    // Every way out of this function sets `why`, since `Configure` logs it whether or not a
    // project was found.
    if (root.empty()) {
        why = "no workspace folder, so no project";
        return {};
    }
    std::vector<std::string> groups;
    std::map<std::string, std::string> projects; // by stem: the project file taken for it
    std::error_code ec;
    // A folder that cannot be opened gives an empty iteration here, not an exception, and ends as
    // "no project file". Subfolders are not entered.
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        if (!entry.is_regular_file(ec))
            continue;
        const std::filesystem::path& p = entry.path();
        const std::string ext = LowerExtension(p);
        if (ext == ".bpg" || ext == ".groupproj") {
            groups.push_back(p.string());
            continue;
        }
        // A .dproj or .lpi is the project its .dpr or .lpr belongs to.
        const int rank = ext == ".dproj" || ext == ".lpi" ? 2
                         : ext == ".dpr" || ext == ".lpr" ? 1
                         : ext == ".lpk"                  ? 2
                                                          : 0;
        if (rank == 0)
            continue;
        // Files with the same stem count as one project, but a package keeps ".lpk" in its key.
        // `App.dpr` and `App.dproj` are one candidate; `App.dpr` and `App.lpk` are two, and then
        // none is chosen.
        const std::string stem = p.stem().string() + (ext == ".lpk" ? ".lpk" : "");
        const auto found = projects.find(stem);
        const int oldRank =
            found == projects.end() ? 0
            : (LowerExtension(found->second) == ".dpr" || LowerExtension(found->second) == ".lpr")
                ? 1
                : 2;
        // Only a higher rank replaces what is held, so the order of the directory does not matter
        // for a pair: `App.dproj` (2) replaces `App.dpr` (1), and `App.dpr` coming later does not
        // replace it.
        if (rank > oldRank)
            projects[stem] = p.string();
    }
    // Directory order is unspecified; sorting keeps the message stable. The projects need no
    // sorting because the map is ordered by stem.
    std::sort(groups.begin(), groups.end());
    const auto list = [](const std::vector<std::string>& files) {
        std::string text;
        for (const std::string& f : files)
            text += (text.empty() ? "" : ", ") + std::filesystem::path(f).filename().string();
        return text;
    };
    // Groups go before single projects. Several groups end the search with no project, even if
    // exactly one project file lies beside them.
    if (groups.size() == 1) {
        why = "the project group at the workspace's root: " + groups.front();
        return groups.front();
    }
    if (groups.size() > 1) {
        why = "several project groups at the workspace's root (" + list(groups) +
              "), so no project; set the \"project\" option";
        return {};
    }
    std::vector<std::string> files;
    for (const auto& [stem, file] : projects)
        files.push_back(file);
    if (files.size() == 1) {
        why = "the project at the workspace's root: " + files.front();
        return files.front();
    }
    why = files.empty() ? "no project file at the workspace's root, so no project"
                        : "several project files at the workspace's root (" + list(files) +
                              "), so no project; set the \"project\" option";
    return {};
}

TLspWorkspace::TLspWorkspace(TLog log, std::function<void()> searchDone, TLog indexReady)
    : FLog(std::move(log)), FSearchDone(std::move(searchDone)), FIndexReady(std::move(indexReady))
{
}

// Members are destroyed in reverse order of declaration: the index, then the searches, and only
// then the lock and the callbacks. The searches call back through `this`, so their fields must
// stay declared after `FSearchDone` and `FLog`.
TLspWorkspace::~TLspWorkspace() = default;

void TLspWorkspace::Configure(const std::string& root, const TLspSettings& settings)
{
    std::string project, why;
    // An empty project text counts as not set and leads to `DefaultProject`.
    if (settings.Project && !settings.Project->empty()) {
        // `absolute` resolves against the process's current folder, which holds only for an
        // absolute path or without a root. Otherwise the next step replaces it: root `/w` and
        // `app/App.dproj` give `/w/app/App.dproj`.
        project = std::filesystem::absolute(*settings.Project).lexically_normal().string();
        if (!root.empty() && std::filesystem::path(*settings.Project).is_relative())
            project = (std::filesystem::path(root) / *settings.Project).lexically_normal().string();
        why = "the project set in the options: " + project;
    } else {
        project = DefaultProject(root, why);
    }
    FLog("project: " + why);

    // The environment as the workbench starts with it, then what the client says.
    workbench::TCoreOptions options = workbench::EnvironmentOptions(
        lokset::RootDirOfApplication(), settings.LibraryPath, settings.BrowsingPath);
    FLog("library path: " + Shown(options.LibraryPath) +
         (settings.LibraryPath ? "" : " (the workbench's setting)"));
    FLog("browsing path: " + Shown(options.BrowsingPath) +
         (settings.BrowsingPath ? "" : " (the workbench's setting)"));

    TSearchSpec files, units;
    // The core lives only inside this block. The snapshot has to be taken between `OpenFile` and
    // `CloseAll`, while the project is open. If the project does not open, the snapshot is still
    // taken without it; if anything throws, the project is dropped and the searches start with
    // whatever `files.Ide` holds.
    try {
        workbench::TWorkbenchCore core(options);
        core.InstallAsBorlandIDEServices();
        std::string error;
        if (!project.empty() && !core.OpenFile(project, &error)) {
            FLog("cannot open the project: " + (error.empty() ? project : error));
            project.clear();
        }
        files.Ide = lokset::TSearchSnapshot::Take();
        core.CloseAll();
    } catch (const std::exception& e) {
        FLog(std::string("cannot read the project: ") + e.what());
        project.clear();
    }
    // Copied before the workspace folder is added below, so the index receives both the paths as
    // configured and the paths as searched.
    const lokset::TSearchSnapshot configured = files.Ide;
    // Without a project the workspace folder stands first on the library path, where the
    // project's folder would: the user's own units are found.
    if (!files.Ide.HasProject && !root.empty())
        files.Ide.LibraryPath =
            root + (files.Ide.LibraryPath.empty() ? "" : ";") + files.Ide.LibraryPath;
    // Taken after the folder was added, so both searches see the same paths. With root `/w` and
    // library path `/lib` that is `/w;/lib`.
    units.Ide = files.Ide;
    const std::string bds = lokset::RootDirOfApplication();
    lokset::UnitSearchDirs(files.Ide, true, bds, files.Dirs);
    lokset::UnitSearchDirs(units.Ide, false, bds, units.Dirs);
    // A given text replaces the stored extensions entirely, even when it is empty.
    if (settings.Extensions)
        files.Extensions.SetCommaText(*settings.Extensions);
    else
        platform::GetExtensions(files.Extensions);
    FLog("extensions: " + files.Extensions.CommaText() +
         (settings.Extensions ? "" : " (Lokset's setting)"));
    lokset::UnitFileExtensions(units.Extensions);
    units.KeepExtensions = false;
    units.ProjectFile = false;

    // The old searches end (and are waited for) once their last reader lets them go.
    auto done = [this] {
        // Runs on a search's thread, so the callback must cope with being called from there,
        // possibly before this `Configure` has returned.
        if (FSearchDone)
            FSearchDone();
    };
    // `files` is moved because nothing reads it afterwards; `units` is copied because the index
    // still needs `units.Ide`.
    auto filesSearch = std::make_shared<TBackgroundSearch>(std::move(files), done, FLog);
    auto unitsSearch = std::make_shared<TBackgroundSearch>(units, done, FLog);
    std::shared_ptr<TLspIndex> index;
    try {
        // The index reads once the two walks are done: they answer the first queries.
        const auto gate = [filesSearch, unitsSearch](const std::function<bool()>& stop) {
            // The gate holds shared pointers to both searches, so they stay alive for as long as
            // the index keeps it, even after a new configuration. Passing `stop` on lets the index
            // give up waiting.
            filesSearch->WaitDone(stop);
            unitsSearch->WaitDone(stop);
        };
        index = std::make_shared<TLspIndex>(units.Ide, configured, FLog, FIndexReady, gate);
    } catch (const std::exception& e) {
        // Said to the client as a finished refresh is: no lookups will come.
        FLog(std::string("no identifier index: ") + e.what());
        if (FIndexReady)
            FIndexReady(std::string("no identifier index: ") + e.what());
    }
    // The old searches are stopped outside the lock: their last call may be reading through it.
    std::shared_ptr<TBackgroundSearch> oldFiles, oldUnits;
    std::shared_ptr<TLspIndex> oldIndex;
    // Locals are destroyed in reverse order, so the lock is released before the three old pointers
    // declared above it. Declaring one of them below this line would end a search or index while
    // `FLock` is held, and a callback that calls a getter would then block.
    std::lock_guard lock(FLock);
    // All fields change under one lock, but two getter calls in a row may still fall on either
    // side of a `Configure`.
    FRoot = root;
    FProject = project;
    // This is the path from the options or the workbench's setting, without the workspace folder
    // that the searches may have in front.
    FLibraryPath = options.LibraryPath;
    FBrowsingPath = options.BrowsingPath;
    // Kept as the client gave them: a relative project stays relative here, while `FProject` holds
    // the resolved one.
    FSettings = settings;
    oldFiles = std::exchange(FFiles, std::move(filesSearch));
    oldUnits = std::exchange(FUnits, std::move(unitsSearch));
    oldIndex = std::exchange(FIndex, std::move(index));
}

TLspSettings TLspWorkspace::Settings() const
{
    // The returned copy is made before the guard lets go, so the caller never reads a field that
    // `Configure` is writing. The getters below rely on the same.
    std::lock_guard lock(FLock);
    return FSettings;
}

std::string TLspWorkspace::Project() const
{
    std::lock_guard lock(FLock);
    return FProject;
}

std::string TLspWorkspace::Root() const
{
    std::lock_guard lock(FLock);
    return FRoot;
}

std::string TLspWorkspace::LibraryPath() const
{
    std::lock_guard lock(FLock);
    return FLibraryPath;
}

std::string TLspWorkspace::BrowsingPath() const
{
    std::lock_guard lock(FLock);
    return FBrowsingPath;
}

std::shared_ptr<TBackgroundSearch> TLspWorkspace::Files() const
{
    // Only the pointer is copied under the lock; the caller uses the search without it.
    std::lock_guard lock(FLock);
    return FFiles;
}

std::vector<std::string> TLspWorkspace::DeclaringUnits(const std::string& identifier) const
{
    std::vector<std::string> units;
    // Fetched through `Index()`, which takes `FLock` itself; the mutex is not recursive, so it
    // must not be held here. `Find` then runs unlocked, and the local pointer keeps the index
    // alive meanwhile.
    const std::shared_ptr<TLspIndex> index = Index();
    if (!index)
        return units;
    for (const identifiers::TFoundDeclaration& d : index->Find(identifier)) {
        // A unit may declare the identifier more than once. The first mention is kept with its
        // spelling, so the index's order survives: A, B, A becomes A, B.
        bool seen = false;
        for (const std::string& u : units)
            seen = seen || platform::SameText(u, d.UnitName);
        if (!seen)
            units.push_back(d.UnitName);
    }
    return units;
}

std::shared_ptr<TLspIndex> TLspWorkspace::Index() const
{
    // Null before the first `Configure`, and also after one in which the index could not be
    // created, so callers must test it.
    std::lock_guard lock(FLock);
    return FIndex;
}

std::shared_ptr<TBackgroundSearch> TLspWorkspace::Units() const
{
    std::lock_guard lock(FLock);
    return FUnits;
}

} // namespace lsp

#include "uEditingHost.h"

#include "pascal/uReservedWords.h"
#include "uUnifiedDiff.h"

#include "platform/uFileSystem.h"
#include "platform/uSysUtils.h"
#include "workbench/core/uFolderIndex.h"
#include "workbench/core/uLazarusFolders.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace tessaly {

TEditingHost::TEditingHost(platform::TMessageBoxHandler questions)
{
    Core.InstallAsBorlandIDEServices();
    FOldQuestions = platform::SetMessageBoxHandler(std::move(questions));
    FOldClipboard = platform::SetClipboardHandler([](const std::string&) {
        throw platform::Exception("There is no clipboard on the command line");
    });
}

TEditingHost::~TEditingHost()
{
    platform::SetMessageBoxHandler(std::move(FOldQuestions));
    platform::SetClipboardHandler(std::move(FOldClipboard));
    Core.CloseAll();
}

bool IsUnitName(std::string_view name)
{
    return pascal::IsUnitName(name);
}

std::string NotAUnitName(const std::string& name)
{
    if (pascal::HasReservedPart(name))
        return "'" + name + "' is not a unit name: Pascal reserves the word";
    return "'" + name + "' is not a unit name";
}

std::string FullPath(const std::string& path)
{
    return workbench::NormalisePath(path);
}

std::string DisplayPath(const std::string& path)
{
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    fs::path full(FullPath(path));
    if (!ec) {
        fs::path rel = full.lexically_relative(cwd);
        if (!rel.empty() && *rel.begin() != "..")
            return rel.string();
    }
    return full.string();
}

namespace {
// UnitFiles, where `mayExist(folder, name)` is false for a file known to be absent.
template <class TMayExist>
std::vector<std::string> UnitFilesWhere(const std::string& unitPath, TMayExist&& mayExist)
{
    std::vector<std::string> files{FullPath(unitPath)};
    // A full path: its folder ends at the last slash, its extension starts at a dot after it.
    const std::string unit = files.front(); // a copy: the vector grows below
    const size_t slash = unit.rfind('/');
    const size_t dot = unit.rfind('.');
    const size_t stemEnd = dot != std::string::npos && dot > slash + 1 ? dot : unit.size();
    const std::string folder = unit.substr(0, slash == 0 ? 1 : slash);
    std::error_code ec;
    for (const char* ext : {".dfm", ".lfm", ".dcu"}) {
        std::string name = unit.substr(slash + 1, stemEnd - slash - 1) + ext;
        if (!mayExist(folder, name))
            continue;
        std::string beside = unit.substr(0, slash + 1) + name;
        if (fs::is_regular_file(beside, ec))
            files.push_back(std::move(beside));
    }
    return files;
}

// The names in folders, each folder read once: the files beside thousands of units are then
// looked up, not looked for on disk one by one. The readings are the core's own, so that the core
// opening the project and this lookup read a folder once between them.
class TFolderReadings {
public:
    bool MayExist(const std::string& folder, const std::string& name)
    {
        // The units of a project mostly share a folder: the last one is kept at hand.
        if (!FLast || FLast->first != folder) {
            auto it = FFolders.find(folder);
            if (it == FFolders.end())
                it = FFolders.emplace(folder, workbench::ReadFolderNames(folder)).first;
            FLast = &*it;
        }
        // A folder that cannot be read is asked file by file.
        const std::shared_ptr<const workbench::TFolderNames>& names = FLast->second;
        if (!names)
            return true;
        const auto [first, last] = names->equal_range(platform::LowerCase(name));
        return std::any_of(first, last, [&](const auto& n) { return n.second == name; });
    }

private:
    using TFolders =
        std::unordered_map<std::string, std::shared_ptr<const workbench::TFolderNames>>;
    TFolders FFolders;
    const TFolders::value_type* FLast = nullptr; ///< stays valid: the map only grows
};
} // namespace

std::vector<std::string> UnitFiles(const std::string& unitPath)
{
    return UnitFilesWhere(unitPath, [](const std::string&, const std::string&) { return true; });
}

std::vector<std::string> CompiledUnitFiles(const std::string& unitPath,
                                           const std::vector<std::string>& projectFiles)
{
    const fs::path unit(FullPath(unitPath));
    std::vector<std::string> folders{unit.parent_path().string()};
    for (const std::string& project : projectFiles) {
        const std::string ext = platform::ExtractFileExt(project);
        if (!platform::SameText(ext, ".lpi") && !platform::SameText(ext, ".lpk"))
            continue;
        std::string folder = workbench::LazarusUnitOutputFolder(project);
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    // Free Pascal writes the names in lower case where file names have case.
    std::vector<std::string> files;
    std::error_code ec;
    for (const std::string& folder : folders) {
        const std::shared_ptr<const workbench::TFolderNames> names =
            workbench::ReadFolderNames(folder);
        if (!names)
            continue;
        for (const char* ext : {".ppu", ".o"}) {
            const auto [first, last] =
                names->equal_range(platform::LowerCase(unit.stem().string() + ext));
            for (auto it = first; it != last; ++it)
                if (std::string path = (fs::path(folder) / it->second).string();
                    fs::is_regular_file(path, ec))
                    files.push_back(std::move(path));
        }
    }
    return files;
}

namespace {
// Adds the files of `project` to `files`; its own ones (the project file, its source) to `own`
// too, and those of its units but their forms to `units`, in place of `files` when `unitsApart`.
void AddProjectFiles(ota::IOTAProject* project, std::vector<std::string>& files,
                     std::unordered_set<std::string>& own, std::vector<std::string>& units,
                     TFolderReadings& folders, bool unitsApart)
{
    files.push_back(project->GetFileName());
    own.insert(files.back());
    for (int32_t i = 0; i < project->GetModuleFileCount(); ++i)
        if (auto editor = project->GetModuleFileEditor(i)) {
            files.push_back(editor->GetFileName());
            own.insert(files.back());
        }
    for (int32_t i = 0; i < project->GetModuleCount(); ++i) {
        std::string name = project->GetModule(i)->GetFileName();
        if (name.empty())
            continue;
        const std::string ext = platform::ExtractFileExt(name);
        if (platform::SameText(ext, ".pas") || platform::SameText(ext, ".pp")) {
            for (const std::string& f :
                 UnitFilesWhere(name, [&](const std::string&folder, const std::string&file) {
                     return folders.MayExist(folder, file);
                 })) {
                const std::string fileExt = platform::ExtractFileExt(f);
                const bool isUnits =
                    !platform::SameText(fileExt, ".dfm") && !platform::SameText(fileExt, ".lfm");
                if (!isUnits || !unitsApart)
                    files.push_back(f);
                if (isUnits)
                    units.push_back(f);
            }
        } else {
            files.push_back(FullPath(name));
        }
    }
}
} // namespace

bool ProjectFiles(const std::string& projectPath, std::vector<std::string>& files,
                  std::string* error, std::vector<std::string>* unitFiles)
{
    workbench::TWorkbenchCore core;
    if (!core.OpenProject(projectPath, true, error))
        return false;
    ProjectFilesOf(core, projectPath, files, unitFiles);
    return true;
}

void ProjectFilesOf(workbench::TWorkbenchCore& core, const std::string& projectPath,
                    std::vector<std::string>& files, std::vector<std::string>* unitFiles)
{
    std::unordered_set<std::string> own;
    std::vector<std::string> units;
    TFolderReadings folders;
    ota::TComPtr<ota::IOTAModule> module = core.FindModule(FullPath(projectPath));
    const bool unitsApart = unitFiles != nullptr;
    if (auto project = ota::Supports<ota::IOTAProject>(module)) {
        AddProjectFiles(project.Get(), files, own, units, folders, unitsApart);
    } else {
        // A project group: the group file and every project in it.
        files.push_back(FullPath(projectPath));
        own.insert(files.back());
        for (const ota::TComPtr<ota::IOTAProject>& member : core.ProjectsOf(module.Get()))
            AddProjectFiles(member.Get(), files, own, units, folders, unitsApart);
    }
    if (unitsApart)
        for (std::string& f : units)
            (own.count(f) ? files : *unitFiles).push_back(std::move(f));
}

namespace {
void Write(const std::string& text, std::FILE* out)
{
    std::fwrite(text.data(), 1, text.size(), out);
}
} // namespace

std::string ChangeDiff(const TDryRunTree::TChange& change, const std::string& shown)
{
    const bool created = change.Kind == TDryRunTree::TChange::Created;
    return UnifiedDiff(change.Before, change.After, created ? "/dev/null" : shown, shown);
}

void PrintDryRunChanges(const std::vector<TDryRunTree::TChange>& changes, std::FILE* out)
{
    std::vector<std::string> deleted;
    for (const TDryRunTree::TChange& change : changes) {
        std::string shown = DisplayPath(change.RealPath);
        if (change.Kind == TDryRunTree::TChange::Deleted)
            deleted.push_back(shown);
        else
            Write(ChangeDiff(change, shown), out);
    }
    for (const std::string& d : deleted)
        std::fprintf(out, "would delete %s\n", d.c_str());
}

} // namespace tessaly

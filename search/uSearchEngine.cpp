#include "uSearchEngine.h"

#include "ide/uIDEHelpers.h"

#include "platform/uFilePaths.h"
#include "platform/uSysUtils.h"

#include <algorithm>
#include <string_view>

namespace lokset {

namespace {

using platform::TStringList;

// True when `text` holds `lower` (lower-cased already) at `at`, ignoring the case of its letters.
bool HoldsAt(std::string_view text, size_t at, std::string_view lower)
{
    if (at > text.size() || text.size() - at < lower.size())
        return false;
    for (size_t i = 0; i < lower.size(); ++i)
        if (platform::LowerCaseChar(text[at + i]) != lower[i])
            return false;
    return true;
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view lowerSuffix)
{
    return name.size() >= lowerSuffix.size() &&
           HoldsAt(name, name.size() - lowerSuffix.size(), lowerSuffix);
}

// Every "$(BDS)", in any letter case, replaced by `root`.
std::string ReplaceRootMacro(const std::string& text, const std::string& root)
{
    static constexpr std::string_view macro = "$(bds)";
    std::string result;
    size_t from = 0;
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at)) {
        if (!HoldsAt(text, at, macro)) {
            ++at;
            continue;
        }
        result.append(text, from, at - from).append(root);
        at += macro.size();
        from = at;
    }
    return result.append(text, from, std::string::npos);
}

// The kernel's own trees are endless or hang on read. Compared by the folder's real name, so
// that no spelling of the root ("//", "/./", "/usr/..", a link to it) leads into them. Only a
// folder of one of these names can be one, so no other pays for the look-up.
bool IsKernelTree(const std::string& folder, std::string_view name)
{
    if (name != "proc" && name != "sys" && name != "dev")
        return false;
    std::string real;
    return platform::RealPath(folder, real) &&
           (real == "/proc" || real == "/sys" || real == "/dev");
}

} // namespace

// --- What the IDE answers ---------------------------------------------------------------------

void TSearchSnapshot::Check() const
{
    if (Error)
        std::rethrow_exception(Error);
}

TSearchSnapshot TSearchSnapshot::Take()
{
    using namespace ota;
    TSearchSnapshot snapshot;
    try {
        TComPtr<IOTAEnvironmentOptions> options = Service<IOTAServices>()->GetEnvironmentOptions();
        snapshot.LibraryPath = options->GetOptionValue("LibraryPath");
        snapshot.BrowsingPath = options->GetOptionValue("BrowsingPath");
        TComPtr<IOTAProjectGroup> group = GetProjectGroup();
        TComPtr<IOTAProject> project = group ? group->GetActiveProject() : TComPtr<IOTAProject>();
        if (project) {
            snapshot.HasProject = true;
            TComPtr<IOTAProjectOptions> projectOptions = project->GetProjectOptions();
            snapshot.UnitDir = projectOptions->GetOptionValue("UnitDir");
            snapshot.IncludePath = projectOptions->GetOptionValue("IncludePath");
            snapshot.ProjectFileName = project->GetFileName();
            for (int32_t i = 0; i < project->GetModuleCount(); ++i)
                snapshot.ModuleFileNames.push_back(project->GetModule(i)->GetFileName());
        }
    } catch (...) {
        snapshot.Error = std::current_exception();
    }
    return snapshot;
}

// --- The walk ---------------------------------------------------------------------------------

TSearchWalk::TSearchWalk(std::function<bool()> terminated) : FTerminated(std::move(terminated)) {}

bool TSearchWalk::Run(TSearchHooks& hooks, const TSearchSnapshot& ide)
{
    TStringList dirs;
    hooks.GetSearchDirs(dirs);
    const bool searchSubdirs = hooks.SearchSubdirs();
    if (Terminated())
        return false;

    TStringList extensions;
    hooks.GetExtensions(extensions);
    TStringList lowered;
    for (const std::string& extension : extensions)
        lowered.Add(platform::LowerCase(extension));
    extensions = std::move(lowered);
    extensions.Sort();

    // The project's own units first, so that their paths win over files of the same name.
    AddProjectModules(hooks, ide, extensions);

    // The queue is walked breadth-first: subfolders join at its end. Each folder leaves it as it
    // is searched, so that it holds the frontier of the walk, not every folder seen.
    std::deque<std::string> queue(dirs.begin(), dirs.end());
    dirs.Clear();
    FQueuePeak = queue.size();
    while (!queue.empty()) {
        const std::string head = std::move(queue.front());
        queue.pop_front();
        SearchDir(hooks, head, extensions);
        if (Terminated())
            return false;
        if (searchSubdirs)
            AddSubdirs(head, queue);
    }

    hooks.AddProjectFile();
    return true;
}

void TSearchWalk::AddProjectModules(TSearchHooks& hooks, const TSearchSnapshot& ide,
                                    const TStringList& extensions)
{
    ide.Check();
    if (!ide.HasProject)
        return;
    for (const std::string& fileName : ide.ModuleFileNames) {
        if (fileName.empty())
            continue;
        // The list's own lookup ignores letter case.
        const std::string name = platform::ExtractFileName(fileName);
        if (extensions.IndexOf(platform::ExtractFileExt(name)) >= 0)
            hooks.AddResult(name, platform::ExtractFilePath(fileName));
        if (Terminated())
            return;
    }
}

void TSearchWalk::SearchDir(TSearchHooks& hooks, const std::string& dir,
                            const TStringList& extensions)
{
    // One read of the folder; its entries are then matched per extension, in the list's order.
    ReadDir(dir);
    for (const std::string& extension : extensions) {
        for (const platform::TDirEntry& entry : FEntries) {
            if (!EndsWithIgnoringCase(entry.Name, extension))
                continue;
            hooks.AddResult(entry.Name, dir);
            if (Terminated())
                break;
        }
    }
}

void TSearchWalk::ReadDir(const std::string& dir)
{
    FReadDir = dir;
    if (FReadDirectory)
        FReadDirectory(dir, FEntries);
    else
        platform::ReadDirectory(dir, FEntries);
}

void TSearchWalk::AddSubdirs(const std::string& dir, std::deque<std::string>& queue)
{
    if (dir != FReadDir)
        ReadDir(dir);
    const std::string base = platform::IncludeTrailingPathDelimiter(dir);
    for (const platform::TDirEntry& entry : FEntries) {
        // Hidden folders are not entered; links to folders are no folders here, so no walk loops.
        if (!entry.IsDirectory || entry.Name[0] == '.')
            continue;
        const std::string sub = base + entry.Name;
        if (IsKernelTree(sub, entry.Name))
            continue;
        queue.push_back(sub + platform::PathDelim);
    }
    FQueuePeak = std::max(FQueuePeak, queue.size());
}

// --- The hooks' answers -----------------------------------------------------------------------

std::string RootDirOfApplication()
{
    return platform::ExtractFileDir(platform::ExtractFileDir(platform::ApplicationFileName()));
}

void UnitSearchDirs(const TSearchSnapshot& ide, bool includeBrowsingPath,
                    const std::string& rootDir, TStringList& list)
{
    ide.Check();
    std::string path = includeBrowsingPath
                           ? ide.LibraryPath + ";" + ide.BrowsingPath + ";" + ide.UnitDir
                           : ide.LibraryPath + ";" + ide.UnitDir;
    // The project's own folder is searched first.
    if (ide.HasProject)
        path = platform::ExtractFileDir(ide.ProjectFileName) + ";" + path;
    path = ReplaceRootMacro(path, rootDir);

    for (const std::string& dir : platform::ExpandSearchPath(path))
        list.Add(platform::IncludeTrailingPathDelimiter(dir));
}

void AddProjectFileOf(const TSearchSnapshot& ide, TSearchHooks& hooks)
{
    ide.Check();
    if (ide.HasProject)
        hooks.AddResult(platform::ExtractFileName(ide.ProjectFileName),
                        platform::ExtractFilePath(ide.ProjectFileName));
}

void UnitFileExtensions(TStringList& list)
{
    list.Clear();
    // Free Pascal's unit sources and compiled units after the original two.
    for (const char* extension : {".pas", ".dcu", ".pp", ".ppu"})
        list.Add(extension);
}

void ProjectFileExtensions(TStringList& list)
{
    list.Clear();
    // ".dpk" and ".bpg" twice: the second pass over a folder finds nothing new. Lazarus's program,
    // project and package files after the original eleven.
    for (const char* extension :
         {".dpr", ".bpg", ".dpk", ".proj", ".bdsproj", ".groupproj", ".bdsgroup", ".dproj", ".dpk",
          ".dpkw", ".bpg", ".lpr", ".lpi", ".lpk"})
        list.Add(extension);
}

void ProjectSearchDirs(const std::string& commaText, TStringList& list)
{
    list.Clear();
    list.SetCommaText(commaText);
    for (int i = 0; i < list.Count(); ++i)
        list.Put(i, platform::IncludeTrailingPathDelimiter(list[i]));
}

} // namespace lokset

#include "cli/uProjectLock.h"

#include "cli/uEditingHost.h"

#include "workbench/core/uWorkbenchCore.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace tessaly {

namespace {

// A project's files as the workbench names them when it saves the project: the project file
// (the .lpi of an .lpr, the .dproj of a .dpr) and its source.
void AddProjectFiles(ota::IOTAProject* project, std::vector<std::string>& paths)
{
    paths.push_back(project->GetFileName());
    for (int32_t i = 0; i < project->GetModuleFileCount(); ++i)
        if (auto editor = project->GetModuleFileEditor(i))
            paths.push_back(editor->GetFileName());
}

// The files whose locks cover an edit within `project`, read with `core`. A project that cannot
// be read is locked by its name alone: the command itself then says what is wrong with it.
std::vector<std::string> ProjectLockPaths(workbench::TWorkbenchCore& core,
                                          const std::string& project, bool& opened)
{
    std::vector<std::string> paths{FullPath(project)};
    opened = core.OpenProject(project, true);
    if (!opened)
        return paths;
    ota::TComPtr<ota::IOTAModule> module = core.FindModule(FullPath(project));
    if (auto single = ota::Supports<ota::IOTAProject>(module)) {
        AddProjectFiles(single.Get(), paths);
    } else if (module) {
        for (const ota::TComPtr<ota::IOTAProject>& member : core.ProjectsOf(module.Get()))
            AddProjectFiles(member.Get(), paths);
    }
    return paths;
}

// What a path is on disk, as far as a change to it shows: any change of a file or folder (its
// bytes, its entries, its name pointing elsewhere) moves its status change time, which no one
// can set back.
struct TPathState {
    bool Found = false, LinkFound = false;
    struct stat Status {
    }, LinkStatus{};
};

bool Same(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool Before(const struct stat& s, const timespec& t)
{
    return s.st_ctim.tv_sec < t.tv_sec ||
           (s.st_ctim.tv_sec == t.tv_sec && s.st_ctim.tv_nsec < t.tv_nsec);
}

std::vector<TPathState> StatesOf(const std::vector<std::string>& paths)
{
    std::vector<TPathState> states(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        states[i].Found = ::stat(paths[i].c_str(), &states[i].Status) == 0;
        states[i].LinkFound = ::lstat(paths[i].c_str(), &states[i].LinkStatus) == 0;
    }
    return states;
}

bool Unchanged(const std::vector<TPathState>& was, const std::vector<TPathState>& is)
{
    for (size_t i = 0; i < was.size(); ++i)
        if (was[i].Found != is[i].Found || was[i].LinkFound != is[i].LinkFound ||
            (was[i].Found && !Same(was[i].Status, is[i].Status)) ||
            (was[i].LinkFound && !Same(was[i].LinkStatus, is[i].LinkStatus)))
            return false;
    return true;
}

// True when nothing of `states` changed since `since`.
bool Settled(const std::vector<TPathState>& states, const timespec& since)
{
    return std::all_of(states.begin(), states.end(), [&](const TPathState& s) {
        return (!s.Found || Before(s.Status, since)) &&
               (!s.LinkFound || Before(s.LinkStatus, since));
    });
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool Lock(const char* command, std::vector<std::string> paths, const std::string& file,
          platform::TEditLock& lock, std::FILE* err)
{
    paths.push_back(FullPath(file));
    platform::TLockHolder busy;
    std::string error;
    if (lock.Acquire(paths, std::string("tessaly ") + command, &busy, &error))
        return true;
    if (!busy.Path.empty())
        error = platform::LockHeldMessage(DisplayPath(busy.Path), busy);
    std::fprintf(err, "tessaly %s: %s; nothing was changed\n", command, error.c_str());
    return false;
}

} // namespace

bool LockForEdit(const char* command, const std::string& project, const std::string& file,
                 platform::TEditLock& lock, std::FILE* err)
{
    std::vector<std::string> paths;
    if (!project.empty()) {
        workbench::TWorkbenchCore core;
        bool opened = false;
        paths = ProjectLockPaths(core, project, opened);
    }
    return Lock(command, std::move(paths), file, lock, err);
}

bool LockForEdit(const char* command, const std::string& project, const std::string& file,
                 platform::TEditLock& lock, std::FILE* err, TProjectListing& listing)
{
    listing = {};
    // The clock before the reading: a change made after it gets this time stamp or a later one.
    timespec before{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &before);
    workbench::TWorkbenchCore core;
    bool opened = false;
    std::vector<std::string> paths = ProjectLockPaths(core, project, opened);
    std::vector<std::string> watched;
    if (opened) {
        ProjectFilesOf(core, project, listing.Files, &listing.UnitFiles);
        // The project's own files, their folders (a file beside them that the reading looked
        // for) and the folders of the units (their forms).
        watched = paths;
        for (const std::string& p : paths)
            watched.push_back(FolderOf(FullPath(p)));
        for (const std::string& f : listing.UnitFiles) // a folder's units mostly come together
            if (std::string folder = FolderOf(f); folder != watched.back())
                watched.push_back(std::move(folder));
        std::sort(watched.begin(), watched.end());
        watched.erase(std::unique(watched.begin(), watched.end()), watched.end());
    }
    const std::vector<TPathState> read = StatesOf(watched);
    if (!Lock(command, std::move(paths), file, lock, err))
        return false;
    listing.Valid = opened && Settled(read, before) && Unchanged(read, StatesOf(watched));
    if (!listing.Valid)
        listing = {};
    return true;
}

} // namespace tessaly

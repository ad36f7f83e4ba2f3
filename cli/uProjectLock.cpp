#include "cli/uProjectLock.h"

#include "cli/uEditingHost.h"

#include "workbench/core/uWorkbenchCore.h"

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

// The files whose locks cover an edit within `project`. A project that cannot be read is locked
// by its name alone: the command itself then says what is wrong with it.
std::vector<std::string> ProjectLockPaths(const std::string& project)
{
    std::vector<std::string> paths{FullPath(project)};
    workbench::TWorkbenchCore core;
    if (!core.OpenProject(project, true))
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

} // namespace

bool LockForEdit(const char* command, const std::string& project, const std::string& file,
                 platform::TEditLock& lock, std::FILE* err)
{
    std::vector<std::string> paths =
        project.empty() ? std::vector<std::string>{} : ProjectLockPaths(project);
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

} // namespace tessaly

/*
 * Runs an edit between two Free Pascal builds of the same targets and undoes it when the first
 * build succeeds and the second does not. The command line fills a TVerifyOptions, a project or
 * project group is turned into build targets, and RunVerified takes both. The order inside
 * RunVerified matters: the files are recorded before the edit can write to them, and the edit's
 * output is held until the second build has decided whether the edit stands. RunVerified does not
 * look at Enabled, so that choice is the caller's.
 */
#include "cli/uVerifiedEdit.h"

#include "cli/uCommand.h"
#include "cli/uEditReport.h"
#include "cli/uEditingHost.h"
#include "cli/uFileSnapshot.h"
#include "cli/uFpcBuild.h"
#include "cli/uHeldOutput.h"

#include "platform/uSysUtils.h"
#include "workbench/core/uWorkbenchCore.h"

#include <cstdio>
#include <sstream>

namespace tessaly {

namespace {

bool IsPascalSource(const std::string& path)
{
    const std::string ext = platform::ExtractFileExt(path);
    for (const char* e : {".dpr", ".lpr", ".dpk", ".pas", ".pp"})
        if (platform::SameText(ext, e))
            return true;
    return false;
}

// The program source of a project: the project file itself, or its source (a .dpr beside a
// .dproj).
std::string ProgramOf(ota::IOTAProject* project)
{
    if (IsPascalSource(project->GetFileName()))
        return FullPath(project->GetFileName());
    // A .dproj is not Pascal source itself, so the module's files are tried in order and the first
    // Pascal one wins.
    for (int32_t i = 0; i < project->GetModuleFileCount(); ++i)
        if (auto editor = project->GetModuleFileEditor(i))
            if (IsPascalSource(editor->GetFileName()))
                return FullPath(editor->GetFileName());
    // With no Pascal source found, the project file itself becomes the target, so the result is a
    // path in every case.
    return FullPath(project->GetFileName());
}

// The folders of the project's unit search path that name no macro; the others cannot be known
// without the IDE that sets them.
std::vector<std::string> UnitPathsOf(ota::IOTAProject* project)
{
    std::vector<std::string> folders;
    ota::TComPtr<ota::IOTAProjectOptions> options = project->GetProjectOptions();
    const std::string path = options ? options->GetOptionValue("UnitDir") : std::string();
    std::istringstream in(path);
    // An option value of "src;$(LIB);;lib" yields "src" and "lib": the macro folder and the empty
    // piece are dropped. Folders stay as written and are not made absolute here.
    for (std::string folder; std::getline(in, folder, ';');)
        if (!folder.empty() && folder.find('$') == std::string::npos)
            folders.push_back(folder);
    return folders;
}

TFpcTarget TargetOf(ota::IOTAProject* project)
{
    return {ProgramOf(project), UnitPathsOf(project)};
}

} // namespace

// On No, i, options and error are untouched, so a caller can go on to test the argument against
// its own options.
TOptionTaken TakeVerifyOption(const std::vector<std::string>& args, size_t& i,
                              TVerifyOptions& options, std::string& error)
{
    const std::string& arg = args[i];
    if (arg == "--verify") {
        options.Enabled = true;
        return TOptionTaken::Yes;
    }
    if (arg.rfind("--fpc-args=", 0) == 0) {
        // 11 is the length of "--fpc-args=". Nothing after the equals sign is accepted too and
        // leaves an empty option string in place of the default.
        options.FpcArgs = arg.substr(11);
        return TOptionTaken::Yes;
    }
    if (arg != "--fpc-args")
        return TOptionTaken::No;
    if (i + 1 >= args.size()) {
        error = "--fpc-args needs the compiler's options, such as -Mobjfpc";
        return TOptionTaken::Bad;
    }
    // The next argument is taken whatever it looks like, since compiler options start with a dash
    // themselves. i ends on the value, not past it, so the caller's loop still has to step on.
    options.FpcArgs = args[++i];
    return TOptionTaken::Yes;
}

bool ProgramsOf(const std::string& projectPath, std::vector<TFpcTarget>& programs,
                std::string* error)
{
    // Declared before the module and project pointers so that it is destroyed after them.
    workbench::TWorkbenchCore core;
    if (!core.OpenProject(projectPath, true, error))
        return false;
    ota::TComPtr<ota::IOTAModule> module = core.FindModule(FullPath(projectPath));
    if (auto project = ota::Supports<ota::IOTAProject>(module)) {
        programs.push_back(TargetOf(project.Get()));
        return true;
    }
    // Not a project, so the module is treated as a group. Targets are appended; what programs
    // already held stays.
    for (const ota::TComPtr<ota::IOTAProject>& project : core.ProjectsOf(module.Get()))
        programs.push_back(TargetOf(project.Get()));
    return true;
}

int RunVerified(const char* command, const TVerifyOptions& options, bool json,
                const std::vector<TFpcTarget>& targets, const std::vector<std::string>& files,
                const std::function<int(std::FILE* out)>& edit, std::FILE* out, std::FILE* err)
{
    const std::string fpc = FindFpc();
    if (fpc.empty()) {
        std::fprintf(err,
                     "tessaly %s: --verify needs the Free Pascal compiler, and fpc is not on "
                     "the PATH; nothing was changed\n",
                     command);
        return kExitFailure;
    }
    if (targets.empty()) {
        std::fprintf(err,
                     "tessaly %s: --verify: there is no program to build; nothing was changed\n",
                     command);
        return kExitFailure;
    }
    // Split once, so that both builds run with the same options and differ only by the edit.
    const std::vector<std::string> args = SplitArgs(options.FpcArgs);
    TFileSnapshot snapshot;
    std::string error;
    // Until this succeeds the edit has not run, which is why each refusal up to here can say that
    // nothing was changed.
    if (!snapshot.Take(files, &error)) {
        std::fprintf(err, "tessaly %s: %s; nothing was changed\n", command, error.c_str());
        return kExitFailure;
    }
    const TFpcBuild before = BuildWithFpc(fpc, args, targets);

    THeldOutput held;
    const int status = edit(held.File(out));
    std::fflush(err);
    if (!before.Built) {
        held.Release(out);
        ReportBuildCheck(json, out, false, false, false, before.FirstErrors);
        std::fprintf(err,
                     "tessaly %s: %s did not build before the edit, so the edit was not "
                     "checked\n",
                     command, DisplayPath(before.Target).c_str());
        return status;
    }
    // An edit that changed nothing needs no second build.
    const TFpcBuild after =
        snapshot.Unchanged() ? TFpcBuild{true, {}, {}} : BuildWithFpc(fpc, args, targets);
    // An edit that failed by itself but left the program building keeps its own exit status.
    if (after.Built) {
        held.Release(out);
        ReportBuildCheck(json, out, true, true, false, {});
        return status;
    }
    // The held output is not released on this path, so the results of an undone edit are not
    // printed.
    std::vector<std::string> failed;
    const bool restored = snapshot.Restore(failed);
    ReportBuildCheck(json, out, true, false, restored, after.FirstErrors);
    std::fprintf(err, "tessaly %s: the edit breaks the build of %s:\n", command,
                 DisplayPath(after.Target).c_str());
    for (const std::string& line : after.FirstErrors)
        std::fprintf(err, "  %s\n", line.c_str());
    if (restored) {
        std::fprintf(err, "tessaly %s: every file was put back as it was\n", command);
    } else {
        for (const std::string& f : failed)
            std::fprintf(err, "tessaly %s: cannot put back %s\n", command, f.c_str());
    }
    // Failure even when every file was put back, because the requested edit did not take effect.
    return kExitFailure;
}

} // namespace tessaly

/*
 * Checks an edit by building the programs concerned with Free Pascal, first as the files stand and
 * then with the edit's changes applied in a view, before the edit may write. RunVerified passes
 * the edit a judge, which the edit must call with its changes before writing; the judge leaves
 * both builds in shared locals, from which RunVerified afterwards chooses message and exit status.
 * Each build goes through BuildInView, which maps paths into the view and the compiler's findings
 * back to real paths. The targets come from ProgramsOf, the settings from TakeVerifyOption.
 */
#include "cli/uVerifiedEdit.h"

#include "cli/uBuildView.h"
#include "cli/uCommand.h"
#include "cli/uEditReport.h"
#include "cli/uEditingHost.h"
#include "cli/uFpcBuild.h"
#include "cli/uHeldOutput.h"

#include "platform/uFileSystem.h"
#include "platform/uSysUtils.h"
#include "workbench/core/uWorkbenchCore.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace tessaly {

namespace {

// One day, 86400 seconds. In milliseconds that is 86,400,000, which still fits a 32-bit int.
constexpr long kMaxFpcTimeoutSeconds = 24L * 60 * 60;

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
    // Three sources in order of preference: the project file when it is Pascal itself, then the
    // first module file with a Pascal extension, and at last the project file whatever its
    // extension, so the result is a path even when no source is found.
    if (IsPascalSource(project->GetFileName()))
        return FullPath(project->GetFileName());
    for (int32_t i = 0; i < project->GetModuleFileCount(); ++i)
        if (auto editor = project->GetModuleFileEditor(i))
            if (IsPascalSource(editor->GetFileName()))
                return FullPath(editor->GetFileName());
    return FullPath(project->GetFileName());
}

// The folders of the project's unit search path that name no macro; the others cannot be known
// without the IDE that sets them.
std::vector<std::string> UnitPathsOf(ota::IOTAProject* project)
{
    // The option is split at semicolons and empty pieces are dropped: "src;;$(LIB)/x;../common"
    // gives "src" and "../common". A project without options gives an empty list.
    std::vector<std::string> folders;
    ota::TComPtr<ota::IOTAProjectOptions> options = project->GetProjectOptions();
    const std::string path = options ? options->GetOptionValue("UnitDir") : std::string();
    std::istringstream in(path);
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

TOptionTaken TakeVerifyOption(const std::vector<std::string>& args, size_t& i,
                              TVerifyOptions& options, std::string& error)
{
    const std::string& arg = args[i];
    if (arg == "--verify") {
        options.Enabled = true;
        return TOptionTaken::Yes;
    }
    // Without "=", find gives npos and the whole argument becomes the name; the size comparison
    // below uses this to tell the two forms apart. For "--fpc-timeout=300" the name has 13
    // characters and the value starts at 14.
    const std::string name = arg.substr(0, arg.find('='));
    if (name != "--fpc-args" && name != "--fpc-timeout")
        return TOptionTaken::No;
    std::string value;
    if (name.size() < arg.size()) {
        value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
        // The next argument is taken even when it begins with a dash, as compiler options such as
        // -Mobjfpc do.
        value = args[++i];
    } else {
        error = name == "--fpc-args" ? "--fpc-args needs the compiler's options, such as -Mobjfpc"
                                     : "--fpc-timeout needs a number of seconds, such as 300";
        return TOptionTaken::Bad;
    }
    if (name == "--fpc-args") {
        // An empty value, as in "--fpc-args=", is accepted and replaces the default -Mdelphi.
        options.FpcArgs = value;
        return TOptionTaken::Yes;
    }
    // A whole number of seconds, small enough to count in milliseconds.
    char* end = nullptr;
    const long seconds = std::strtol(value.c_str(), &end, 10);
    // strtol skips leading blanks and signs, so the first character must be a digit; the check of
    // *end refuses a tail as in "30s". A number too large for long comes back as LONG_MAX, which
    // the upper limit catches.
    if (value.empty() || value[0] < '0' || value[0] > '9' || *end != '\0' || seconds < 1 ||
        seconds > kMaxFpcTimeoutSeconds) {
        error = "--fpc-timeout: '" + value + "' is not a number of seconds from 1 to " +
                std::to_string(kMaxFpcTimeoutSeconds);
        return TOptionTaken::Bad;
    }
    options.FpcTimeoutSeconds = int(seconds);
    return TOptionTaken::Yes;
}

bool ProgramsOf(const std::string& projectPath, std::vector<TFpcTarget>& programs,
                std::string* error)
{
    // Programs are appended to the caller's list, which is not cleared first. A single project
    // adds one target; any other module is treated as a group and adds one for each of its
    // projects.
    workbench::TWorkbenchCore core;
    if (!core.OpenProject(projectPath, true, error))
        return false;
    ota::TComPtr<ota::IOTAModule> module = core.FindModule(FullPath(projectPath));
    if (auto project = ota::Supports<ota::IOTAProject>(module)) {
        programs.push_back(TargetOf(project.Get()));
        return true;
    }
    for (const ota::TComPtr<ota::IOTAProject>& project : core.ProjectsOf(module.Get()))
        programs.push_back(TargetOf(project.Get()));
    return true;
}

TFpcBuild BuildInView(const std::string& fpc, const std::vector<std::string>& args,
                      const TVerifyOptions& options, const std::vector<TFpcTarget>& targets,
                      const std::vector<TDryRunTree::TChange>& changes, bool apply)
{
    // The compiler runs in each program's folder: it is a folder of the view's own.
    std::vector<std::string> programFolders;
    for (const TFpcTarget& t : targets)
        programFolders.push_back(std::filesystem::path(t.Source).parent_path().string());
    TBuildView view;
    std::string error;
    if (!view.Make(changes, apply, programFolders, &error)) {
        // A view that cannot be made is returned as a build without a verdict, its message
        // standing in for the compiler's errors, so the judge has one kind of failure to handle.
        TFpcBuild build;
        build.NoVerdict = true;
        build.FirstErrors = {error};
        return build;
    }
    std::vector<TFpcTarget> inView;
    for (const TFpcTarget& t : targets) {
        // Source and unit folders must both be mapped. A folder left at its real path would let
        // the compiler read the unedited units there.
        TFpcTarget mapped{view.ToView(t.Source), {}};
        for (const std::string& folder : t.UnitPaths)
            mapped.UnitPaths.push_back(view.ToView(folder));
        inView.push_back(mapped);
    }
    TFpcBuild build = BuildWithFpc(fpc, args, inView, options.FpcTimeoutSeconds);
    // The build names its target by the path in the view. The real path is found by mapping each
    // target again and comparing, so that messages name the user's own file.
    for (const TFpcTarget& t : targets)
        if (view.ToView(t.Source) == build.Target)
            build.Target = t.Source;
    for (std::string& line : build.FirstErrors)
        line = view.MapText(line);
    build.Output = view.MapText(build.Output);
    return build;
}

namespace {

// The first file the changes were worked out from that is no longer as it was then: the builds
// take a while, and a change written over another writer's would lose that one.
std::string ChangedSincePlanned(const std::vector<TDryRunTree::TChange>& changes)
{
    for (const TDryRunTree::TChange& c : changes) {
        std::error_code ec;
        std::string now, reason;
        // symlink_status looks at the link itself, so a dangling link counts as existing and
        // blocks a file that was to be created at that path.
        const bool exists =
            std::filesystem::exists(std::filesystem::symlink_status(c.RealPath, ec));
        // A file to be created must still be absent. Any other change needs a readable regular
        // file whose bytes equal Before, so a file that was deleted or became unreadable counts as
        // changed too.
        const bool asPlanned =
            c.Kind == TDryRunTree::TChange::Created
                ? !exists
                : exists && platform::ReadRegularFile(c.RealPath, now, reason) && now == c.Before;
        if (!asPlanned)
            return c.RealPath;
    }
    return {};
}

void PrintErrors(const TFpcBuild& build, std::FILE* err)
{
    for (const std::string& line : build.FirstErrors)
        std::fprintf(err, "  %s\n", line.c_str());
    if (build.OutputCut > 0)
        std::fprintf(err,
                     "  (%llu bytes of the compiler's output between its first and its last "
                     "64 KiB were left out)\n",
                     static_cast<unsigned long long>(build.OutputCut));
}

} // namespace

int RunVerified(const char* command, const TVerifyOptions& options, bool json,
                const std::vector<TFpcTarget>& targets,
                const std::function<int(std::FILE* out, const TBuildJudge& judge)>& edit,
                std::FILE* out, std::FILE* err)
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
    const std::vector<std::string> args = SplitArgs(options.FpcArgs);
    // Written by the judge and read after the edit returns. `judged` stays false when the edit
    // never asks or has no changes; its output and status then pass through untouched.
    bool judged = false, refused = false;
    TFpcBuild before, after;
    std::string changedMeanwhile;
    const TBuildJudge judge = [&](const std::vector<TDryRunTree::TChange>& changes) {
        if (changes.empty())
            return true;
        judged = true;
        before = BuildInView(fpc, args, options, targets, changes, false);
        // When it did not build before there is nothing to judge by: the edit stands unchecked.
        if (before.Built || before.NoVerdict) {
            // When the first build gives no verdict a second is not tried; its result is copied,
            // so the reports at the end can speak from `after` alone.
            after =
                before.NoVerdict ? before : BuildInView(fpc, args, options, targets, changes, true);
            refused = !after.Built;
        }
        if (!refused) {
            // Done after the builds, which take the time, and also when the program did not build
            // before: an unchecked edit must not overwrite someone else's change either.
            changedMeanwhile = ChangedSincePlanned(changes);
            refused = !changedMeanwhile.empty();
        }
        return !refused;
    };

    // The edit prints into this holder because the verdict falls while it runs. Paths that return
    // without Release drop that text, so results of an edit that was refused are not shown.
    THeldOutput held;
    const int status = edit(held.File(out), judge);
    std::fflush(err);
    if (!judged) {
        held.Release(out);
        return status;
    }
    // Must be tested before the failed first build below. Both can hold at once, and that branch
    // would release the output and report the edit as standing although the judge had refused it.
    if (!changedMeanwhile.empty()) {
        std::fprintf(err,
                     "tessaly %s: %s was changed while the edit was checked; no file was "
                     "changed\n",
                     command, DisplayPath(changedMeanwhile).c_str());
        return kExitFailure;
    }
    if (!before.Built && !before.NoVerdict) {
        held.Release(out);
        ReportBuildCheck(json, out, false, false, false, before.FirstErrors);
        std::fprintf(err,
                     "tessaly %s: %s did not build before the edit, so the edit was not "
                     "checked\n",
                     command, DisplayPath(before.Target).c_str());
        return status;
    }
    if (!refused) {
        held.Release(out);
        ReportBuildCheck(json, out, true, true, false, {});
        return status;
    }
    // Nothing was written: the files are as they were.
    ReportBuildCheck(json, out, before.Built, false, true, after.FirstErrors);
    // Either build may have ended without a verdict. The wording keeps that apart from a real
    // compile failure, which can be blamed on the edit because the program built before.
    if (after.NoVerdict) {
        std::fprintf(err, "tessaly %s: cannot check the edit: building %s:\n", command,
                     DisplayPath(after.Target).c_str());
    } else {
        std::fprintf(err, "tessaly %s: the edit breaks the build of %s:\n", command,
                     DisplayPath(after.Target).c_str());
    }
    PrintErrors(after, err);
    std::fprintf(err, "tessaly %s: no file was changed\n", command);
    return kExitFailure;
}

} // namespace tessaly

// `tessaly rename-unit --project P FILE NEWNAME`: the add-in's Rename Unit, run on the headless
// host.
#include "cli/uCommand.h"
#include "cli/uDryRun.h"
#include "cli/uEditReport.h"
#include "cli/uEditingHost.h"
#include "cli/uHeldOutput.h"
#include "cli/uProjectLock.h"
#include "cli/uTerminal.h"
#include "cli/uUnitHeading.h"
#include "cli/uUnitSearchPath.h"
#include "cli/uVerifiedEdit.h"
#include "cli/uWritableChanges.h"

#include "editing/uRenameUnitHelper.h"
#include "ide/uIDEHelpers.h"
#include "pascal/uUsesParser.h"
#include "pascal/uUsesWalk.h"
#include "platform/uFileSystem.h"
#include "platform/uSysUtils.h"
#include "workbench/core/uEditBuffer.h"
#include "workbench/core/uFileIO.h"
#include "workbench/core/uFolderIndex.h"
#include "workbench/core/uLazarusFolders.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;

namespace tessaly {

namespace {

constexpr const char* kUsage =
    "Usage: tessaly rename-unit --project P [--no-scan] [--force] [--add-search-path]\n"
    "                           [--dry-run] [--json]\n"
    "                           [--verify [--fpc-args ARGS] [--fpc-timeout S]]\n"
    "                           FILE NEWNAME\n"
    "\n"
    "Renames the Pascal unit FILE of the project P, as the IDE's Rename Unit command does:\n"
    "saves it (and its form file) under the new name, with the unit heading and the\n"
    "project's entry for it changed, corrects the first reference to the old name in the\n"
    "uses clauses of every file of the project, and deletes the old files and the compiled\n"
    "unit beside them (.dcu; Free Pascal's .ppu and .o there and in the unit output folder\n"
    "of a Lazarus project). Prints one line per correction\n"
    "(FILE:LINE:COLUMN: Replaced OLD with NEW) and each deleted file. Every change is\n"
    "worked out first: when a file cannot be read or written, a folder a file is written\n"
    "or deleted in cannot be written in, or the new name is taken (also by a unit of the\n"
    "project whose name differs only in case), nothing is changed.\n"
    "Then the new files and every corrected file are saved, each in one step and with its\n"
    "own line ends, and only then are the old files deleted: a run that stops on the way\n"
    "leaves every unit that a file names on disk, and the same command run again finishes\n"
    "the rename. The files are then read again: each reference to the old name still\n"
    "there (a second one, one in the other branch of a conditional, a unit named like a\n"
    "keyword) is reported on stderr as FILE:LINE:COLUMN: still uses OLD, and the exit\n"
    "status is 1.\n"
    "\n"
    "NEWNAME is a unit name (the new file goes in the folder of FILE, as NEWNAME.pas, or\n"
    "NEWNAME.pp for a .pp unit) or a path ending in .pas or .pp. A file of that name must\n"
    "not exist yet. A program finds a unit that it names without a path (no 'in') in its\n"
    "project's folder and on its unit search path: a unit moved from there to a folder\n"
    "that is not is refused, unless --add-search-path is given.\n"
    "\n"
    "Options:\n"
    "  --project P   the project whose files are corrected (required); a project group\n"
    "                stands for every project in it. A Lazarus project (.lpi), package\n"
    "                (.lpk) or program (.lpr, read as the .lpi beside it) has its entry\n"
    "                for the unit changed too\n"
    "  --no-scan     correct nothing: only save under the new name and delete the old files\n"
    "  --add-search-path\n"
    "                add the new folder of a unit moved off the unit search path of a\n"
    "                Lazarus project (.lpi) or package (.lpk) to it (OtherUnitFiles)\n"
    "  --force       delete old files that are read-only, too. Without it the question is\n"
    "                asked when stdin and stderr are a terminal (y/n/c), and a read-only\n"
    "                file is kept otherwise.\n"
    "  --dry-run     change and delete nothing; print the changes as unified diffs (new\n"
    "                files from /dev/null) and the files that would be deleted\n" TESSALY_VERIFY_HELP
    "  --json        print one JSON document instead of the lines:\n"
    "                {\"command\", \"status\", \"results\": [...]}, a record for each line\n"
    "                (\"kind\": renamed, replaced, searchPathAdded, deleted, leftover,\n"
    "                wouldChange with its diff, verify), with the facts of the line as\n"
    "                fields; messages stay on stderr\n"
    "  -h, --help    show this help\n"
    "\n" TESSALY_LOCK_HELP
    "Exit status: 0 when everything was done, 1 when something was refused or failed (the\n"
    "reason on stderr), 2 for a wrong command line.\n"
    "\n"
    "Examples:\n"
    "  tessaly rename-unit --project Project1.dpr Unit1.pas Main\n"
    "  tessaly rename-unit --project app/App.dpr --dry-run app/Unit1.pas app/core/Orders.pas\n"
    "  tessaly rename-unit --project tool/tool.lpi tool/unit1.pas Parser\n";

struct TRenameArgs {
    std::string Project;
    bool NoScan = false, Force = false, AddSearchPath = false, DryRun = false, Json = false;
    TVerifyOptions Verify;
    std::string File, NewName;
};

int UsageError(std::FILE* err, const std::string& message)
{
    std::fprintf(err, "tessaly rename-unit: %s\nTry 'tessaly rename-unit --help'.\n",
                 message.c_str());
    return kExitUsage;
}

// A path naming a Pascal unit's file: Delphi's .pas or Free Pascal's .pp.
bool EndsWithUnitExt(const std::string& name)
{
    const std::string ext = platform::ExtractFileExt(name);
    return name.size() > ext.size() &&
           (platform::SameText(ext, ".pas") || platform::SameText(ext, ".pp"));
}

std::optional<int> ParseArgs(const std::vector<std::string>& args, TRenameArgs& a, std::FILE* out,
                             std::FILE* err)
{
    bool options = true;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
        } else if (arg == "--") {
            options = false;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, out);
            return kExitOk;
        } else if (arg == "--project" || arg.rfind("--project=", 0) == 0) {
            if (arg == "--project") {
                if (i + 1 >= args.size())
                    return UsageError(err, "--project needs a project file");
                a.Project = args[++i];
            } else {
                a.Project = arg.substr(10);
            }
            if (a.Project.empty())
                return UsageError(err, "--project needs a project file");
        } else if (arg == "--no-scan") {
            a.NoScan = true;
        } else if (arg == "--force") {
            a.Force = true;
        } else if (arg == "--add-search-path") {
            a.AddSearchPath = true;
        } else if (arg == "--dry-run") {
            a.DryRun = true;
        } else if (arg == "--json") {
            a.Json = true;
        } else if (std::string why; TakeVerifyOption(args, i, a.Verify, why) != TOptionTaken::No) {
            if (!why.empty())
                return UsageError(err, why);
        } else {
            return UsageError(err, "unknown option '" + arg + "'");
        }
    }
    if (a.Project.empty())
        return UsageError(err, "--project P is required");
    if (a.Verify.Enabled && a.DryRun)
        return UsageError(err, "--verify and --dry-run cannot be used together");
    if (positional.size() != 2)
        return UsageError(err, positional.size() < 2 ? "FILE and NEWNAME are required"
                                                     : "too many arguments");
    a.File = positional[0];
    a.NewName = positional[1];
    std::string newUnit =
        EndsWithUnitExt(a.NewName) ? fs::path(a.NewName).stem().string() : a.NewName;
    if (!IsUnitName(newUnit))
        return UsageError(err, NotAUnitName(newUnit));
    return std::nullopt;
}

// The full path of the renamed unit.
std::string NewPathOf(const TRenameArgs& a)
{
    if (EndsWithUnitExt(a.NewName))
        return FullPath(a.NewName);
    const std::string ext =
        platform::SameText(platform::ExtractFileExt(a.File), ".pp") ? ".pp" : ".pas";
    return (fs::path(FullPath(a.File)).parent_path() / (a.NewName + ext)).string();
}

std::string ChangeExt(const std::string& path, const std::string& ext)
{
    return fs::path(path).replace_extension(ext).string();
}

constexpr const char* kRenameUnitCaption = "Rename Unit";

// Free Pascal's compiled forms of the old unit go with it, as the .dcu does; a read-only one only
// with --force (it is reported as kept otherwise).
void DeleteCompiledUnit(const std::string& path, bool force)
{
    if (platform::FileDelete(path) || !force)
        return;
    platform::FileSetAttr(path, platform::FileGetAttr(path) & ~platform::faReadOnly);
    platform::FileDelete(path);
}

// The add-in corrects the active project only; on the command line a group stands for all its
// projects. Corrects the files of the other projects of `projects` that the active one does not
// list, the same way, each file once.
void CorrectOtherProjects(const std::vector<ota::TComPtr<ota::IOTAProject>>& projects,
                          const std::string& oldUnit, const std::string& newUnit,
                          const std::function<bool(const std::string&)>& passOver)
{
    ota::TComPtr<ota::IOTAProject> active = lokset::GetCurrentProject();
    if (!active)
        return;
    const std::string activeFile = FullPath(active->GetFileName());
    // A single project is the active one: listing what it holds would find nothing to do.
    if (std::all_of(projects.begin(), projects.end(), [&](const auto& project) {
            return FullPath(project->GetFileName()) == activeFile;
        }))
        return;
    std::unordered_set<std::string> checked{activeFile};
    for (int32_t i = 0; i < active->GetModuleCount(); ++i)
        if (std::string name = active->GetModule(i)->GetFileName(); !name.empty())
            checked.insert(FullPath(name));
    auto firstLook = [&](const std::string& name) { return checked.insert(FullPath(name)).second; };

    std::vector<std::pair<std::string, ota::TComPtr<ota::IOTASourceEditor>>> visited;
    for (const ota::TComPtr<ota::IOTAProject>& project : projects) {
        if (FullPath(project->GetFileName()) == activeFile)
            continue;
        if (firstLook(project->GetFileName()))
            if (ota::TComPtr<ota::IOTASourceEditor> editor =
                    lokset::GetSourceEditor(project.Get())) {
                visited.emplace_back(project->GetFileName(), editor);
                lokset::TRenameUnitHelper::ReplaceInEditor(editor.Get(), oldUnit, newUnit);
            }
        for (int32_t i = 0; i < project->GetModuleCount(); ++i) {
            ota::TComPtr<ota::IOTAModuleInfo> entry = project->GetModule(i);
            std::string fileName = entry->GetFileName();
            if (fileName.empty() || passOver(fileName) || !firstLook(fileName))
                continue;
            try {
                if (ota::TComPtr<ota::IOTAModule> module = entry->OpenModule())
                    if (ota::TComPtr<ota::IOTASourceEditor> editor =
                            lokset::GetSourceEditor(module.Get())) {
                        visited.emplace_back(fileName, editor);
                        lokset::TRenameUnitHelper::ReplaceInEditor(editor.Get(), oldUnit, newUnit);
                    }
            } catch (const std::exception& e) {
                lokset::AddToolMessage(fileName, e.what(), kRenameUnitCaption, 0, 0);
            }
        }
    }
    for (const auto& [fileName, editor] : visited) {
        try {
            lokset::TRenameUnitHelper::ReportLeftovers(editor.Get(), oldUnit);
        } catch (const std::exception& e) {
            lokset::AddToolMessage(fileName, e.what(), kRenameUnitCaption, 0, 0);
        }
    }
}

// How the run on the copy ended. Refused: something cannot be done, so nothing may be written
// (the reason is on stderr).
struct TOutcome {
    int Status = kExitOk;
    bool Refused = false;
};

TOutcome Refusal()
{
    return {kExitFailure, true};
}

// Renames `file` to `newPath` within `project`, all of them in the private copy `copy`: the plan of
// the rename. Messages name the files as the user knows them; stdout goes to `out` only.
TOutcome RenameUnit(const TRenameArgs& a, const std::string& file, const std::string& project,
                    const std::string& newPath, const std::vector<std::string>& compiled,
                    TDryRunTree& copy, std::FILE* out, std::FILE* err)
{
    auto mapText = [&](const std::string& text) { return copy.MapText(text); };
    auto shown = [&](const std::string& path) { return DisplayPath(copy.ToReal(path)); };
    TEditingHost host([&](const std::string& text, const std::string& caption, unsigned flags) {
        unsigned buttons = flags & 0xF;
        if (buttons == platform::MB_YESNO) // correct the references?
            return a.NoScan ? platform::IDNO : platform::IDYES;
        if (buttons == platform::MB_YESNOCANCEL) { // delete a read-only file?
            if (a.Force)
                return platform::IDYES;
            return CanAskOnTerminal() ? AskOnTerminal(mapText(text), true) : platform::IDNO;
        }
        std::fprintf(err, "%s: %s\n", caption.c_str(), mapText(text).c_str());
        return buttons == platform::MB_OK ? platform::IDOK : platform::IDCANCEL;
    });

    // The copy is this run's own: a folder of it looked at once stays as it was, so that opening
    // every unit of the project does not look at the folder again for each one's form. The files
    // the run creates are the renamed unit's, which nothing looks for beside another unit.
    workbench::TFolderReadingsHeld heldFolders;
    std::string error;
    if (!host.Core.OpenProject(project, true, &error)) {
        std::fprintf(err, "tessaly rename-unit: %s\n", mapText(error).c_str());
        return Refusal();
    }
    std::vector<ota::TComPtr<ota::IOTAProject>> projects;
    ota::TComPtr<ota::IOTAModule> opened = host.Core.FindModule(project);
    if (auto single = ota::Supports<ota::IOTAProject>(opened))
        projects.push_back(single);
    else
        projects = host.Core.ProjectsOf(opened.Get());
    if (projects.empty()) {
        std::fprintf(err, "tessaly rename-unit: %s holds no project\n", shown(project).c_str());
        return Refusal();
    }
    ota::TComPtr<ota::IOTAModule> module = host.Core.OpenFile(file, &error);
    if (!module) {
        std::fprintf(err, "tessaly rename-unit: %s\n", mapText(error).c_str());
        return Refusal();
    }
    if (workbench::TWorkbenchCore::KindOf(module.Get()) != workbench::TModuleKind::mkUnit) {
        std::fprintf(err, "tessaly rename-unit: %s is not a Pascal unit (.pas or .pp)\n",
                     shown(file).c_str());
        return Refusal();
    }
    // Without a heading there is no name to change, and the file is not any unit's source.
    if (workbench::TEditBuffer* source = workbench::EditBufferOf(module.Get());
        !source || !HasUnitHeading(source->Text())) {
        std::fprintf(err, "tessaly rename-unit: cannot rename %s: it has no unit heading\n",
                     shown(file).c_str());
        return Refusal();
    }

    const std::string oldPath = module->GetFileName();
    const std::string oldUnit = lokset::TRenameUnitHelper::UnitNameOf(oldPath),
                      newUnit = lokset::TRenameUnitHelper::UnitNameOf(newPath);
    // Unit names are not case-sensitive: a second unit of the name would make the program use
    // itself, or the other unit, wherever the name stands. The name is compared first: of
    // thousands of units only one of that name needs its path made full.
    const std::string fullOldPath = FullPath(oldPath), fullNewPath = FullPath(newPath);
    for (const ota::TComPtr<ota::IOTAProject>& p : projects)
        for (int32_t i = 0; i < p->GetModuleCount(); ++i) {
            std::string name = p->GetModule(i)->GetFileName();
            if (name.empty())
                continue;
            std::string other = lokset::TRenameUnitHelper::UnitNameOf(name);
            if (!platform::SameText(other, newUnit))
                continue;
            const std::string full = FullPath(name);
            if (full == fullOldPath || full == fullNewPath)
                continue;
            std::fprintf(err,
                         "tessaly rename-unit: cannot rename %s: the project has a unit %s (%s) "
                         "already\n",
                         shown(oldPath).c_str(), other.c_str(), shown(full).c_str());
            return Refusal();
        }

    // A program finds a unit that it names without a path on its project's unit search path:
    // moved off it, the unit would not be found and the program would no longer build.
    const std::vector<TOffPathProject> offPath =
        ProjectsOffPath(projects, oldPath, newPath, oldUnit);

    std::vector<std::string> oldFiles;
    lokset::GetModuleFileNames(module.Get(), oldFiles);
    std::vector<std::string> candidates = oldFiles; // what the rename deletes
    candidates.push_back(ChangeExt(oldPath, ".dcu"));
    candidates.insert(candidates.end(), compiled.begin(), compiled.end());
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [](const std::string& f) { return !platform::FileExists(f); }),
                     candidates.end());

    // The save-as answer; a name taken by another file in the copy is refused.
    std::string refusal;
    std::vector<std::string> newFiles;
    host.Core.SetSaveAsPrompt([&](const std::string&) -> std::optional<std::string> {
        std::string newDir = fs::path(newPath).parent_path().string(),
                    newBase = fs::path(newPath).stem().string();
        for (size_t i = 0; i < oldFiles.size(); ++i) {
            std::string target =
                i == 0 ? newPath
                       : (fs::path(newDir) / (newBase + fs::path(oldFiles[i]).extension().string()))
                             .string();
            std::error_code ec;
            if (fs::exists(fs::symlink_status(target, ec))) {
                refusal = shown(target) + " already exists";
                return std::nullopt;
            }
            newFiles.push_back(target);
        }
        return newPath;
    });

    // The units the copy set aside cannot name the old unit: the correction does not open them.
    auto passOver = [&](const std::string& fileName) { return copy.SetAside(fileName); };

    TOutcome outcome;
    auto refuse = [&] { outcome = Refusal(); };
    try {
        // The plan writes the copy's changes to the user's files itself, all before it deletes
        // any; a save here could write a file outside the copy.
        lokset::TRenameUnitHelper helper(module.Get(), lokset::TRenameWrites::rwLeftToTheHost);
        helper.SetPassOver(passOver);
        helper.Execute();
        if (!a.NoScan && module->GetFileName() != oldPath)
            CorrectOtherProjects(projects, oldUnit, newUnit, passOver);
    } catch (const platform::EAbort&) {
        std::fprintf(err, "tessaly rename-unit: cancelled\n");
        refuse();
    } catch (const std::exception& e) {
        std::fprintf(err, "tessaly rename-unit: %s\n", mapText(e.what()).c_str());
        refuse();
    }
    if (module->GetFileName() == oldPath) {
        std::fprintf(err, "tessaly rename-unit: cannot rename %s: %s\n", shown(oldPath).c_str(),
                     !refusal.empty() ? refusal.c_str() : mapText(host.Core.LastError()).c_str());
        return Refusal();
    }
    std::vector<std::string> corrected;
    for (const workbench::TToolMessage& m : host.Core.Messages())
        if (m.Line > 0)
            corrected.push_back(FullPath(m.FileName));
    const std::vector<ota::IOTAProject*> losing = ProjectsLosingUnit(offPath, corrected);
    const std::string newFolder = fs::path(newPath).parent_path().string();
    bool keepsPath = true;
    for (ota::IOTAProject* p : losing) {
        const std::string ext = platform::ExtractFileExt(p->GetFileName());
        const bool lazarus = platform::SameText(ext, ".lpi") || platform::SameText(ext, ".lpk");
        if (a.AddSearchPath && lazarus)
            continue;
        std::fprintf(
            err,
            "tessaly rename-unit: cannot rename %s: %s is not on the unit search path of %s%s\n",
            shown(oldPath).c_str(), shown(newFolder).c_str(), shown(p->GetFileName()).c_str(),
            !lazarus ? ", and only that of a Lazarus project (.lpi) or package (.lpk) is changed"
                     : " (--add-search-path adds it)");
        keepsPath = false;
    }
    if (!keepsPath)
        return Refusal();

    for (const std::string& f : compiled)
        DeleteCompiledUnit(f, a.Force);

    // A path that leads out of the copy (more ".." than folders) reaches a file of the user's
    // that the plan does not hold: such a change is dropped, never saved, and refuses the run.
    std::vector<ota::TComPtr<ota::IOTAModule>> outside;
    for (int32_t i = 0; i < host.Core.ModuleCount(); ++i) {
        ota::TComPtr<ota::IOTAModule> m = host.Core.Module(i);
        for (int32_t k = 0; k < m->GetModuleFileCount(); ++k)
            if (workbench::TEditBuffer* b = workbench::EditBufferOf(m.Get(), k);
                b && b->Modified() && !copy.Contains(b->FileName())) {
                std::fprintf(err, "%s: %s\n", b->FileName().c_str(),
                             a.DryRun ? "outside the files of the dry run; its change is not shown"
                                      : "outside the files of the rename; it is not changed");
                outside.push_back(m);
                refuse();
                break;
            }
    }
    for (const auto& m : outside)
        host.Core.CloseModule(m.Get());
    std::vector<std::string> toSave;
    for (int32_t i = 0; i < host.Core.ModuleCount(); ++i) {
        ota::TComPtr<ota::IOTAModule> m = host.Core.Module(i);
        for (int32_t k = 0; k < m->GetModuleFileCount(); ++k)
            if (workbench::TEditBuffer* b = workbench::EditBufferOf(m.Get(), k); b && b->Modified())
                toSave.push_back(b->FileName());
    }
    copy.ReadAgain(toSave);
    bool saved = host.Core.SaveAll(&error);
    if (!a.DryRun)
        for (size_t i = 0; i < oldFiles.size() && i < newFiles.size(); ++i)
            ReportRenamed(a.Json, out, shown(oldFiles[i]), shown(newFiles[i]));
    // Saved with the rest: the project file has its other changes on disk in the copy already.
    for (ota::IOTAProject* p : saved ? losing : std::vector<ota::IOTAProject*>{}) {
        const std::string projectFile = p->GetFileName();
        std::string bytes, why;
        if (!platform::ReadRegularFile(projectFile, bytes, why) ||
            !workbench::AddLazarusUnitFolder(projectFile, bytes, newFolder, &why) ||
            !workbench::WriteFilesAtomically({{projectFile, bytes, projectFile}}, &why)) {
            std::fprintf(
                err, "tessaly rename-unit: cannot add %s to the unit search path of %s: %s\n",
                shown(newFolder).c_str(), shown(projectFile).c_str(), mapText(why).c_str());
            refuse();
        } else if (!a.DryRun) {
            ReportSearchPathAdded(a.Json, out, shown(projectFile), shown(newFolder));
        }
    }
    const std::string leftover = lokset::TRenameUnitHelper::LeftoverText(oldUnit);
    for (const workbench::TToolMessage& m : host.Core.Messages()) {
        if (m.Line > 0 && m.Text == leftover) {
            ReportLeftover(a.Json, out, err, shown(m.FileName), m.Line, m.Column, m.Text);
            outcome.Status = kExitFailure;
        } else if (m.Line > 0) {
            ReportReplaced(a.Json, out, shown(m.FileName), m.Line, m.Column, m.Text);
        } else { // a file that could not be read keeps its reference
            std::fprintf(err, "%s: %s\n", shown(m.FileName).c_str(), mapText(m.Text).c_str());
            refuse();
        }
    }
    for (const std::string& f : candidates) {
        std::error_code ec;
        bool isNew = std::any_of(newFiles.begin(), newFiles.end(),
                                 [&](const std::string& n) { return fs::equivalent(f, n, ec); });
        if (isNew)
            continue;
        if (!platform::FileExists(f)) {
            if (!a.DryRun)
                ReportDeleted(a.Json, out, shown(f));
        } else if ((platform::FileGetAttr(f) & platform::faReadOnly) != 0) {
            std::fprintf(err, "%s is read-only and was kept (--force deletes it)\n",
                         shown(f).c_str());
            outcome.Status = kExitFailure;
        } else {
            std::fprintf(err, "%s could not be deleted\n", shown(f).c_str());
            refuse();
        }
    }
    if (!saved) {
        std::fprintf(err, "tessaly rename-unit: %s\n", mapText(error).c_str());
        for (int32_t i = 0; i < host.Core.ModuleCount(); ++i) {
            ota::TComPtr<ota::IOTAModule> m = host.Core.Module(i);
            for (int32_t k = 0; k < m->GetModuleFileCount(); ++k)
                if (workbench::TEditBuffer* b = workbench::EditBufferOf(m.Get(), k);
                    b && b->Modified())
                    std::fprintf(err, "%s was not saved\n", shown(b->FileName()).c_str());
        }
        refuse();
    }
    if (outcome.Refused)
        std::fprintf(err, "tessaly rename-unit: %s was not renamed; no file was changed\n",
                     shown(oldPath).c_str());
    return outcome;
}

// Tests stop the run before step N of the writes and deletions (TESSALY_RENAME_KILL_AT=N), as a
// kill at that moment would.
void StepBoundary(int step)
{
    static const char* killAt = std::getenv("TESSALY_RENAME_KILL_AT");
    if (killAt && std::atoi(killAt) == step) {
#ifdef SIGKILL
        std::raise(SIGKILL);
#endif
        std::abort();
    }
}

// Carries out the plan on the user's files, each of which can be written or deleted (`targets`:
// the file each change writes, links followed): writes the new files and the corrected ones, each
// put in place in one step once all their bytes are on disk, and only then deletes the old files,
// the old unit itself last. Wherever it stops, every unit that a file names is on disk.
int ApplyChanges(const std::vector<TDryRunTree::TChange>& changes,
                 const std::vector<std::string>& targets, const TDryRunTree& copy,
                 const std::string& oldUnitPath, std::FILE* err)
{
    std::vector<const TDryRunTree::TChange*> writes, deletions;
    for (const TDryRunTree::TChange& c : changes)
        (c.Kind == TDryRunTree::TChange::Deleted ? deletions : writes).push_back(&c);
    std::stable_partition(writes.begin(), writes.end(), [](const TDryRunTree::TChange* c) {
        return c->Kind == TDryRunTree::TChange::Created;
    });
    std::stable_partition(deletions.begin(), deletions.end(), [&](const TDryRunTree::TChange* c) {
        return c->RealPath != oldUnitPath;
    });

    // One write of them all: every file's new bytes are on disk before the first is put in
    // place, and each is put in place as a step of its own.
    std::vector<workbench::TFileWrite> files;
    for (const TDryRunTree::TChange* c : writes) {
        // A new file gets the permissions the rename gave it in the copy; others keep their own.
        const std::string& target = targets[size_t(c - changes.data())];
        files.push_back(
            {target, c->After,
             c->Kind == TDryRunTree::TChange::Created ? copy.ToCopy(c->RealPath) : target});
    }
    int step = 0;
    std::string error;
    if (!files.empty() &&
        !workbench::WriteFilesAtomically(files, &error, [&](size_t) { StepBoundary(step++); })) {
        std::fprintf(err,
                     "tessaly rename-unit: %s\n"
                     "tessaly rename-unit: the old files were kept; run the command again to "
                     "finish the rename\n",
                     error.c_str());
        return kExitFailure;
    }
    int status = kExitOk;
    for (const TDryRunTree::TChange* c : deletions) {
        StepBoundary(step++);
        // A read-only file is in the plan only when its deletion was agreed to.
        if (!platform::FileDelete(c->RealPath) &&
            !(platform::FileSetAttr(c->RealPath,
                                    platform::FileGetAttr(c->RealPath) & ~platform::faReadOnly) &&
              platform::FileDelete(c->RealPath))) {
            std::fprintf(err, "%s could not be deleted\n", DisplayPath(c->RealPath).c_str());
            status = kExitFailure;
        }
    }
    // A deletion touches its folder as a write does: what killed writers left there goes too.
    // (The write did that in the folders it wrote in.)
    std::set<std::string> folders, written;
    for (const workbench::TFileWrite& f : files)
        written.insert(fs::path(f.Path).parent_path().string());
    for (const TDryRunTree::TChange* c : deletions)
        if (std::string folder = fs::path(c->RealPath).parent_path().string();
            !written.count(folder))
            folders.insert(std::move(folder));
    for (const std::string& folder : folders)
        workbench::RemoveWriteLeftovers(folder);
    return status;
}

// A path without the extension of its file name.
std::string_view WithoutExt(const std::string& path)
{
    return std::string_view(path).substr(0, path.size() - platform::ExtractFileExt(path).size());
}

// The forms (.dfm, .lfm) among `files`, by their paths without the extension.
std::multimap<std::string, std::string, std::less<>>
FormsByStem(const std::vector<std::string>& files)
{
    std::multimap<std::string, std::string, std::less<>> forms;
    for (const std::string& f : files)
        if (const std::string ext = platform::ExtractFileExt(f);
            platform::SameText(ext, ".dfm") || platform::SameText(ext, ".lfm"))
            forms.emplace(std::string(WithoutExt(f)), f);
    return forms;
}

// The files a rename to newPath may create: the unit, its form file, its compiled unit.
std::vector<std::string> NewFilesOf(const std::string& newPath)
{
    return {newPath, ChangeExt(newPath, ".dfm"), ChangeExt(newPath, ".lfm"),
            ChangeExt(newPath, ".dcu")};
}

// `judge`, when given, sees the changes before any is written and may refuse them.
// `listing`, when valid, is the project's files as the lock read them.
int RenameUnitFiles(const TRenameArgs& a, const TProjectListing& listing, std::FILE* out,
                    std::FILE* err, const TBuildJudge* judge = nullptr)
{
    const std::string file = FullPath(a.File), project = FullPath(a.Project),
                      newPath = NewPathOf(a);
    if (platform::SameText(file, newPath)) {
        std::fprintf(
            err, "tessaly rename-unit: %s\n",
            file == newPath
                ? (DisplayPath(file) + " already has that name").c_str()
                : ("the new name differs from " + DisplayPath(file) + " only in case").c_str());
        return kExitFailure;
    }
    std::error_code ec;
    if (!fs::is_directory(fs::path(newPath).parent_path(), ec)) {
        std::fprintf(err, "tessaly rename-unit: the folder of %s does not exist\n",
                     DisplayPath(newPath).c_str());
        return kExitFailure;
    }

    // The plan: the rename run for real on a private copy of the files involved, compared with
    // them afterwards. The new files are left out of the copy: one already on disk is either the
    // rename's own result from a run that stopped, or another file, which is refused below.
    TDryRunTree tree;
    std::string error;
    std::vector<std::string> files = UnitFiles(file), unitFiles;
    if (listing.Valid) {
        files.insert(files.end(), listing.Files.begin(), listing.Files.end());
        unitFiles = listing.UnitFiles;
    } else if (!ProjectFiles(project, files, &error, &unitFiles)) {
        std::fprintf(err, "tessaly rename-unit: %s\n", error.c_str());
        return kExitFailure;
    }
    const std::vector<std::string> newFiles = NewFilesOf(newPath);
    const std::vector<std::string> compiled = CompiledUnitFiles(file, files);
    files.insert(files.end(), compiled.begin(), compiled.end());
    auto isNew = [&](const std::string& f) {
        return std::find(newFiles.begin(), newFiles.end(), f) != newFiles.end();
    };
    // Most units of a large project never name the old unit: their bytes, read with the copy,
    // say so, and the correction does not open them, nor their forms, which are not copied then.
    // (A file holding a NUL byte is opened, so that its refusal as a binary file still stops the
    // run.)
    const std::string oldUnit = lokset::TRenameUnitHelper::UnitNameOf(file);
    tree.SetPassOver([&](const std::string& bytes) {
        return bytes.find('\0') == std::string::npos && !pascal::MayNameUnit(bytes, oldUnit);
    });
    std::map<std::string, std::string> owners; // form -> its unit
    if (const std::multimap<std::string, std::string, std::less<>> forms = FormsByStem(files);
        !forms.empty())
        for (const std::string& f : unitFiles)
            if (EndsWithUnitExt(f))
                for (auto [it, end] = forms.equal_range(WithoutExt(f)); it != end; ++it)
                    owners[it->second] = f;
    for (const std::string& f : files) {
        if (isNew(f))
            continue;
        if (const auto owner = owners.find(f); owner != owners.end())
            tree.AddFileOf(f, owner->second);
        else
            tree.AddFile(f);
    }
    // The other units are only read and may be corrected, never deleted: they stay where they
    // are, so that the plan costs little more than reading them. (Forms are copied: a unit's form
    // is found by a reading of its folder.) The renamed unit's files are copied above, and a file
    // that is copied is not read through.
    for (const std::string& f : unitFiles)
        if (!isNew(f))
            tree.AddReadThrough(f);
    tree.SetReadAhead(!a.NoScan); // without the scan, no unit but the renamed one is read
    tree.AddFolder(fs::path(file).parent_path().string());
    tree.AddFolder(fs::path(newPath).parent_path().string());
    if (!tree.Build(&error)) {
        std::fprintf(err, "tessaly rename-unit: %s\n", error.c_str());
        return kExitFailure;
    }
    THeldOutput held;
    std::vector<std::string> compiledInCopy;
    for (const std::string& f : compiled)
        compiledInCopy.push_back(tree.ToCopy(f));
    TOutcome outcome = RenameUnit(a, tree.ToCopy(file), tree.ToCopy(project), tree.ToCopy(newPath),
                                  compiledInCopy, tree, held.File(out), err);
    std::fflush(err);
    if (outcome.Refused)
        return outcome.Status;

    std::vector<TDryRunTree::TChange> changes = tree.Changes();
    std::stable_partition(changes.begin(), changes.end(),
                          [&](const TDryRunTree::TChange& c) { return c.RealPath == newPath; });
    for (auto it = changes.begin(); it != changes.end();) {
        if (it->Kind != TDryRunTree::TChange::Created ||
            !fs::exists(fs::symlink_status(it->RealPath, ec))) {
            ++it;
            continue;
        }
        std::string bytes, reason;
        if (!platform::ReadRegularFile(it->RealPath, bytes, reason) || bytes != it->After) {
            std::fprintf(err, "tessaly rename-unit: cannot rename %s: %s already exists\n",
                         DisplayPath(file).c_str(), DisplayPath(it->RealPath).c_str());
            return kExitFailure;
        }
        it = changes.erase(it); // on disk already
    }
    std::sort(changes.begin(), changes.end(),
              [](const TDryRunTree::TChange& x, const TDryRunTree::TChange& y) {
                  return x.RealPath < y.RealPath;
              });

    // Whatever cannot be written is found before the first write, in the dry run as well.
    std::vector<std::string> targets;
    if (std::string why = WhyChangesCannotBeMade(changes, targets); !why.empty()) {
        std::fprintf(err, "tessaly rename-unit: %s; no file was changed\n", why.c_str());
        return kExitFailure;
    }
    if (a.DryRun) {
        held.Release(out);
        std::fflush(out);
        ReportDryRun(a.Json, out, changes);
        return outcome.Status;
    }
    if (judge && !(*judge)(changes))
        return kExitFailure;
    if (int status = ApplyChanges(changes, targets, tree, file, err); status != kExitOk)
        return status;
    held.Release(out);
    return outcome.Status;
}

// The rename checked by a build of the project's programs as the rename would leave them,
// before it writes anything.
int RenameUnitVerified(const TRenameArgs& a, const TProjectListing& listing, std::FILE* out,
                       std::FILE* err)
{
    std::vector<TFpcTarget> programs;
    std::string error;
    if (!ProgramsOf(FullPath(a.Project), programs, &error)) {
        std::fprintf(err, "tessaly rename-unit: %s\n", error.c_str());
        return kExitFailure;
    }
    // The search path is read before the rename: a folder the rename may add to it is given to
    // the builds as well, as the project file will name it after the rename.
    if (a.AddSearchPath)
        for (TFpcTarget& program : programs)
            program.UnitPaths.push_back(fs::path(NewPathOf(a)).parent_path().string());
    return RunVerified(
        "rename-unit", a.Verify, a.Json, programs,
        [&](std::FILE* held, const TBuildJudge& judge) {
            return RenameUnitFiles(a, listing, held, err, &judge);
        },
        out, err);
}

int RunRenameUnit(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    TRenameArgs a;
    if (std::optional<int> status = ParseArgs(args, a, out, err))
        return *status;
    TJsonReport report(a.Json);
    std::FILE* results = report.Out(out);
    platform::TEditLock lock; // from the plan to the last write (and the check's build)
    TProjectListing listing;
    if (!a.DryRun && !LockForEdit("rename-unit", a.Project, a.File, lock, err, listing))
        return report.Finish("rename-unit", kExitFailure, out);
    return report.Finish("rename-unit",
                         a.Verify.Enabled ? RenameUnitVerified(a, listing, results, err)
                                          : RenameUnitFiles(a, listing, results, err),
                         out);
}

const TRegisterCommand kRegister({"rename-unit", "rename a unit and correct the references to it",
                                  kUsage, &RunRenameUnit});

} // namespace

} // namespace tessaly

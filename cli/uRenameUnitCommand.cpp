// `tessaly rename-unit --project P FILE NEWNAME`: the add-in's Rename Unit, run on the headless
// host.
#include "cli/uCommand.h"
#include "cli/uDryRun.h"
#include "cli/uEditingHost.h"
#include "cli/uTerminal.h"

#include "editing/uRenameUnitHelper.h"
#include "ide/uIDEHelpers.h"
#include "platform/uFileSystem.h"
#include "platform/uSysUtils.h"
#include "workbench/core/uEditBuffer.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace tessaly {

namespace {

constexpr const char* kUsage =
    "Usage: tessaly rename-unit --project P [--no-scan] [--force] [--dry-run] FILE NEWNAME\n"
    "\n"
    "Renames the Pascal unit FILE of the project P, as the IDE's Rename Unit command does:\n"
    "saves it (and its form file) under the new name, with the unit heading and the\n"
    "project's entry for it changed, deletes the old files and the compiled unit (.dcu)\n"
    "beside them, and then corrects the first reference to the old name in the uses\n"
    "clauses of every file of the project. Prints one line per correction\n"
    "(FILE:LINE:COLUMN: Replaced OLD with NEW) and each deleted file. Every changed file\n"
    "is saved in place with its own line ends. The old files are deleted only once the\n"
    "new ones are on disk. The files are then read again: each reference to the old name\n"
    "still there (a second one, one in the other branch of a conditional, a unit named\n"
    "like a keyword) is reported on stderr as FILE:LINE:COLUMN: still uses OLD, and the\n"
    "exit status is 1.\n"
    "\n"
    "NEWNAME is a unit name (the new file goes in the folder of FILE, as NEWNAME.pas) or\n"
    "a path ending in .pas. A file of that name must not exist yet.\n"
    "\n"
    "Options:\n"
    "  --project P   the project whose files are corrected (required)\n"
    "  --no-scan     correct nothing: only save under the new name and delete the old files\n"
    "  --force       delete old files that are read-only, too. Without it the question is\n"
    "                asked when stdin and stderr are a terminal (y/n/c), and a read-only\n"
    "                file is kept otherwise.\n"
    "  --dry-run     change and delete nothing; print the changes as unified diffs (new\n"
    "                files from /dev/null) and the files that would be deleted\n"
    "  -h, --help    show this help\n"
    "\n"
    "Exit status: 0 when everything was done, 1 when something was refused or failed (the\n"
    "reason on stderr), 2 for a wrong command line.\n"
    "\n"
    "Examples:\n"
    "  tessaly rename-unit --project Project1.dpr Unit1.pas Main\n"
    "  tessaly rename-unit --project app/App.dpr --dry-run app/Unit1.pas app/core/Orders.pas\n";

struct TRenameArgs {
    std::string Project;
    bool NoScan = false, Force = false, DryRun = false;
    std::string File, NewName;
};

int UsageError(std::FILE* err, const std::string& message)
{
    std::fprintf(err, "tessaly rename-unit: %s\nTry 'tessaly rename-unit --help'.\n",
                 message.c_str());
    return kExitUsage;
}

bool EndsWithPas(const std::string& name)
{
    return name.size() > 4 && platform::SameText(platform::ExtractFileExt(name), ".pas");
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
        } else if (arg == "--dry-run") {
            a.DryRun = true;
        } else {
            return UsageError(err, "unknown option '" + arg + "'");
        }
    }
    if (a.Project.empty())
        return UsageError(err, "--project P is required");
    if (positional.size() != 2)
        return UsageError(err, positional.size() < 2 ? "FILE and NEWNAME are required"
                                                     : "too many arguments");
    a.File = positional[0];
    a.NewName = positional[1];
    std::string newUnit = EndsWithPas(a.NewName) ? fs::path(a.NewName).stem().string() : a.NewName;
    if (!IsUnitName(newUnit))
        return UsageError(err, "'" + newUnit + "' is not a unit name");
    return std::nullopt;
}

// The full path of the renamed unit.
std::string NewPathOf(const TRenameArgs& a)
{
    if (EndsWithPas(a.NewName))
        return FullPath(a.NewName);
    return (fs::path(FullPath(a.File)).parent_path() / (a.NewName + ".pas")).string();
}

std::string ChangeExt(const std::string& path, const std::string& ext)
{
    return fs::path(path).replace_extension(ext).string();
}

// Writes the project as soon as the save-as has changed its entry for the unit: before the old
// files are deleted, so that a run stopped after that point leaves a project naming the new file. A
// failure here is reported by the final save.
class TProjectSaver : public workbench::TWorkbenchCore::TObserver {
public:
    explicit TProjectSaver(workbench::TWorkbenchCore& core) : FCore(core)
    {
        FCore.AddObserver(this);
    }
    ~TProjectSaver() override { FCore.RemoveObserver(this); }
    TProjectSaver(const TProjectSaver&) = delete;
    TProjectSaver& operator=(const TProjectSaver&) = delete;

    void ModuleRenamed(ota::IOTAModule* module) override
    {
        if (workbench::TWorkbenchCore::KindOf(module) == workbench::TModuleKind::mkProject)
            FCore.SaveAll();
    }

private:
    workbench::TWorkbenchCore& FCore;
};

// Renames `file` to `newPath` within `project`: the user's files, or in a dry run their copies in
// `copy`. Messages name the files as the user knows them.
int RenameUnit(const TRenameArgs& a, const std::string& file, const std::string& project,
               const std::string& newPath, const TDryRunTree* copy, std::FILE* out, std::FILE* err)
{
    auto mapText = [&](const std::string& text) { return copy ? copy->MapText(text) : text; };
    auto shown = [&](const std::string& path) {
        return DisplayPath(copy ? copy->ToReal(path) : path);
    };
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

    std::string error;
    if (!host.Core.OpenProject(project, true, &error)) {
        std::fprintf(err, "tessaly rename-unit: %s\n", mapText(error).c_str());
        return kExitFailure;
    }
    ota::TComPtr<ota::IOTAModule> module = host.Core.OpenFile(file, &error);
    if (!module) {
        std::fprintf(err, "tessaly rename-unit: %s\n", mapText(error).c_str());
        return kExitFailure;
    }
    if (workbench::TWorkbenchCore::KindOf(module.Get()) != workbench::TModuleKind::mkUnit) {
        std::fprintf(err, "tessaly rename-unit: %s is not a Pascal unit (.pas)\n",
                     shown(file).c_str());
        return kExitFailure;
    }

    const std::string oldPath = module->GetFileName();
    std::vector<std::string> oldFiles;
    lokset::GetModuleFileNames(module.Get(), oldFiles);
    std::vector<std::string> candidates = oldFiles; // what the rename deletes
    candidates.push_back(ChangeExt(oldPath, ".dcu"));
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [](const std::string& f) { return !platform::FileExists(f); }),
                     candidates.end());

    // The save-as answer; a name taken by another file is refused, so nothing is overwritten.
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

    int status = kExitOk;
    TProjectSaver projectSaver(host.Core);
    try {
        lokset::TRenameUnitHelper helper(module.Get());
        helper.Execute();
    } catch (const platform::EAbort&) {
        std::fprintf(err, "tessaly rename-unit: cancelled\n");
        status = kExitFailure;
    } catch (const std::exception& e) {
        std::fprintf(err, "tessaly rename-unit: %s\n", mapText(e.what()).c_str());
        status = kExitFailure;
    }
    if (module->GetFileName() == oldPath) {
        std::fprintf(err, "tessaly rename-unit: cannot rename %s: %s\n", shown(oldPath).c_str(),
                     !refusal.empty() ? refusal.c_str() : mapText(host.Core.LastError()).c_str());
        return kExitFailure;
    }

    // What the rename changed in other files goes to disk, whatever stopped it: each change on its
    // own is complete, and the project already names the new file.
    if (copy) {
        // A path that leads out of the copy (more ".." than folders) reaches a file of the user's:
        // such a change is dropped, never saved.
        std::vector<ota::TComPtr<ota::IOTAModule>> outside;
        for (int32_t i = 0; i < host.Core.ModuleCount(); ++i) {
            ota::TComPtr<ota::IOTAModule> m = host.Core.Module(i);
            for (int32_t k = 0; k < m->GetModuleFileCount(); ++k)
                if (workbench::TEditBuffer* b = workbench::EditBufferOf(m.Get(), k);
                    b && b->Modified() && !copy->Contains(b->FileName())) {
                    std::fprintf(err,
                                 "%s: outside the files of the dry run; its change is not shown\n",
                                 b->FileName().c_str());
                    outside.push_back(m);
                    status = kExitFailure;
                    break;
                }
        }
        for (const auto& m : outside)
            host.Core.CloseModule(m.Get());
    }
    bool saved = host.Core.SaveAll(&error);
    if (!a.DryRun)
        for (size_t i = 0; i < oldFiles.size() && i < newFiles.size(); ++i)
            std::fprintf(out, "%s renamed to %s\n", shown(oldFiles[i]).c_str(),
                         shown(newFiles[i]).c_str());
    const std::string leftover =
        lokset::TRenameUnitHelper::LeftoverText(lokset::TRenameUnitHelper::UnitNameOf(oldPath));
    for (const workbench::TToolMessage& m : host.Core.Messages()) {
        if (m.Line > 0 && m.Text == leftover) {
            std::fprintf(err, "%s:%d:%d: %s\n", shown(m.FileName).c_str(), int(m.Line),
                         int(m.Column), m.Text.c_str());
            status = kExitFailure;
        } else if (m.Line > 0) {
            std::fprintf(out, "%s:%d:%d: %s\n", shown(m.FileName).c_str(), int(m.Line),
                         int(m.Column), m.Text.c_str());
        } else {
            std::fprintf(err, "%s: %s\n", shown(m.FileName).c_str(), mapText(m.Text).c_str());
            status = kExitFailure;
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
                std::fprintf(out, "deleted %s\n", shown(f).c_str());
        } else {
            bool readOnly = (platform::FileGetAttr(f) & platform::faReadOnly) != 0;
            std::fprintf(err, "%s %s\n", shown(f).c_str(),
                         readOnly ? "is read-only and was kept (--force deletes it)"
                                  : "could not be deleted");
            status = kExitFailure;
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
        status = kExitFailure;
    }
    return status;
}

int RunRenameUnit(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    TRenameArgs a;
    if (std::optional<int> status = ParseArgs(args, a, out, err))
        return *status;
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
    if (!a.DryRun)
        return RenameUnit(a, file, project, newPath, nullptr, out, err);

    // The same run on a private copy of the files involved; the copy is compared afterwards.
    TDryRunTree tree;
    std::string error;
    std::vector<std::string> files = UnitFiles(file);
    if (!ProjectFiles(project, files, &error)) {
        std::fprintf(err, "tessaly rename-unit: %s\n", error.c_str());
        return kExitFailure;
    }
    for (const std::string& f : files)
        tree.AddFile(f);
    tree.AddFolder(fs::path(file).parent_path().string());
    tree.AddFolder(fs::path(newPath).parent_path().string());
    // A file that the rename would overwrite is copied too, so that it is refused in the copy.
    for (const char* ext : {".pas", ".dfm"})
        tree.AddFile(ChangeExt(newPath, ext));
    if (!tree.Build(&error)) {
        std::fprintf(err, "tessaly rename-unit: %s\n", error.c_str());
        return kExitFailure;
    }
    int status = RenameUnit(a, tree.ToCopy(file), tree.ToCopy(project), tree.ToCopy(newPath), &tree,
                            out, err);
    std::fflush(err);
    PrintDryRunChanges(tree, out);
    return status;
}

const TRegisterCommand kRegister({"rename-unit", "rename a unit and correct the references to it",
                                  kUsage, &RunRenameUnit});

} // namespace

} // namespace tessaly

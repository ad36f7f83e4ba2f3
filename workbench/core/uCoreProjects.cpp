/*
 * Opens projects and project groups and swaps the open group for another. An open first looks for
 * the file among the open modules; otherwise it reads the file, asks about unsaved work in the
 * groups to be closed, closes them and registers the new modules. Reading a project builds a
 * module that the core does not list yet, so a failed read leaves the open groups as they are. The
 * module list and the groups' project lists are touched under the shared lock, which is released
 * before questions, loads and closes. A group is registered ahead of its projects.
 */
#include "uCoreImpl.h"

#include "uFileIO.h"
#include "uLazarusFolders.h"
#include "uLazarusProjects.h"
#include "uProjectFiles.h"
#include "uProjectSource.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace workbench {

namespace {

// A search path with its relative pieces made absolute against the project's folder; pieces that
// start with a macro ($(BDS), ...) stay as written.
std::string ResolveSearchPath(const std::string& path, const std::string& baseDir)
{
    return ResolveSearchPathPieces(path, baseDir,
                                   [](const std::string& piece) { return piece[0] == '$'; });
}

// The program of an .lpi is its main unit; the source of an .lpk is the unit named after the
// package beside it, which Lazarus writes for it. "" for a project without one.
std::string LazarusSourceOf(const std::string& path, const TLazarusProjectInfo& info)
{
    const std::string dir = DirOf(path);
    // The .lpk ending is added only for FileBeside to replace, which keeps a dotted package name
    // whole: "a.b" looks for "a.b.pas" and not "a.pas". The result is "" when no such unit exists.
    if (info.Package)
        return info.PackageName.empty()
                   ? std::string()
                   : FileBeside((fs::path(dir) / (info.PackageName + ".lpk")).string(), ".pas");
    const TLazarusEntry* main = info.MainEntry();
    return main ? ResolveWrittenPath(main->FileName.Value, dir) : std::string();
}

} // namespace

std::string ProjectFileToOpen(const std::string& path)
{
    const char* projectExt = HasExt(path, ".dpr") ? ".dproj" : HasExt(path, ".lpr") ? ".lpi" : "";
    if (!*projectExt)
        return path;
    std::string project = FileBeside(path, projectExt);
    return project.empty() ? path : project;
}

// --- Loading --------------------------------------------------------------------------------

void TCoreImpl::RefreshProjectEntries(TModule& p)
{
    std::string dir = DirOf(p.FileName);
    // Everything is parsed into locals first and stored in one go under the lock, so other threads
    // see either the old list or the new one. A project file that cannot be parsed leaves this
    // list empty, and the module's entries with it.
    std::vector<std::string> entries;
    // The project file's search path too: it may have been read again from disk.
    std::optional<std::string> unitDir, includeDir;
    if (p.ProjectXml && HasExt(p.FileName, ".dproj")) {
        TProjectFileInfo info;
        if (ReadProjectFile(p.FileName, p.ProjectXml->Text(), info, nullptr)) {
            for (const std::string& r : info.References)
                entries.push_back(ResolveWrittenPath(r, dir));
            unitDir = ResolveSearchPath(info.UnitDir, dir);
            includeDir = ResolveSearchPath(info.IncludePath, dir);
        }
    } else if (p.ProjectXml && IsLazarusProjectFile(p.FileName)) {
        TLazarusProjectInfo info;
        if (ReadLazarusProject(p.FileName, p.ProjectXml->Text(), info, nullptr)) {
            for (const std::string& m : info.Modules())
                entries.push_back(ResolveWrittenPath(m, dir));
            unitDir = ResolveLazarusSearchPath(info.OtherUnitFiles, dir);
            includeDir = ResolveLazarusSearchPath(info.IncludeFiles, dir);
        }
    } else if (!p.Editors.empty()) {
        // Projects without a .dproj or Lazarus file behind them take their entries from the uses
        // clauses in the source's buffer, unsaved edits included. Units named without a file are
        // left out.
        for (const TUsesEntry& e : ScanPascalSource(p.Editors.front()->Buffer.Text()).Entries)
            if (e.HasFile)
                entries.push_back(ResolveWrittenPath(e.File, dir));
    }
    std::lock_guard lock(FShared->Lock);
    p.Entries = std::move(entries);
    // Unset means nothing was read, and the paths stored earlier stay. This is how a .bdsproj
    // keeps the ones LoadProject gave it.
    if (unitDir)
        p.UnitDir = std::move(*unitDir);
    if (includeDir)
        p.IncludeDir = std::move(*includeDir);
}

// Builds the project module without registering it; the caller does that once the groups are in
// order. Every failure returns an empty pointer before the core's module list is touched.
ota::TComPtr<ota::IOTAModule> TCoreImpl::LoadProject(const std::string& path, std::string* error)
{
    std::string dir = DirOf(path);
    std::string bytes;
    TDiskStamp stamp;
    if (!ReadFileStamped(path, bytes, stamp, error))
        return {};
    TModule* impl = nullptr;
    auto module = MakeModule(TModuleKind::mkProject, FShared, impl);
    impl->FileName = path;
    // A bare program file is its own source, with the same bytes and stamp. For project files the
    // code below replaces these with those of the main source.
    std::string sourcePath = path, sourceBytes = bytes;
    TDiskStamp sourceStamp = stamp;
    const bool msbuild = HasExt(path, ".dproj") || HasExt(path, ".bdsproj");
    if (msbuild || IsLazarusProjectFile(path)) {
        // The project file is kept as a buffer of its own; its program (or package unit) is the
        // source. A project without one ("" as its source) opens without.
        std::string unitDir, includeDir;
        if (msbuild) {
            TProjectFileInfo info;
            if (!ReadProjectFile(path, bytes, info, error))
                return {};
            // Without a main source named, the program is taken to share the project's name:
            // Foo.dproj leads to Foo.dpr in the same folder.
            sourcePath = ResolveWrittenPath(
                info.MainSource.empty() ? fs::path(path).stem().string() + ".dpr" : info.MainSource,
                dir);
            unitDir = ResolveSearchPath(info.UnitDir, dir);
            includeDir = ResolveSearchPath(info.IncludePath, dir);
        } else {
            TLazarusProjectInfo info;
            if (!ReadLazarusProject(path, bytes, info, error))
                return {};
            sourcePath = LazarusSourceOf(path, info);
            unitDir = ResolveLazarusSearchPath(info.OtherUnitFiles, dir);
            includeDir = ResolveLazarusSearchPath(info.IncludeFiles, dir);
        }
        std::string why;
        // An empty path means a project without a source, which is no error. A named source that
        // cannot be read fails the whole open, and the message names the project as well as the
        // reason.
        if (!sourcePath.empty() && !ReadFileStamped(sourcePath, sourceBytes, sourceStamp, &why)) {
            Fail(error, "The project source of " + Quoted(path) + " cannot be opened. " + why);
            return {};
        }
        impl->ProjectXml = std::make_unique<TEditBuffer>(path);
        impl->ProjectXml->LoadBytes(bytes);
        // The stamp comes from the same read as the bytes, so a later look at the disk compares
        // against what was really loaded.
        impl->ProjectXml->SetDiskStamp(stamp);
        impl->UnitDir = std::move(unitDir);
        impl->IncludeDir = std::move(includeDir);
    }
    if (!sourcePath.empty()) {
        auto source = MakeEditor(impl, true, sourcePath);
        source->Buffer.LoadBytes(sourceBytes);
        source->Buffer.SetDiskStamp(sourceStamp);
        impl->Editors.push_back(source);
    }
    // Has to come last, as it reads the project file's buffer and the source editor set up above.
    RefreshProjectEntries(*impl);
    return module;
}

// --- Replacing the open group ---------------------------------------------------------------

bool TCoreImpl::QueryCloseGroups(const std::string& opening, TModule* keep, std::string* error)
{
    // Closing a group closes its projects only: the units they list are modules of their own.
    std::vector<ota::TComPtr<ota::IOTAModule>> closing;
    {
        // Counted references are gathered under the lock and used after its release, so the
        // modules stay alive while the question is open and the saves run.
        std::lock_guard lock(FShared->Lock);
        for (const TEntry& e : FModules) {
            if (e.Impl->Kind != TModuleKind::mkProjectGroup)
                continue;
            closing.push_back(e.Intf);
            for (const auto& p : e.Impl->Projects)
                if (ModuleOf(p.Get()) != keep)
                    closing.emplace_back(p.Get());
        }
    }
    std::vector<ota::TComPtr<ota::IOTAModule>> modified;
    for (auto& module : closing)
        if (TModule* m = ModuleOf(module.Get()); m && m->AnyModified())
            modified.push_back(std::move(module));
    if (modified.empty())
        return true;
    // With nobody to ask, unsaved changes stop the open; they are not dropped silently.
    if (!FCloseQuestion)
        return Fail(error, "Cannot open " + Quoted(opening) + ": " +
                               Quoted(ModuleOf(modified.front().Get())->FileName) +
                               " has unsaved changes and would be closed");
    // One question about all of them, not one per module.
    std::vector<ota::IOTAModule*> asked;
    for (const auto& module : modified)
        asked.push_back(module.Get());
    switch (FCloseQuestion(asked)) {
    case TCloseAnswer::caYes:
        for (const auto& module : modified) {
            TModule* m = ModuleOf(module.Get());
            // The question may run an event loop in which anything else happens.
            if (!m || m->Core.load() != this || !m->AnyModified())
                continue;
            std::string why;
            // The first save that fails stops the open. Modules saved before it stay saved, and no
            // group has been closed yet.
            if (!SaveInPlace(*m, false, &why))
                return Fail(error, why + "; opening " + Quoted(opening) + " was cancelled");
        }
        return true;
    // The changes are given up: nothing is saved, and the caller goes on to close the groups.
    case TCloseAnswer::caNo: return true;
    case TCloseAnswer::caCancel: break;
    }
    return Fail(error, "Opening " + Quoted(opening) + " was cancelled");
}

void TCoreImpl::CloseGroups()
{
    // The first group is looked up afresh each round because closing one changes the module list.
    // One Closing around the loop makes observers hear a single CloseDone for all the groups.
    Closing([this] {
        while (TModule* g = FirstGroup())
            CloseOne(g->Intf());
    });
}

// The project is put in the group before the group is registered, so the group is never listed
// empty. The project itself is not registered here: OpenProjectFile does that afterwards, and
// MoveToNewGroup passes one that already is. The group's file name is only formed beside the
// project; no file is written here.
void TCoreImpl::RegisterDefaultGroup(ota::TComPtr<ota::IOTAModule> project,
                                     const std::string& projectPath)
{
    TModule* impl = nullptr;
    auto g = MakeModule(TModuleKind::mkProjectGroup, FShared, impl);
    impl->FileName = NormalisePath("ProjectGroup1.groupproj", DirOf(projectPath));
    impl->IsDefaultGroup = true;
    impl->Projects.push_back(ota::As<ota::IOTAProject>(project));
    Register(g, impl);
}

bool TCoreImpl::AloneInDefaultGroup(TModule& project)
{
    std::lock_guard lock(FShared->Lock);
    const TModule* group = nullptr;
    for (const TEntry& e : FModules) {
        if (e.Impl->Kind != TModuleKind::mkProjectGroup)
            continue;
        // A second group of any sort settles it: opening into a new group would then have
        // something to close.
        if (group)
            return false;
        group = e.Impl;
    }
    return group && group->IsDefaultGroup && group->Projects.size() == 1 &&
           ModuleOf(group->Projects.front().Get()) == &project;
}

bool TCoreImpl::MoveToNewGroup(TModule& project, std::string* error)
{
    // The project is passed as the one to keep: it stays open, so its own unsaved changes are no
    // reason to ask.
    if (!QueryCloseGroups(project.FileName, &project, error))
        return false;
    ota::TComPtr<ota::IOTAModule> module(project.Intf());
    {
        // Out of its group first, so that closing the group leaves it open.
        std::lock_guard lock(FShared->Lock);
        for (TEntry& e : FModules)
            if (e.Impl->Kind == TModuleKind::mkProjectGroup)
                std::erase_if(e.Impl->Projects,
                              [&](const auto& p) { return ModuleOf(p.Get()) == &project; });
    }
    CloseGroups();
    RegisterDefaultGroup(module, project.FileName);
    {
        // Listed after its group, as a project opened into a new group is.
        std::lock_guard lock(FShared->Lock);
        auto it = std::find_if(FModules.begin(), FModules.end(),
                               [&](const TEntry& e) { return e.Impl == &project; });
        // Moves the project from its old place to the end and keeps the order of the rest: [P, U,
        // G] becomes [U, G, P].
        if (it != FModules.end())
            std::rotate(it, it + 1, FModules.end());
    }
    MakeFront(module.Get());
    return true;
}

// --- Opening --------------------------------------------------------------------------------

bool TCoreImpl::OpenProjectFile(const std::string& path, bool newGroup, std::string* error)
{
    // With no group open a default one has to be made anyway, so that case takes the same path as
    // a new group.
    const bool replace = newGroup || !FirstGroup();
    // Asked before the project is read: a save answered Yes may write the very file.
    if (replace && !QueryCloseGroups(path, nullptr, error))
        return false;
    // Read before any group is closed: if the project cannot be loaded, the user still has the old
    // ones open.
    auto project = LoadProject(path, error);
    if (!project)
        return false;
    if (TModule* group = replace ? nullptr : FirstGroup()) {
        std::lock_guard lock(FShared->Lock);
        group->Projects.push_back(ota::As<ota::IOTAProject>(project));
    } else {
        CloseGroups();
        RegisterDefaultGroup(project, path);
    }
    // Registered after its group in both branches, so the module list shows the group first.
    Register(project, ModuleOf(project.Get()));
    MakeFront(project.Get());
    return true;
}

bool TCoreImpl::OpenGroupFile(const std::string& path, std::string* error)
{
    // The order protects what is open: the group file is parsed, the question answered and the
    // projects loaded before CloseGroups runs. A failure up to that point leaves the open groups
    // in place, though saves answered for may already be written.
    std::string bytes;
    if (!ReadFileBytes(path, bytes, error))
        return false;
    std::vector<std::string> names;
    if (!ReadGroupFile(path, bytes, names, error))
        return false;
    // Asked before the projects are read: a save answered Yes may write one of them.
    if (!QueryCloseGroups(path, nullptr, error))
        return false;
    // A project that cannot be read is left out and reported; the group opens with the others,
    // as long as one of them can be read.
    std::vector<ota::TComPtr<ota::IOTAModule>> projects;
    std::vector<std::string> skipped;
    for (const std::string& name : names) {
        // A group that names a .dpr opens the .dproj beside it when there is one, so the kind is
        // tested on the file that will really be loaded.
        std::string full = ProjectFileToOpen(ResolveWrittenPath(name, DirOf(path)));
        if (KindOfPath(full) != TModuleKind::mkProject) {
            skipped.push_back("The project group " + Quoted(path) + " names " + Quoted(name) +
                              ", which is not a project");
            continue;
        }
        std::string why;
        if (auto p = LoadProject(full, &why))
            projects.push_back(p);
        else
            skipped.push_back(why);
    }
    // Fails only when the group names projects and none of them loads. A group that names none has
    // nothing skipped and opens empty.
    if (projects.empty() && !skipped.empty()) {
        const std::string& first = skipped.front();
        return Fail(error,
                    first.rfind("The project group ", 0) == 0
                        ? first
                        : "The project group " + Quoted(path) + " cannot be opened. " + first);
    }
    CloseGroups();
    TModule* impl = nullptr;
    auto g = MakeModule(TModuleKind::mkProjectGroup, FShared, impl);
    impl->FileName = path;
    Register(g, impl);
    for (auto& p : projects) {
        // A group naming one project twice lists it once.
        if (FindModule(ModuleOf(p.Get())->FileName))
            continue;
        {
            std::lock_guard lock(FShared->Lock);
            impl->Projects.push_back(ota::As<ota::IOTAProject>(p));
        }
        Register(p, ModuleOf(p.Get()));
    }
    // An empty group has no project to bring forward, so the group itself goes to the front.
    MakeFront(projects.empty() ? g.Get() : projects.front().Get());
    for (const std::string& why : skipped)
        AddMessage({path, "Project left out of the group: " + why, "Workbench", 0, 0});
    return true;
}

bool TCoreImpl::OpenProject(const std::string& path, bool newGroup, std::string* error)
{
    std::string full = NormalisePath(path);
    TModuleKind kind = KindOfPath(full);
    if (kind != TModuleKind::mkProject && kind != TModuleKind::mkProjectGroup)
        return Fail(error, Quoted(path) + " is not a project or project group");
    // Done before the look-up, so that a project opened as Foo.dproj is found again when asked for
    // as Foo.dpr.
    if (kind == TModuleKind::mkProject)
        full = ProjectFileToOpen(full);
    if (auto open = FindModule(full)) {
        TModule* m = ModuleOf(open.Get());
        if (m)
            CheckModuleOnDisk(*m); // opened again: shown as it is on disk
        // A project already alone in a default group is what a new group would give, so it is only
        // brought to the front. For a project group the flag has no effect.
        if (kind == TModuleKind::mkProject && newGroup && m && !AloneInDefaultGroup(*m))
            return MoveToNewGroup(*m, error);
        MakeFront(open.Get());
        return true;
    }
    return kind == TModuleKind::mkProjectGroup ? OpenGroupFile(full, error)
                                               : OpenProjectFile(full, newGroup, error);
}

} // namespace workbench

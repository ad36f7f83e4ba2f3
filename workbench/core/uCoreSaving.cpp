#include "uCoreImpl.h"

#include "uFileIO.h"
#include "uLazarusProjects.h"
#include "uProjectFiles.h"
#include "uProjectSource.h"

#include "platform/uEditLock.h"
#include "platform/uSysUtils.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace workbench {

namespace {

// The new text of a project's `in 'file'` part (or Include) for a unit moved from oldPath to
// newPath: the entry's own folder is kept when the unit stays in its folder; an entry written as
// a full path stays one. A path without a folder of its own takes `separator`.
std::string NewEntryFile(const std::string& entry, const std::string& projectDir,
                         const std::string& oldPath, const std::string& newPath,
                         char separator = '\\')
{
    std::string newName = fs::path(newPath).filename().string();
    if (DirOf(oldPath) == DirOf(newPath)) {
        size_t sep = entry.find_last_of("/\\");
        return sep == std::string::npos ? newName : entry.substr(0, sep + 1) + newName;
    }
    const bool full = !entry.empty() && entry.front() == '/';
    std::string rel =
        full ? newPath : fs::path(newPath).lexically_relative(projectDir).generic_string();
    if (rel.empty())
        rel = newPath;
    if (entry.find('/') == std::string::npos &&
        (separator == '\\' || entry.find('\\') != std::string::npos))
        std::replace(rel.begin(), rel.end(), '/', '\\'); // the project's own separator
    return rel;
}

using TTextEdit = TEditBuffer::TChange;

// Edits (in any order) back to front, so that the offsets of each hold.
std::vector<TTextEdit> BackToFront(std::vector<TTextEdit> edits)
{
    // Equal starts come out in no fixed order, so the edits of one batch must not share a start or
    // overlap.
    std::sort(edits.begin(), edits.end(),
              [](const TTextEdit& a, const TTextEdit& b) { return a.Start > b.Start; });
    return edits;
}

// Applies edits (in any order) to a buffer as one undo step.
void ApplyEdits(TEditBuffer& buffer, const std::vector<TTextEdit>& edits)
{
    buffer.BeginUndoGroup();
    for (const TTextEdit& e : BackToFront(edits))
        buffer.Replace(e.Start, e.End - e.Start, e.Text);
    buffer.EndUndoGroup();
}

// A project's own entries for the unit at oldPath, rewritten for newPath: in its source's uses
// (or contains) clause and in the DCCReference items of its .dproj.
struct TProjectEdits {
    // The edits hold offsets into the project's buffers as they were when planned. Those buffers
    // must not change before ApplyEdits runs.
    TModule* Project;
    std::vector<TTextEdit> Source, Xml;
};

// A Lazarus project names the unit in its .lpi or .lpk entry (Filename, and UnitName when it
// gives one) and, by name alone, in its program's uses clause.
void PlanLazarusEdits(TModule& project, const std::string& oldPath, const std::string& newPath,
                      TProjectEdits& edits)
{
    const std::string projectDir = DirOf(project.FileName);
    TLazarusProjectInfo info;
    if (!ReadLazarusProject(project.FileName, project.ProjectXml->Text(), info, nullptr))
        return;
    const std::string newBase = fs::path(newPath).stem().string();
    bool listed = false;
    for (const TLazarusEntry& entry : info.Entries) {
        if (entry.FileName.Value.empty() ||
            ResolveWrittenPath(entry.FileName.Value, projectDir) != oldPath)
            continue;
        listed = true;
        edits.Xml.push_back({entry.FileName.Start, entry.FileName.End,
                             XmlEscape(NewEntryFile(entry.FileName.Value, projectDir, oldPath,
                                                    newPath, info.PathDelim))});
        if (entry.UnitName.Start >= 0)
            edits.Xml.push_back({entry.UnitName.Start, entry.UnitName.End, XmlEscape(newBase)});
    }
    if (!listed || project.Editors.empty() || !edits.Source.empty())
        return;
    const std::string oldBase = fs::path(oldPath).stem().string();
    for (const TUsesEntry& entry :
         ScanPascalSource(project.Editors.front()->Buffer.Text()).Entries) {
        if (!entry.HasFile && platform::SameText(entry.Name, oldBase)) {
            edits.Source.push_back({entry.NameStart, entry.NameEnd, newBase});
            break;
        }
    }
}

TProjectEdits PlanProjectEdits(TModule& project, const std::string& oldPath,
                               const std::string& newPath)
{
    TProjectEdits edits{&project, {}, {}};
    const std::string projectDir = DirOf(project.FileName);
    const std::string newBase = fs::path(newPath).stem().string();
    if (!project.Editors.empty()) {
        for (const TUsesEntry& entry :
             ScanPascalSource(project.Editors.front()->Buffer.Text()).Entries) {
            if (!entry.HasFile || ResolveWrittenPath(entry.File, projectDir) != oldPath)
                continue;
            // A Lazarus program is Free Pascal's, whose paths take '/' on any system.
            const bool lazarus =
                IsLazarusProjectFile(project.FileName) || HasExt(project.FileName, ".lpr");
            edits.Source.push_back({entry.NameStart, entry.NameEnd, newBase});
            edits.Source.push_back({entry.FileStart, entry.FileEnd,
                                    QuotePascal(NewEntryFile(entry.File, projectDir, oldPath,
                                                             newPath, lazarus ? '/' : '\\'))});
            break;
        }
    }
    if (TProjectFileInfo info;
        project.ProjectXml && HasExt(project.FileName, ".dproj") &&
        ReadProjectFile(project.FileName, project.ProjectXml->Text(), info, nullptr)) {
        for (const TXmlIncludeRef& ref : FindDccReferences(project.ProjectXml->Text())) {
            if (ResolveWrittenPath(ref.Value, projectDir) != oldPath)
                continue;
            edits.Xml.push_back({ref.Start, ref.End,
                                 XmlEscape(NewEntryFile(ref.Value, projectDir, oldPath, newPath))});
            break;
        }
    }
    if (project.ProjectXml && IsLazarusProjectFile(project.FileName))
        PlanLazarusEdits(project, oldPath, newPath, edits);
    return edits;
}

// Takes the lock a save of `m` holds while it writes (`newPath` too, for a save under a new
// name): that of each of its files and of every open project that lists it, the locks that an
// edit of the command line holds on the project or the file. False with the reason.
bool LockForSave(TCoreImpl& core, TModule& m, const std::string& newPath, platform::TEditLock& lock,
                 std::string* error, const std::vector<const TModule*>* projects = nullptr)
{
    std::vector<std::string> paths;
    {
        std::lock_guard guard(core.FShared->Lock);
        paths.push_back(m.FileName);
        for (const auto& e : m.Editors)
            paths.push_back(e->Buffer.FileName());
        // (A project in a private copy is not locked, see below: its thousands of entries are
        // not searched for each of its units saved.)
        auto add = [&](const TModule& project) {
            if (project.Kind == TModuleKind::mkProject && &project != &m &&
                !InScratchFolder(project.FileName) &&
                std::find(project.Entries.begin(), project.Entries.end(), m.FileName) !=
                    project.Entries.end())
                paths.push_back(project.FileName);
        };
        if (projects)
            for (const TModule* project : *projects)
                add(*project);
        else
            for (const TCoreImpl::TEntry& entry : core.FModules)
                add(*entry.Impl);
    }
    if (!newPath.empty())
        paths.push_back(newPath);
    // A private copy's files are locked by no other program.
    paths.erase(std::remove_if(paths.begin(), paths.end(), InScratchFolder), paths.end());
    std::string why;
    if (paths.empty() || lock.Acquire(paths, {}, nullptr, &why))
        return true;
    return Fail(error, "Cannot save " + Quoted(m.FileName) + ": " + why);
}

} // namespace

// A new name that another module holds: saving over it would lose that module's file, leave
// two units of one name in a project, or an editor showing a file that is no longer its text.
namespace {
// The stem of a path's file name as std::filesystem gives it, cut from the string: asked for every
// entry of a project of thousands.
std::string_view StemOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
    if (name == "." || name == "..")
        return name;
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}
} // namespace

std::string TCoreImpl::TakenName(TModule& m, const std::string& oldPath,
                                 const std::vector<std::string>& newNames)
{
    const std::string newUnit = fs::path(newNames.front()).stem().string();
    std::lock_guard lock(FShared->Lock);
    for (const TEntry& entry : FModules) {
        const TModule& other = *entry.Impl;
        if (&other == &m)
            continue;
        for (const std::string& name : newNames) {
            for (const auto& e : other.Editors)
                if (e->Buffer.FileName() == name)
                    return Quoted(name) + " is open in another editor";
            if (other.ProjectXml && other.ProjectXml->FileName() == name)
                return Quoted(name) + " is open in another editor";
        }
        if (other.Kind != TModuleKind::mkProject)
            continue;
        const bool listsUnit =
            std::find(other.Entries.begin(), other.Entries.end(), oldPath) != other.Entries.end();
        for (const std::string& file : other.Entries) {
            if (file == oldPath)
                continue;
            // An entry of a file not on disk (a rename that stopped half-way) may be taken,
            // unless the project lists this module too and would list one file twice.
            std::error_code ec;
            if (file == newNames.front() && (listsUnit || fs::exists(file, ec)))
                return Quoted(file) + " is another module of the project " +
                       Quoted(other.FileName) + ": choose another name";
            if (listsUnit && m.Kind == TModuleKind::mkUnit &&
                StemOf(file).size() == newUnit.size() &&
                platform::SameText(std::string(StemOf(file)), newUnit))
                return "The project " + Quoted(other.FileName) + " has a unit " + newUnit +
                       " already (" + Quoted(file) + "): choose another name";
        }
    }
    return {};
}

// --- Saving ---------------------------------------------------------------------------------

bool TCoreImpl::SaveInPlace(TModule& m, bool force, std::string* error,
                            const std::vector<const TModule*>* projects)
{
    platform::TEditLock editLock;
    if (!LockForSave(*this, m, {}, editLock, error, projects))
        return false;
    std::vector<TFileWrite> writes;
    std::vector<TEditBuffer*> saved;
    TCheckingDisk checking(FCheckingDisk); // a watch's check waits for the question asked here
    for (const TModuleFile& f : FilesOf(m)) {
        if (!force && !f.Buffer->Modified())
            continue;
        // What another program wrote since the file was read is never saved over unasked.
        const TFileVerdict verdict = CheckFile(m, f, true, true, error);
        if (verdict == TFileVerdict::fvReloaded)
            continue; // the buffer is the file now
        if (verdict == TFileVerdict::fvDeleted || verdict == TFileVerdict::fvFailed)
            return false;
        const std::string& name = f.Buffer->FileName();
        writes.push_back({name, f.Editor ? f.Editor->SaveBytes() : f.Buffer->FileBytes(), name});
        saved.push_back(f.Buffer);
    }
    if (!WriteFilesAtomically(writes, error))
        return false;
    for (size_t i = 0; i < saved.size(); ++i) {
        saved[i]->SetModified(false);
        saved[i]->SetDiskStamp(DiskStampOf(writes[i].Path, writes[i].Bytes));
    }
    return true;
}

bool TCoreImpl::SaveAs(TModule& m, const std::string& rawPath, std::string* error)
{
    if (m.Kind == TModuleKind::mkProjectGroup)
        return Fail(error, "A project group cannot be saved under a new name");
    if (m.ProjectXml)
        return Fail(error, Quoted(m.FileName) + " cannot be saved under a new name: only .dpr and "
                                                ".dpk projects can");
    std::string newPath = NormalisePath(rawPath, DirOf(m.FileName));
    if (newPath.empty())
        return Fail(error, "No file name given");
    if (fs::path(newPath).extension().empty())
        newPath += fs::path(m.FileName).extension().string();
    const std::string oldPath = m.FileName;
    if (newPath == oldPath)
        return SaveInPlace(m, true, error);
    if (FindModule(newPath))
        return Fail(error, Quoted(newPath) + " is already open");
    const fs::path np(newPath);
    const std::string newDir = np.parent_path().string(), newBase = np.stem().string();
    const bool pascal = m.Kind == TModuleKind::mkUnit || m.Kind == TModuleKind::mkProject;
    if (pascal && !IsValidUnitName(newBase))
        return Fail(error, Quoted(newBase) + " is not a valid unit name");
    platform::TEditLock editLock;
    if (!LockForSave(*this, m, newPath, editLock, error))
        return false;

    // Plan everything first: nothing changes until every file is written.
    std::vector<TFileWrite> writes;
    std::vector<std::string> newNames;
    std::vector<TTextEdit> headingEdits;
    for (size_t i = 0; i < m.Editors.size(); ++i) {
        TEditorObject& e = *m.Editors[i];
        std::string name = i == 0 ? newPath
                                  : (fs::path(newDir) /
                                     (newBase + fs::path(e.Buffer.FileName()).extension().string()))
                                        .string();
        std::string bytes = e.SaveBytes();
        if (i == 0 && pascal) {
            TPascalSource src = ScanPascalSource(e.Buffer.Text());
            if (src.HeadingNameStart >= 0) {
                headingEdits.push_back({src.HeadingNameStart, src.HeadingNameEnd, newBase});
                bytes = e.Buffer.FileBytesAfter(BackToFront(headingEdits));
            }
        }
        writes.push_back({name, std::move(bytes), e.Buffer.FileName()});
        newNames.push_back(name);
    }

    if (std::string taken = TakenName(m, oldPath, newNames); !taken.empty())
        return Fail(error, taken);

    // Every open project that lists the unit has its entry follow it.
    std::vector<TProjectEdits> projectEdits;
    if (m.Kind == TModuleKind::mkUnit) {
        std::vector<TModule*> projects;
        {
            std::lock_guard lock(FShared->Lock);
            for (const TEntry& entry : FModules)
                if (entry.Impl->Kind == TModuleKind::mkProject)
                    projects.push_back(entry.Impl);
        }
        for (TModule* project : projects) {
            TProjectEdits edits = PlanProjectEdits(*project, oldPath, newPath);
            if (!edits.Source.empty() || !edits.Xml.empty())
                projectEdits.push_back(std::move(edits));
        }
    }

    if (!WriteFilesAtomically(writes, error))
        return false;

    if (!headingEdits.empty())
        ApplyEdits(m.Editors.front()->Buffer, headingEdits);
    {
        std::lock_guard lock(FShared->Lock);
        for (size_t i = 0; i < m.Editors.size(); ++i)
            m.Editors[i]->Buffer.SetFileName(newNames[i]);
        Rename(m, newPath);
    }
    for (size_t i = 0; i < m.Editors.size(); ++i) {
        m.Editors[i]->Buffer.SetModified(false);
        m.Editors[i]->Buffer.SetDiskStamp(DiskStampOf(newNames[i], writes[i].Bytes));
    }
    for (const TProjectEdits& edits : projectEdits) {
        TModule& project = *edits.Project;
        if (!edits.Source.empty())
            ApplyEdits(project.Editors.front()->Buffer, edits.Source);
        if (!edits.Xml.empty())
            ApplyEdits(*project.ProjectXml, edits.Xml);
        // An edit of a program's own source has refreshed its entries already (EditorChanged).
        if (project.ProjectXml || edits.Source.empty())
            RefreshProjectEntries(project);
        Notify([&](TWorkbenchCore::TObserver& o) { o.ModuleRenamed(project.Intf()); });
    }
    if (m.Kind == TModuleKind::mkProject)
        RefreshProjectEntries(m);
    Notify([&](TWorkbenchCore::TObserver& o) { o.ModuleRenamed(m.Intf()); });
    return true;
}

// Returns false without a report when there is no prompt or the user cancels it, since FLastError
// is then still empty. A real failure is kept in FLastError and passed to FSaveFailureReport if
// one is set.
bool TCoreImpl::ContractSave(TModule& m, bool changeName, bool forceSave)
{
    FLastError.clear();
    if (m.Kind == TModuleKind::mkProjectGroup && !changeName)
        return true; // groups are read, never written
    bool saved = true;
    if (changeName) {
        if (!FSaveAsPrompt)
            return false;
        std::optional<std::string> answer = FSaveAsPrompt(m.FileNameLocked());
        if (!answer)
            return false;
        saved = SaveAs(m, *answer, &FLastError);
    } else if (forceSave || m.AnyModified()) {
        // Once one buffer has changed, or the save is forced, the module's files are written
        // together. An unchanged module counts as saved without a write.
        saved = SaveInPlace(m, true, &FLastError);
    }
    if (!saved && !FLastError.empty() && FSaveFailureReport)
        FSaveFailureReport(FLastError);
    return saved;
}

bool TCoreImpl::SaveAll(std::string* error)
{
    std::vector<TEntry> modules;
    {
        std::lock_guard lock(FShared->Lock);
        modules = FModules;
    }
    // Each save looks for the projects that list its module: among thousands of modules they
    // are found once.
    std::vector<const TModule*> projects;
    for (const TEntry& e : modules)
        if (e.Impl->Kind == TModuleKind::mkProject)
            projects.push_back(e.Impl);
    bool ok = true;
    for (const TEntry& e : modules) {
        if (e.Impl->Kind == TModuleKind::mkProjectGroup || !e.Impl->AnyModified())
            continue;
        std::string why;
        if (!SaveInPlace(*e.Impl, false, &why, &projects) && ok) {
            ok = false;
            Fail(error, why);
        }
    }
    return ok;
}

} // namespace workbench

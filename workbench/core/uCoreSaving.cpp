#include "uCoreImpl.h"

#include "uFileIO.h"
#include "uProjectFiles.h"
#include "uProjectSource.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace workbench {

namespace {

// The new text of a project's `in 'file'` part (or Include) for a unit moved from oldPath to
// newPath: the entry's own folder is kept when the unit stays in its folder.
std::string NewEntryFile(const std::string& entry, const std::string& projectDir,
                         const std::string& oldPath, const std::string& newPath)
{
    std::string newName = fs::path(newPath).filename().string();
    if (DirOf(oldPath) == DirOf(newPath)) {
        size_t sep = entry.find_last_of("/\\");
        return sep == std::string::npos ? newName : entry.substr(0, sep + 1) + newName;
    }
    std::string rel = fs::path(newPath).lexically_relative(projectDir).generic_string();
    if (rel.empty())
        rel = newPath;
    if (entry.find('/') == std::string::npos)
        std::replace(rel.begin(), rel.end(), '/', '\\'); // the project's own separator
    return rel;
}

struct TTextEdit {
    int32_t Start, End;
    std::string Text;
};

// Applies edits (in any order) to a buffer as one undo step, back to front so offsets hold.
void ApplyEdits(TEditBuffer& buffer, std::vector<TTextEdit> edits)
{
    std::sort(edits.begin(), edits.end(),
              [](const TTextEdit& a, const TTextEdit& b) { return a.Start > b.Start; });
    buffer.BeginUndoGroup();
    for (const TTextEdit& e : edits)
        buffer.Replace(e.Start, e.End - e.Start, e.Text);
    buffer.EndUndoGroup();
}

std::string ApplyEditsToText(std::string text, std::vector<TTextEdit> edits)
{
    std::sort(edits.begin(), edits.end(),
              [](const TTextEdit& a, const TTextEdit& b) { return a.Start > b.Start; });
    for (const TTextEdit& e : edits)
        text.replace(size_t(e.Start), size_t(e.End - e.Start), e.Text);
    return text;
}

} // namespace

// --- Saving ---------------------------------------------------------------------------------

bool TCoreImpl::SaveInPlace(TModule& m, bool force, std::string* error)
{
    std::vector<TFileWrite> writes;
    std::vector<TEditBuffer*> saved;
    for (auto& e : m.Editors) {
        if (force || e->Buffer.Modified()) {
            writes.push_back({e->Buffer.FileName(), e->SaveBytes(), e->Buffer.FileName()});
            saved.push_back(&e->Buffer);
        }
    }
    if (m.ProjectXml && (force || m.ProjectXml->Modified())) {
        writes.push_back(
            {m.ProjectXml->FileName(), m.ProjectXml->FileBytes(), m.ProjectXml->FileName()});
        saved.push_back(m.ProjectXml.get());
    }
    if (!WriteFilesAtomically(writes, error))
        return false;
    for (TEditBuffer* b : saved)
        b->SetModified(false);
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
                bytes = TEditBuffer::ToFileBytes(ApplyEditsToText(e.Buffer.Text(), headingEdits),
                                                 e.Buffer.LineEndStyle());
            }
        }
        writes.push_back({name, std::move(bytes), e.Buffer.FileName()});
        newNames.push_back(name);
    }

    // The active project's own entry for the unit follows it.
    TModule* project = m.Kind == TModuleKind::mkUnit ? ActiveProject() : nullptr;
    std::vector<TTextEdit> sourceEdits, xmlEdits;
    if (project) {
        std::string projectDir = DirOf(project->FileName);
        if (!project->Editors.empty()) {
            for (const TUsesEntry& entry :
                 ScanPascalSource(project->Editors.front()->Buffer.Text()).Entries) {
                if (!entry.HasFile || NormalisePath(entry.File, projectDir) != oldPath)
                    continue;
                sourceEdits.push_back({entry.NameStart, entry.NameEnd, newBase});
                sourceEdits.push_back(
                    {entry.FileStart, entry.FileEnd,
                     QuotePascal(NewEntryFile(entry.File, projectDir, oldPath, newPath))});
                break;
            }
        }
        if (project->ProjectXml && HasExt(project->FileName, ".dproj")) {
            for (const TXmlIncludeRef& ref : FindDccReferences(project->ProjectXml->Text())) {
                if (NormalisePath(ref.Value, projectDir) != oldPath)
                    continue;
                xmlEdits.push_back(
                    {ref.Start, ref.End,
                     XmlEscape(NewEntryFile(ref.Value, projectDir, oldPath, newPath))});
                break;
            }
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
        m.FileName = newPath;
    }
    for (auto& e : m.Editors)
        e->Buffer.SetModified(false);
    if (project && (!sourceEdits.empty() || !xmlEdits.empty())) {
        if (!sourceEdits.empty())
            ApplyEdits(project->Editors.front()->Buffer, sourceEdits);
        if (!xmlEdits.empty())
            ApplyEdits(*project->ProjectXml, xmlEdits);
        RefreshProjectEntries(*project);
        Notify([&](TWorkbenchCore::TObserver& o) { o.ModuleRenamed(project->Intf()); });
    } else if (m.Kind == TModuleKind::mkProject) {
        RefreshProjectEntries(m);
    }
    Notify([&](TWorkbenchCore::TObserver& o) { o.ModuleRenamed(m.Intf()); });
    return true;
}

bool TCoreImpl::ContractSave(TModule& m, bool changeName, bool forceSave)
{
    FLastError.clear();
    if (m.Kind == TModuleKind::mkProjectGroup && !changeName)
        return true; // groups are read, never written
    if (changeName) {
        if (!FSaveAsPrompt)
            return false;
        std::optional<std::string> answer = FSaveAsPrompt(m.FileNameLocked());
        if (!answer)
            return false;
        return SaveAs(m, *answer, &FLastError);
    }
    if (!forceSave && !m.AnyModified())
        return true;
    return SaveInPlace(m, true, &FLastError);
}

bool TCoreImpl::SaveAll(std::string* error)
{
    std::vector<TEntry> modules;
    {
        std::lock_guard lock(FShared->Lock);
        modules = FModules;
    }
    bool ok = true;
    for (const TEntry& e : modules) {
        if (e.Impl->Kind == TModuleKind::mkProjectGroup || !e.Impl->AnyModified())
            continue;
        std::string why;
        if (!SaveInPlace(*e.Impl, false, &why) && ok) {
            ok = false;
            Fail(error, why);
        }
    }
    return ok;
}

} // namespace workbench

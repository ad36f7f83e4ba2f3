// Files changed on disk behind the buffers: another program (a second editor, the command line's
// rename) wrote or deleted a file the workbench holds. Nothing it wrote is saved over unasked, and
// nothing typed here is dropped unasked.
#include "uCoreImpl.h"

#include "uFileIO.h"

#include <filesystem>
#include <unordered_set>

namespace fs = std::filesystem;

namespace workbench {

namespace {

// The file's name as the editor's tab shows it.
std::string ShownName(const std::string& path)
{
    return fs::path(path).filename().string();
}

} // namespace

std::vector<TCoreImpl::TModuleFile> TCoreImpl::FilesOf(TModule& m)
{
    std::vector<TModuleFile> files;
    for (auto& e : m.Editors)
        files.push_back({&e->Buffer, e.Get()});
    if (m.ProjectXml)
        files.push_back({m.ProjectXml.get(), nullptr});
    return files;
}

TCoreImpl::TFileVerdict TCoreImpl::CheckFile(TModule& m, const TModuleFile& file, bool readContent,
                                             bool atSave, std::string* error)
{
    TEditBuffer& buffer = *file.Buffer;
    const std::string path = buffer.FileName();
    TDiskLook look = LookAtDisk(path, buffer.DiskStamp(), readContent);
    switch (look.State) {
    case TDiskState::dsSame:
        if (look.Now.Known)
            buffer.SetDiskStamp(look.Now); // touched only: compare with its new time from now on
        return TFileVerdict::fvSame;
    case TDiskState::dsUnreadable: Fail(error, look.Error); return TFileVerdict::fvFailed;
    case TDiskState::dsDeleted:
        // Said once: from then on the buffer stands for a file that is not on disk, and a save
        // writes it again.
        buffer.SetDiskStamp(look.Now);
        buffer.SetModified(true);
        if (atSave)
            Fail(error, ShownName(path) +
                            " was deleted on disk, so it was not saved. Its text stays open in "
                            "the editor: save again to write the file anew.");
        else if (FDiskChangeReport)
            FDiskChangeReport(ShownName(path) +
                              " was deleted on disk. Its text stays open in the editor, marked "
                              "modified: save it to write the file again.");
        return TFileVerdict::fvDeleted;
    case TDiskState::dsChanged: break;
    }
    if (buffer.Modified()) {
        if (!FDiskChangeQuestion) {
            Fail(error, Quoted(path) + " has changed on disk since it was read: it is not saved "
                                       "over, so that the other change is not lost");
            return TFileVerdict::fvFailed;
        }
        ota::TComPtr<ota::IOTAModule> held(m.Intf()); // alive through the question
        const TDiskChangeAnswer answer = FDiskChangeQuestion(path);
        if (m.Core.load() != this) {
            Fail(error, Quoted(path) + " was closed");
            return TFileVerdict::fvFailed;
        }
        if (answer == TDiskChangeAnswer::daKeepMine) {
            // The version the user has seen is the one a save may write over; the text stays
            // modified even when undone back to what was last saved, which is not on disk.
            buffer.SetDiskStamp(look.Now);
            buffer.SetModified(true);
            return TFileVerdict::fvKeepMine;
        }
        // Read again: the file may have changed once more while the question was open.
        if (!ReadFileStamped(path, look.Bytes, look.Now, error, TReadMode::Bytes))
            return TFileVerdict::fvFailed;
    }
    if (file.Editor && file.Editor->RawBytes) {
        *file.Editor->RawBytes = std::move(look.Bytes);
    } else if (!buffer.ReloadBytes(look.Bytes)) {
        Fail(error, Quoted(path) + " has changed on disk and cannot be reloaded while an editor "
                                   "writer is at work on it");
        return TFileVerdict::fvFailed;
    }
    buffer.SetDiskStamp(look.Now);
    if (&buffer == m.ProjectXml.get()) {
        RefreshProjectEntries(m);
        Notify([&](TWorkbenchCore::TObserver& o) { o.ModuleRenamed(m.Intf()); });
    }
    return TFileVerdict::fvReloaded;
}

bool TCoreImpl::CheckFilesOnDisk(const std::vector<std::string>& files, bool readContent)
{
    if (FCheckingDisk)
        return false; // one question at a time; the caller comes back once it is answered
    TCheckingDisk checking(FCheckingDisk);
    const std::unordered_set<std::string> only(files.begin(), files.end());
    std::vector<TEntry> modules;
    {
        std::lock_guard lock(FShared->Lock);
        modules = FModules;
    }
    for (const TEntry& e : modules) {
        TModule& m = *e.Impl;
        if (m.Kind == TModuleKind::mkProjectGroup)
            continue; // read once, never written
        for (const TModuleFile& f : FilesOf(m)) {
            if (m.Core.load() != this)
                break; // closed while a question was open
            if (only.empty() || only.count(f.Buffer->FileName()))
                CheckFile(m, f, readContent, false, nullptr);
        }
    }
    return true;
}

void TCoreImpl::CheckModuleOnDisk(TModule& m)
{
    if (FCheckingDisk)
        return;
    TCheckingDisk checking(FCheckingDisk);
    std::vector<ota::TComPtr<ota::IOTAModule>> modules{ota::TComPtr<ota::IOTAModule>(m.Intf())};
    if (m.Kind == TModuleKind::mkProjectGroup) {
        std::lock_guard lock(FShared->Lock);
        modules.clear();
        for (const auto& p : m.Projects)
            modules.emplace_back(p.Get());
    }
    for (const auto& module : modules) {
        TModule& p = *ModuleOf(module.Get());
        for (const TModuleFile& f : FilesOf(p))
            if (p.Core.load() == this)
                CheckFile(p, f, true, false, nullptr);
    }
}

std::vector<std::string> TCoreImpl::OpenFileNames()
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    std::lock_guard lock(FShared->Lock);
    for (const TEntry& e : FModules)
        if (e.Impl->Kind != TModuleKind::mkProjectGroup)
            for (const TModuleFile& f : FilesOf(*e.Impl))
                if (seen.insert(f.Buffer->FileName()).second)
                    names.push_back(f.Buffer->FileName());
    return names;
}

} // namespace workbench

/*
 * Keeps the list of open modules and opens, closes and brings them to the front. A path is
 * normalised and looked up among the open modules; if it is not there, it is loaded, registered
 * and made current. The module list, its index by file name and the count of XML projects describe
 * one state, so Register and CloseOne change them together under FShared->Lock. Observers are
 * notified after that lock is released, when the list already shows the change. Messages and
 * wizards are kept here too, outside that lock.
 */
#include "uCoreImpl.h"

#include "uFileIO.h"
#include "uFolderIndex.h"
#include "uServices.h"

#include "platform/uSysUtils.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace workbench {

std::string FileBeside(const std::string& path, std::initializer_list<const char*> exts)
{
    // Cut by hand rather than through std::filesystem: this runs once for each unit a project
    // opens. The folder ends at the last slash (a slash of its own for the root), the stem at
    // the last dot of the name that does not start it (".." has none).
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string()
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // The last dot may belong to a folder, as in "/a.b/Unit1", so it counts only when it lies
    // beyond the first character of the name; ".profile" is all stem.
    const size_t stemEnd =
        dot != std::string::npos && dot > nameStart && path.compare(nameStart, 3, "..") != 0
            ? dot
            : path.size();
    const std::string stem = path.substr(nameStart, stemEnd - nameStart);
    const std::string prefix =
        slash == std::string::npos ? std::string() : path.substr(0, nameStart);
    // The folder's reading answers most often that there is none, without a look at the file.
    const std::shared_ptr<const TFolderNames> names = ReadFolderNames(folder);
    for (const char* ext : exts) {
        const std::string want = stem + ext;
        const std::string exact = prefix + want;
        if (!names) {
            if (FileExists(exact))
                return exact;
            continue;
        }
        // The names are keyed in lower case, so files that differ only in case share a key. The
        // exact spelling is preferred; failing that, the first one that exists is returned as it
        // is spelled on disk, such as "Unit1.DFM" for "Unit1.dfm".
        const auto [first, last] = names->equal_range(platform::LowerCase(want));
        if (first == last)
            continue;
        if (std::any_of(first, last, [&](const auto& n) { return n.second == want; }) &&
            FileExists(exact))
            return exact;
        for (auto it = first; it != last; ++it)
            if (std::string found = prefix + it->second; FileExists(found))
                return found;
    }
    return {};
}

std::string DirOf(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

// The result is always false, so that a caller can report and return in one statement. A null
// error drops the message.
bool Fail(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
    return false;
}

std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

// The kind decides how OpenFile goes on: units and texts are read by LoadPlain, projects and
// groups by OpenProject. An extension not named here makes a text, so a form file opened by itself
// is one.
TModuleKind KindOfPath(const std::string& path)
{
    if (HasExt(path, ".pas") || HasExt(path, ".pp"))
        return TModuleKind::mkUnit;
    if (HasExt(path, ".dpr") || HasExt(path, ".dpk") || HasExt(path, ".dproj") ||
        HasExt(path, ".bdsproj") || HasExt(path, ".lpr") || HasExt(path, ".lpi") ||
        HasExt(path, ".lpk"))
        return TModuleKind::mkProject;
    if (HasExt(path, ".bpg") || HasExt(path, ".groupproj") || HasExt(path, ".bdsgroup"))
        return TModuleKind::mkProjectGroup;
    return TModuleKind::mkText;
}

TCoreImpl::TCoreImpl(TCoreOptions options)
{
    FShared->Options = std::move(options);
    FServices = ota::MakeInterfaced<TServicesObject>(this, FShared);
}

TCoreImpl::~TCoreImpl()
{
    // Observers go first, so that closing the modules below notifies nobody.
    FObservers.clear();
    CloseAll();
    FCurrent.Reset();
    FTop.Reset();
    // Wizards and extra services are released while FServices is still attached, because their
    // destructors may call back.
    ReleaseWizards();
    decltype(FExtraServices) extras;
    {
        std::lock_guard lock(FShared->Lock);
        extras.swap(FExtraServices);
    }
    extras.clear();
    FServices->Detach();
    if (ota::BorlandIDEServices() == static_cast<ota::IOTAModuleServices*>(FServices.Get()))
        ota::SetBorlandIDEServices(nullptr);
}

// --- Module list ----------------------------------------------------------------------------

void TCoreImpl::Register(ota::TComPtr<ota::IOTAModule> module, TModule* impl)
{
    impl->Core.store(this);
    {
        std::lock_guard lock(FShared->Lock);
        FModules.push_back({module, impl});
        FByFileName.emplace(impl->FileName, impl);
        // CloseOne counts down under the same condition, so ProjectXml must be in place before
        // Register and stay until the close; FindModule skips its search by source name when the
        // count is 0.
        if (impl->Kind == TModuleKind::mkProject && impl->ProjectXml)
            ++FXmlProjects;
    }
    Notify([&](TWorkbenchCore::TObserver& o) { o.ModuleOpened(module.Get()); });
}

// The index is searched by the old name, so its entry has to move before m.FileName changes.
// Modules can share a name, hence the comparison by address. A module that is not in the index
// just gets the new name.
void TCoreImpl::Rename(TModule& m, const std::string& fileName)
{
    const auto [first, last] = FByFileName.equal_range(m.FileName);
    for (auto named = first; named != last; ++named)
        if (named->second == &m) {
            FByFileName.erase(named);
            FByFileName.emplace(fileName, &m);
            break;
        }
    m.FileName = fileName;
}

ota::TComPtr<ota::IOTAModule> TCoreImpl::FindModule(const std::string& path)
{
    std::string full = NormalisePath(path);
    std::lock_guard lock(FShared->Lock);
    const auto [first, last] = FByFileName.equal_range(full);
    if (first != last && std::next(first) == last)
        return ota::TComPtr<ota::IOTAModule>(first->second->Intf());
    // Two modules of one name: the first in the list, as ever.
    if (first != last)
        for (const TEntry& e : FModules)
            if (e.Impl->FileName == full)
                return e.Intf;
    // A project of a .dproj or .bdsproj goes by its source's name too.
    if (FXmlProjects == 0)
        return {};
    // Such a project is listed under its XML file while its first editor holds the source: with
    // "App.dproj" open, asking for "App.dpr" finds the same module.
    for (const TEntry& e : FModules)
        if (e.Impl->Kind == TModuleKind::mkProject && e.Impl->ProjectXml &&
            !e.Impl->Editors.empty() && e.Impl->Editors.front()->Buffer.FileName() == full)
            return e.Intf;
    return {};
}

int32_t TCoreImpl::ModuleCount()
{
    std::lock_guard lock(FShared->Lock);
    return int32_t(FModules.size());
}

ota::TComPtr<ota::IOTAModule> TCoreImpl::Module(int32_t index)
{
    std::lock_guard lock(FShared->Lock);
    if (index < 0 || index >= int32_t(FModules.size()))
        return {};
    return FModules[size_t(index)].Intf;
}

TModule* TCoreImpl::FirstGroup()
{
    std::lock_guard lock(FShared->Lock);
    for (const TEntry& e : FModules)
        if (e.Impl->Kind == TModuleKind::mkProjectGroup)
            return e.Impl;
    return nullptr;
}

TModule* TCoreImpl::ActiveProject()
{
    std::lock_guard lock(FShared->Lock);
    // FirstGroup takes the same lock again, so it must be one that a thread can take twice.
    // Holding it here keeps the group's Projects steady while they are read.
    TModule* g = FirstGroup();
    return g && !g->Projects.empty() ? ModuleOf(g->Projects.front().Get()) : nullptr;
}

void TCoreImpl::SetCurrentModule(ota::IOTAModule* module)
{
    if (FCurrent.Get() == module)
        return;
    FCurrent = ota::TComPtr<ota::IOTAModule>(module);
    Notify([&](TWorkbenchCore::TObserver& o) { o.CurrentModuleChanged(module); });
}

void TCoreImpl::SetTopBuffer(ota::IOTAEditBuffer* buffer)
{
    if (FTop.Get() == buffer)
        return;
    FTop = ota::TComPtr<ota::IOTAEditBuffer>(buffer);
    Notify([&](TWorkbenchCore::TObserver& o) { o.TopBufferChanged(buffer); });
}

// Makes the module current and its source the top buffer. A group hands over to the first of its
// projects, and an empty group becomes current itself. Without a source editor the top buffer
// stays what it was.
void TCoreImpl::MakeFront(ota::IOTAModule* module)
{
    TModule* m = ModuleOf(module);
    ota::TComPtr<ota::IOTAProject> active;
    if (m && m->Kind == TModuleKind::mkProjectGroup) {
        // A group comes to the front as its active project.
        {
            std::lock_guard lock(FShared->Lock);
            if (!m->Projects.empty())
                active = m->Projects.front();
        }
        if (TModule* p = active ? ModuleOf(active.Get()) : nullptr) {
            m = p;
            module = p->Intf();
        }
    }
    TEditorObject* source = m && !m->Editors.empty() && m->Editors.front()->IsSource
                                ? m->Editors.front().Get()
                                : nullptr;
    if (source && m->Kind == TModuleKind::mkProject) {
        // An opened project shows its source, whether an editor of it is open or not.
        EditorShown(source);
        return;
    }
    SetCurrentModule(module);
    if (source)
        SetTopBuffer(source);
}

ota::TComPtr<TEditorObject> TCoreImpl::MakeEditor(TModule* owner, bool isSource,
                                                  const std::string& fileName)
{
    ota::TComPtr<TEditorObject> e(new TEditorObject(owner, isSource, FShared));
    e->Buffer.SetFileName(fileName);
    return e;
}

// --- Opening --------------------------------------------------------------------------------

ota::TComPtr<ota::IOTAModule> TCoreImpl::LoadPlain(const std::string& path, TModuleKind kind,
                                                   std::string* error)
{
    // Both files are read before a module is made, so a failure leaves nothing half built. A form
    // that is found but cannot be read fails the unit as well. The result is not listed yet; the
    // caller registers it.
    std::string bytes;
    TDiskStamp stamp, formStamp;
    if (!ReadFileStamped(path, bytes, stamp, error))
        return {};
    std::string formPath, formBytes;
    bool binaryForm = false;
    if (kind == TModuleKind::mkUnit) {
        formPath = FileBeside(path, {".dfm", ".lfm"});
        if (!formPath.empty()) {
            if (!ReadFileStamped(formPath, formBytes, formStamp, error, TReadMode::Bytes))
                return {};
            binaryForm = formBytes.find('\0') != std::string::npos;
        }
    }
    TModule* impl = nullptr;
    auto module = MakeModule(kind, FShared, impl);
    impl->FileName = path;
    auto source = MakeEditor(impl, true, path);
    source->Buffer.LoadBytes(bytes);
    source->Buffer.SetDiskStamp(stamp);
    impl->Editors.push_back(source);
    if (!formPath.empty()) {
        auto form = MakeEditor(impl, false, formPath);
        form->Buffer.SetDiskStamp(formStamp);
        if (binaryForm)
            form->RawBytes = std::move(formBytes); // a binary form is kept byte for byte
        else
            form->Buffer.LoadBytes(formBytes);
        impl->Editors.push_back(form);
    }
    return module;
}

ota::TComPtr<ota::IOTAModule> TCoreImpl::OpenFile(const std::string& path, std::string* error)
{
    std::string full = NormalisePath(path);
    if (full.empty()) {
        Fail(error, "No file name given");
        return {};
    }
    // Looked up before loading, so that opening a file twice gives the module already open and not
    // a second buffer for the same file.
    if (auto open = FindModule(full)) {
        CheckModuleOnDisk(*ModuleOf(open.Get())); // opened again: shown as it is on disk
        MakeFront(open.Get());
        return open;
    }
    TModuleKind kind = KindOfPath(full);
    if (kind == TModuleKind::mkProject || kind == TModuleKind::mkProjectGroup) {
        if (!OpenProject(full, true, error))
            return {};
        // A project may be listed under another file than the one asked for, so it is looked up by
        // the name ProjectFileToOpen gives.
        return FindModule(kind == TModuleKind::mkProject ? ProjectFileToOpen(full) : full);
    }
    auto module = LoadPlain(full, kind, error);
    if (!module)
        return {};
    Register(module, ModuleOf(module.Get()));
    MakeFront(module.Get());
    return module;
}

// Nothing is written to disk here: the text lives only in the buffer, which is therefore marked
// modified and gets no disk stamp.
ota::TComPtr<ota::IOTAModule> TCoreImpl::NewModule(const std::string& path, const std::string& text,
                                                   std::string* error)
{
    std::string full = NormalisePath(path);
    TModuleKind kind = KindOfPath(full);
    if (full.empty() || kind == TModuleKind::mkProject || kind == TModuleKind::mkProjectGroup) {
        Fail(error, "A new module is a unit or a text file: " + Quoted(path));
        return {};
    }
    if (FindModule(full)) {
        Fail(error, Quoted(full) + " is already open");
        return {};
    }
    TModule* impl = nullptr;
    auto module = MakeModule(kind, FShared, impl);
    impl->FileName = full;
    auto source = MakeEditor(impl, true, full);
    source->Buffer.LoadBytes(text);
    source->Buffer.SetLineEndStyle(TLineEndStyle::CRLF);
    source->Buffer.SetModified(true);
    impl->Editors.push_back(source);
    Register(module, impl);
    MakeFront(module.Get());
    return module;
}

// OpenFile for callers that expect an exception: a failure is kept in FLastError and thrown, so a
// returned module is not null.
ota::TComPtr<ota::IOTAModule> TCoreImpl::OpenModuleOfEntry(const std::string& fileName)
{
    std::string error;
    auto module = OpenFile(fileName, &error);
    if (!module) {
        FLastError = error;
        throw platform::Exception(error);
    }
    return module;
}

void TCoreImpl::CloseModule(ota::IOTAModule* module)
{
    Closing([&] { CloseOne(module); });
}

void TCoreImpl::CloseOne(ota::IOTAModule* module)
{
    TModule* m = ModuleOf(module);
    if (!m || m->Core.load() != this)
        return;
    // The list may hold the last reference to the module; this one keeps m usable to the end of
    // the method.
    ota::TComPtr<ota::IOTAModule> keep(module);
    if (m->Kind == TModuleKind::mkProjectGroup) {
        std::vector<ota::TComPtr<ota::IOTAProject>> projects;
        {
            std::lock_guard lock(FShared->Lock);
            // A copy is walked, because closing each project erases it from m->Projects further
            // down.
            projects = m->Projects;
        }
        for (auto& p : projects)
            CloseOne(p.Get());
    }
    {
        std::lock_guard lock(FShared->Lock);
        // From the end: closing all goes from the last module to the first.
        auto it = std::find_if(FModules.rbegin(), FModules.rend(),
                               [&](const TEntry& e) { return e.Impl == m; });
        if (it == FModules.rend())
            return;
        // A reverse iterator's base lies one element after the one it refers to. With three
        // modules and a match on the last, it.base() is the end, and std::next(it).base() is
        // element 2, the one to erase.
        FModules.erase(std::next(it).base());
        if (m->Kind == TModuleKind::mkProject && m->ProjectXml)
            --FXmlProjects;
        const auto [first, last] = FByFileName.equal_range(m->FileName);
        for (auto named = first; named != last; ++named)
            if (named->second == m) {
                FByFileName.erase(named);
                break;
            }
        // Groups hold references to their projects too; dropping them here keeps ActiveProject
        // from returning a closed one.
        if (m->Kind == TModuleKind::mkProject)
            for (TEntry& e : FModules)
                if (e.Impl->Kind == TModuleKind::mkProjectGroup)
                    std::erase_if(e.Impl->Projects,
                                  [&](const auto& p) { return ModuleOf(p.Get()) == m; });
    }
    if (FCurrent.Get() == module)
        SetCurrentModule(nullptr);
    for (auto& e : m->Editors)
        if (static_cast<ota::IOTAEditBuffer*>(e.Get()) == FTop.Get())
            SetTopBuffer(nullptr);
    // The module is off the list by now, but Core is cleared only after this notice, so observers
    // are still handed a module that belongs to this core. Afterwards the cleared Core tells the
    // disk checks that it was closed.
    Notify([&](TWorkbenchCore::TObserver& o) { o.ModuleClosed(module); });
    m->Core.store(nullptr);
}

void TCoreImpl::CloseAll()
{
    // The last module is fetched anew each round, since closing a group removes several at once.
    // The loop ends because CloseOne takes the module off the list, which relies on listed modules
    // having this core in Core.
    Closing([this] {
        for (;;) {
            ota::TComPtr<ota::IOTAModule> last;
            {
                std::lock_guard lock(FShared->Lock);
                if (FModules.empty())
                    break;
                last = FModules.back().Intf;
            }
            CloseOne(last.Get());
        }
    });
}

// --- Events, messages, wizards --------------------------------------------------------------

void TCoreImpl::EditorShown(TEditorObject* editor)
{
    // Module and buffer are set before the EditorShown notice, so its observers find both up to
    // date. Showing a form changes the current module but leaves the top buffer alone.
    if (editor->Owner)
        SetCurrentModule(editor->Owner->Intf());
    if (editor->IsSource)
        SetTopBuffer(editor);
    Notify([&](TWorkbenchCore::TObserver& o) { o.EditorShown(editor); });
}

void TCoreImpl::CursorMoved(TEditorObject* editor)
{
    Notify([&](TWorkbenchCore::TObserver& o) { o.CursorMoved(editor); });
}

void TCoreImpl::EditorChanged(TEditorObject* editor)
{
    TModule* owner = editor->Owner;
    // Done before the notice, so that observers find entries that match the new text. A project
    // with ProjectXml is left out, as are edits in editors other than the first.
    if (owner && owner->Kind == TModuleKind::mkProject && !owner->ProjectXml &&
        !owner->Editors.empty() && owner->Editors.front().Get() == editor)
        RefreshProjectEntries(*owner); // a .dpr's entries are its uses clause
    Notify([&](TWorkbenchCore::TObserver& o) {
        o.EditorChanged(editor);
        if (editor->IsSource)
            o.BufferChanged(editor);
    });
}

void TCoreImpl::EditorModifiedChanged(TEditorObject* editor)
{
    Notify([&](TWorkbenchCore::TObserver& o) { o.ModifiedChanged(editor); });
}

void TCoreImpl::AddMessage(TToolMessage message)
{
    FMessages.push_back(std::move(message));
    const TToolMessage& added = FMessages.back();
    Notify([&](TWorkbenchCore::TObserver& o) { o.MessageAdded(added); });
}

// The result is the slot to pass to RemoveWizard, or -1 for null. Slots are emptied and not
// erased, so indices given out earlier stay valid: with wizards 0, 1 and 2, removing 1 leaves 2 in
// place, and the next one gets 3.
int32_t TCoreImpl::AddWizard(ota::IOTAWizard* wizard)
{
    if (!wizard)
        return -1;
    FWizards.emplace_back(wizard);
    return int32_t(FWizards.size() - 1);
}

void TCoreImpl::RemoveWizard(int32_t index)
{
    if (index < 0 || index >= int32_t(FWizards.size()))
        return;
    ota::TComPtr<ota::IOTAWizard> released = std::move(FWizards[size_t(index)]);
    FWizards[size_t(index)] = nullptr;
    released.Reset(); // after the slot is empty: the wizard's destructor may call back
}

void TCoreImpl::ReleaseWizards()
{
    // Moved to a local list first, so that a wizard's destructor that calls back finds FWizards
    // empty and not half destroyed.
    auto wizards = std::move(FWizards);
    FWizards.clear();
    wizards.clear();
}

} // namespace workbench

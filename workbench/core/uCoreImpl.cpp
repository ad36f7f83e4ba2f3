#include "uCoreImpl.h"

#include "uFileIO.h"
#include "uProjectFiles.h"
#include "uProjectSource.h"
#include "uServices.h"

#include "platform/uSysUtils.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace workbench {

namespace {

// The form file beside a unit: same folder and base name, extension ".dfm" in any case.
std::string FindFormFile(const std::string& unitPath)
{
    fs::path p(unitPath);
    std::string want = p.stem().string() + ".dfm";
    fs::path exact = p.parent_path() / want;
    if (FileExists(exact.string()))
        return exact.string();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(p.parent_path(), ec)) {
        if (platform::SameText(entry.path().filename().string(), want) && entry.is_regular_file(ec))
            return entry.path().string();
    }
    return {};
}

// A search path with its relative pieces made absolute against the project's folder; pieces that
// start with a macro ($(BDS), ...) stay as written.
std::string ResolveSearchPath(const std::string& path, const std::string& baseDir)
{
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t semi = path.find(';', start);
        if (semi == std::string::npos)
            semi = path.size();
        std::string piece = path.substr(start, semi - start);
        if (!out.empty() || start > 0)
            out += ';';
        if (!piece.empty() && piece[0] != '$')
            piece = NormalisePath(piece, baseDir);
        out += piece;
        start = semi + 1;
    }
    return out;
}

} // namespace

bool HasExt(const std::string& path, const char* ext)
{
    return platform::SameText(platform::ExtractFileExt(path), ext);
}

std::string DirOf(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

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

TModuleKind KindOfPath(const std::string& path)
{
    if (HasExt(path, ".pas"))
        return TModuleKind::mkUnit;
    if (HasExt(path, ".dpr") || HasExt(path, ".dpk") || HasExt(path, ".dproj") ||
        HasExt(path, ".bdsproj"))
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
    FObservers.clear();
    CloseAll();
    FCurrent.Reset();
    FTop.Reset();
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
    }
    Notify([&](TWorkbenchCore::TObserver& o) { o.ModuleOpened(module.Get()); });
}

ota::TComPtr<ota::IOTAModule> TCoreImpl::FindModule(const std::string& path)
{
    std::string full = NormalisePath(path);
    std::lock_guard lock(FShared->Lock);
    for (const TEntry& e : FModules)
        if (e.Impl->FileName == full)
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
    std::string bytes;
    if (!ReadFileBytes(path, bytes, error))
        return {};
    std::string formPath, formBytes;
    bool binaryForm = false;
    if (kind == TModuleKind::mkUnit) {
        formPath = FindFormFile(path);
        if (!formPath.empty()) {
            if (!ReadFileBytes(formPath, formBytes, error, TReadMode::Bytes))
                return {};
            binaryForm = formBytes.find('\0') != std::string::npos;
        }
    }
    TModule* impl = nullptr;
    auto module = MakeModule(kind, FShared, impl);
    impl->FileName = path;
    auto source = MakeEditor(impl, true, path);
    source->Buffer.LoadBytes(bytes);
    impl->Editors.push_back(source);
    if (!formPath.empty()) {
        auto form = MakeEditor(impl, false, formPath);
        if (binaryForm)
            form->RawBytes = std::move(formBytes); // a binary form is kept byte for byte
        else
            form->Buffer.LoadBytes(formBytes);
        impl->Editors.push_back(form);
    }
    return module;
}

void TCoreImpl::RefreshProjectEntries(TModule& p)
{
    std::string dir = DirOf(p.FileName);
    std::vector<std::string> entries;
    if (p.ProjectXml && HasExt(p.FileName, ".dproj")) {
        TProjectFileInfo info;
        if (ReadProjectFile(p.FileName, p.ProjectXml->Text(), info, nullptr))
            for (const std::string& r : info.References)
                entries.push_back(NormalisePath(r, dir));
    } else if (!p.Editors.empty()) {
        for (const TUsesEntry& e : ScanPascalSource(p.Editors.front()->Buffer.Text()).Entries)
            if (e.HasFile)
                entries.push_back(NormalisePath(e.File, dir));
    }
    std::lock_guard lock(FShared->Lock);
    p.Entries = std::move(entries);
}

ota::TComPtr<ota::IOTAModule> TCoreImpl::LoadProject(const std::string& path, std::string* error)
{
    std::string dir = DirOf(path);
    std::string bytes;
    if (!ReadFileBytes(path, bytes, error))
        return {};
    TModule* impl = nullptr;
    auto module = MakeModule(TModuleKind::mkProject, FShared, impl);
    impl->FileName = path;
    std::string sourcePath = path, sourceBytes = bytes;
    if (HasExt(path, ".dproj") || HasExt(path, ".bdsproj")) {
        TProjectFileInfo info;
        if (!ReadProjectFile(path, bytes, info, error))
            return {};
        sourcePath = NormalisePath(info.MainSource.empty() ? fs::path(path).stem().string() + ".dpr"
                                                           : info.MainSource,
                                   dir);
        std::string why;
        if (!ReadFileBytes(sourcePath, sourceBytes, &why)) {
            Fail(error, "The project source of " + Quoted(path) + " cannot be opened. " + why);
            return {};
        }
        impl->ProjectXml = std::make_unique<TEditBuffer>(path);
        impl->ProjectXml->LoadBytes(bytes);
        impl->UnitDir = ResolveSearchPath(info.UnitDir, dir);
    }
    auto source = MakeEditor(impl, true, sourcePath);
    source->Buffer.LoadBytes(sourceBytes);
    impl->Editors.push_back(source);
    RefreshProjectEntries(*impl);
    return module;
}

void TCoreImpl::CloseGroups()
{
    while (TModule* g = FirstGroup())
        CloseModule(g->Intf());
}

bool TCoreImpl::OpenProjectFile(const std::string& path, bool newGroup, std::string* error)
{
    auto project = LoadProject(path, error);
    if (!project)
        return false;
    TModule* group = FirstGroup();
    if (newGroup || !group) {
        CloseGroups();
        TModule* impl = nullptr;
        auto g = MakeModule(TModuleKind::mkProjectGroup, FShared, impl);
        impl->FileName = NormalisePath("ProjectGroup1.groupproj", DirOf(path));
        impl->IsDefaultGroup = true;
        impl->Projects.push_back(ota::As<ota::IOTAProject>(project));
        Register(g, impl);
    } else {
        std::lock_guard lock(FShared->Lock);
        group->Projects.push_back(ota::As<ota::IOTAProject>(project));
    }
    Register(project, ModuleOf(project.Get()));
    MakeFront(project.Get());
    return true;
}

bool TCoreImpl::OpenGroupFile(const std::string& path, std::string* error)
{
    std::string bytes;
    if (!ReadFileBytes(path, bytes, error))
        return false;
    std::vector<std::string> names;
    if (!ReadGroupFile(path, bytes, names, error))
        return false;
    // A project that cannot be read is left out and reported; the group opens with the others,
    // as long as one of them can be read.
    std::vector<ota::TComPtr<ota::IOTAModule>> projects;
    std::vector<std::string> skipped;
    for (const std::string& name : names) {
        std::string full = NormalisePath(name, DirOf(path));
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
    MakeFront(projects.empty() ? g.Get() : projects.front().Get());
    for (const std::string& why : skipped)
        AddMessage({path, "Project left out of the group: " + why, "Workbench", 0, 0});
    return true;
}

ota::TComPtr<ota::IOTAModule> TCoreImpl::OpenFile(const std::string& path, std::string* error)
{
    std::string full = NormalisePath(path);
    if (full.empty()) {
        Fail(error, "No file name given");
        return {};
    }
    if (auto open = FindModule(full)) {
        MakeFront(open.Get());
        return open;
    }
    TModuleKind kind = KindOfPath(full);
    if (kind == TModuleKind::mkProject || kind == TModuleKind::mkProjectGroup) {
        if (!OpenProject(full, true, error))
            return {};
        return FindModule(full);
    }
    auto module = LoadPlain(full, kind, error);
    if (!module)
        return {};
    Register(module, ModuleOf(module.Get()));
    MakeFront(module.Get());
    return module;
}

bool TCoreImpl::OpenProject(const std::string& path, bool newGroup, std::string* error)
{
    std::string full = NormalisePath(path);
    TModuleKind kind = KindOfPath(full);
    if (kind != TModuleKind::mkProject && kind != TModuleKind::mkProjectGroup)
        return Fail(error, Quoted(path) + " is not a project or project group");
    if (auto open = FindModule(full)) {
        MakeFront(open.Get());
        return true;
    }
    return kind == TModuleKind::mkProjectGroup ? OpenGroupFile(full, error)
                                               : OpenProjectFile(full, newGroup, error);
}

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
    TModule* m = ModuleOf(module);
    if (!m || m->Core.load() != this)
        return;
    ota::TComPtr<ota::IOTAModule> keep(module);
    if (m->Kind == TModuleKind::mkProjectGroup) {
        std::vector<ota::TComPtr<ota::IOTAProject>> projects;
        {
            std::lock_guard lock(FShared->Lock);
            projects = m->Projects;
        }
        for (auto& p : projects)
            CloseModule(p.Get());
    }
    {
        std::lock_guard lock(FShared->Lock);
        auto it = std::find_if(FModules.begin(), FModules.end(),
                               [&](const TEntry& e) { return e.Impl == m; });
        if (it == FModules.end())
            return;
        FModules.erase(it);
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
    Notify([&](TWorkbenchCore::TObserver& o) { o.ModuleClosed(module); });
    m->Core.store(nullptr);
}

void TCoreImpl::CloseAll()
{
    for (;;) {
        ota::TComPtr<ota::IOTAModule> last;
        {
            std::lock_guard lock(FShared->Lock);
            if (FModules.empty())
                break;
            last = FModules.back().Intf;
        }
        CloseModule(last.Get());
    }
}

// --- Events, messages, wizards --------------------------------------------------------------

void TCoreImpl::EditorShown(TEditorObject* editor)
{
    if (editor->Owner)
        SetCurrentModule(editor->Owner->Intf());
    if (editor->IsSource)
        SetTopBuffer(editor);
    Notify([&](TWorkbenchCore::TObserver& o) { o.EditorShown(editor); });
}

void TCoreImpl::EditorChanged(TEditorObject* editor)
{
    TModule* owner = editor->Owner;
    if (owner && owner->Kind == TModuleKind::mkProject && !owner->ProjectXml &&
        !owner->Editors.empty() && owner->Editors.front().Get() == editor)
        RefreshProjectEntries(*owner); // a .dpr's entries are its uses clause
    Notify([&](TWorkbenchCore::TObserver& o) {
        o.EditorChanged(editor);
        if (editor->IsSource)
            o.BufferChanged(editor);
    });
}

void TCoreImpl::AddMessage(TToolMessage message)
{
    FMessages.push_back(std::move(message));
    const TToolMessage& added = FMessages.back();
    Notify([&](TWorkbenchCore::TObserver& o) { o.MessageAdded(added); });
}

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
    auto wizards = std::move(FWizards);
    FWizards.clear();
    wizards.clear();
}

} // namespace workbench

/*
 * Brings file names to one absolute spelling and puts a thin public face on TCoreImpl, which does
 * the real opening, closing and saving. The path functions come first and work on text alone,
 * apart from asking for the current directory when a relative name has no full base. Calls that
 * read or save a given module first ask ModuleOf for the TModule behind the contract pointer, and
 * give an empty, -1 or false answer, or a kind found by interface, when there is none. Added
 * services, options and the modules' lists are reached under the shared Lock, while callbacks,
 * observers and messages are used without it and so belong to the main thread.
 */
#include "uWorkbenchCore.h"

#include "uCoreImpl.h"
#include "uServices.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace workbench {

namespace {
// A full path with no empty, "." or ".." part, no backslash and no slash at the end: already in
// the form NormalisePath gives, which most paths the core is asked about are.
bool IsClean(const std::string& path)
{
    // The root "/" fails here too, so it takes the long way through NormalisePath and still comes
    // back as "/".
    if (path.size() < 2 || path.front() != '/' || path.back() == '/')
        return false;
    size_t start = 1;
    // Runs one step past the last character so that the final part, which no slash ends, is
    // checked as well. In "/a/.." the part starting at 3 is measured at i = 6 - 1 = 5, has length
    // 2 and is refused.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') {
            if (path[i] == '\\')
                return false;
            continue;
        }
        const size_t length = i - start;
        if (length == 0 || (length == 1 && path[start] == '.') ||
            (length == 2 && path[start] == '.' && path[start + 1] == '.'))
            return false;
        start = i + 1;
    }
    return true;
}
} // namespace

// Tries the cheap answers first: a clean path comes back as it is, and a relative one is joined to
// a clean base. Only the rest pays for the copy and for std::filesystem. The cleaning is purely
// textual: links are not followed, so "link/.." drops the link's name wherever it points, and the
// file need not exist.
std::string NormalisePath(const std::string& path, const std::string& baseDir)
{
    if (path.empty())
        return {};
    if (IsClean(path))
        return path;
    // A plain name or relative path under a clean folder, as a project's entries are: joined
    // without the copies and the scan for backslashes below.
    if (path.front() != '/' && !baseDir.empty() && IsClean(baseDir) &&
        path.find('\\') == std::string::npos) {
        std::string joined;
        joined.reserve(baseDir.size() + 1 + path.size());
        joined.append(baseDir).append(1, '/').append(path);
        // A clean base does not make the result clean: "../Unit1.pas" under "/p/src" joins to
        // "/p/src/../Unit1.pas", which is refused here and becomes "/p/Unit1.pas" below.
        if (IsClean(joined))
            return joined;
    }
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.front() != '/') {
        std::error_code ec;
        // The base may itself be relative or hold backslashes, so it is normalised by the same
        // function, with no base of its own and thus against the current directory. A drive letter
        // is no root here: "C:\x\Unit1.pas" under "/p" gives "/p/C:/x/Unit1.pas".
        const std::string base =
            baseDir.empty() ? fs::current_path(ec).string() : NormalisePath(baseDir);
        if (!base.empty())
            p = (base == "/" ? base : base + "/") + p;
        if (IsClean(p))
            return p;
    }
    fs::path result(p);
    // Still relative only if the current directory could not be read above; the error code keeps a
    // second failure from throwing.
    if (!result.is_absolute()) {
        std::error_code ec;
        result = fs::current_path(ec) / result;
    }
    result = result.lexically_normal();
    std::string s = result.string();
    // lexically_normal leaves a slash at the end of "/a/b/..", giving "/a/"; it is cut so that one
    // folder has one spelling. The size test keeps the root "/" from becoming empty.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

namespace {
// One alias for the whole process, built on first use. Nothing locks later reads or its
// replacement.
std::function<std::string(const std::string&)>& WrittenPathAlias()
{
    static std::function<std::string(const std::string&)> alias;
    return alias;
}
} // namespace

void SetWrittenPathAlias(std::function<std::string(const std::string&)> alias)
{
    WrittenPathAlias() = std::move(alias);
}

// Whether the alias applies is decided by the path as written, since the normalised one is
// absolute even for a relative entry. A leading backslash counts as a full path, but the alias is
// handed the normalised form.
std::string ResolveWrittenPath(const std::string& path, const std::string& baseDir)
{
    std::string full = NormalisePath(path, baseDir);
    if (const auto& alias = WrittenPathAlias();
        alias && !path.empty() && (path.front() == '/' || path.front() == '\\'))
        if (std::string aliased = alias(full); !aliased.empty())
            return aliased;
    return full;
}

std::string BdsRootOf(const std::string& executablePath)
{
    std::string exe = NormalisePath(executablePath);
    return exe.empty() ? std::string() : fs::path(exe).parent_path().parent_path().string();
}

TWorkbenchCore::TWorkbenchCore(TCoreOptions options)
    : FImpl(std::make_unique<TCoreImpl>(std::move(options)))
{
}

// Defaulted here rather than in the header because unique_ptr needs the complete TCoreImpl to
// destroy it.
TWorkbenchCore::~TWorkbenchCore() = default;

ota::IInterface* TWorkbenchCore::Services()
{
    // Going through IOTAModuleServices settles which IInterface base of the service object callers
    // receive.
    return static_cast<ota::IOTAModuleServices*>(FImpl->FServices.Get());
}

void TWorkbenchCore::InstallAsBorlandIDEServices()
{
    ota::SetBorlandIDEServices(Services());
}

// Keeps one entry per id: adding a service for an id already there replaces the earlier one.
void TWorkbenchCore::AddService(const ota::TGUID& iid, ota::IInterface* service)
{
    std::lock_guard lock(FImpl->FShared->Lock);
    for (auto& [id, s] : FImpl->FExtraServices)
        if (id == iid) {
            s = ota::TComPtr<ota::IInterface>(service);
            return;
        }
    FImpl->FExtraServices.emplace_back(iid, ota::TComPtr<ota::IInterface>(service));
}

ota::TComPtr<ota::IOTAModule> TWorkbenchCore::OpenFile(const std::string& path, std::string* error)
{
    return FImpl->OpenFile(path, error);
}

bool TWorkbenchCore::OpenProject(const std::string& path, bool newGroup, std::string* error)
{
    return FImpl->OpenProject(path, newGroup, error);
}

ota::TComPtr<ota::IOTAModule> TWorkbenchCore::NewModule(const std::string& path,
                                                        const std::string& text, std::string* error)
{
    return FImpl->NewModule(path, text, error);
}

ota::TComPtr<ota::IOTAModule> TWorkbenchCore::FindModule(const std::string& path)
{
    return FImpl->FindModule(path);
}

int32_t TWorkbenchCore::ModuleCount()
{
    return FImpl->ModuleCount();
}

ota::TComPtr<ota::IOTAModule> TWorkbenchCore::Module(int32_t index)
{
    return FImpl->Module(index);
}

void TWorkbenchCore::CloseModule(ota::IOTAModule* module)
{
    FImpl->CloseModule(module);
}

void TWorkbenchCore::CloseAll()
{
    FImpl->CloseAll();
}

// A module of this workbench answers with its stored kind. Another object is judged by the
// interfaces it supports, group before project, and is otherwise text, so it never counts as a
// unit.
TModuleKind TWorkbenchCore::KindOf(ota::IOTAModule* module)
{
    if (TModule* m = ModuleOf(module))
        return m->Kind;
    if (ota::Supports<ota::IOTAProjectGroup>(module))
        return TModuleKind::mkProjectGroup;
    if (ota::Supports<ota::IOTAProject>(module))
        return TModuleKind::mkProject;
    return TModuleKind::mkText;
}

std::vector<std::string> TWorkbenchCore::ModifiedFiles(ota::IOTAModule* module)
{
    std::vector<std::string> files;
    TModule* m = ModuleOf(module);
    if (!m)
        return files;
    // The lock comes from the module because this function is static and has no core at hand.
    std::lock_guard lock(m->Shared->Lock);
    for (const auto& e : m->Editors)
        if (e->Buffer.Modified())
            files.push_back(e->Buffer.FileName());
    if (m->ProjectXml && m->ProjectXml->Modified())
        files.push_back(m->ProjectXml->FileName());
    return files;
}

std::vector<ota::TComPtr<ota::IOTAProject>> TWorkbenchCore::ProjectsOf(ota::IOTAModule* group)
{
    TModule* m = ModuleOf(group);
    if (!m || m->Kind != TModuleKind::mkProjectGroup)
        return {};
    std::lock_guard lock(m->Shared->Lock);
    // The copy is made before the lock is let go, and its counted references keep the projects
    // alive for the caller.
    return m->Projects;
}

int32_t TWorkbenchCore::IndexInGroup(ota::IOTAModule* group, ota::IOTAModule* project)
{
    TModule* m = ModuleOf(group);
    if (!m || m->Kind != TModuleKind::mkProjectGroup)
        return -1;
    std::lock_guard lock(m->Shared->Lock);
    // From the end: a project being opened into a group is its last one.
    for (size_t i = m->Projects.size(); i-- > 0;)
        if (static_cast<ota::IOTAModule*>(m->Projects[i].Get()) == project)
            return int32_t(i);
    return -1;
}

ota::TComPtr<ota::IOTAModule> TWorkbenchCore::CurrentModule()
{
    return FImpl->FCurrent;
}

void TWorkbenchCore::SetCurrentModule(ota::IOTAModule* module)
{
    FImpl->SetCurrentModule(module);
}

ota::TComPtr<ota::IOTAEditBuffer> TWorkbenchCore::TopBuffer()
{
    return FImpl->FTop;
}

void TWorkbenchCore::SetTopBuffer(ota::IOTAEditBuffer* buffer)
{
    FImpl->SetTopBuffer(buffer);
}

void TWorkbenchCore::SetSaveAsPrompt(
    std::function<std::optional<std::string>(const std::string&)> prompt)
{
    FImpl->FSaveAsPrompt = std::move(prompt);
}

void TWorkbenchCore::SetCloseQuestion(TCloseQuestion question)
{
    FImpl->FCloseQuestion = std::move(question);
}

void TWorkbenchCore::SetSaveFailureReport(std::function<void(const std::string&)> report)
{
    FImpl->FSaveFailureReport = std::move(report);
}

void TWorkbenchCore::SetOpenFailureReport(
    std::function<void(const std::string&, const std::string&)> report)
{
    FImpl->FOpenFailureReport = std::move(report);
}

void TWorkbenchCore::SetDiskChangeQuestion(TDiskChangeQuestion question)
{
    FImpl->FDiskChangeQuestion = std::move(question);
}

void TWorkbenchCore::SetDiskChangeReport(std::function<void(const std::string&)> report)
{
    FImpl->FDiskChangeReport = std::move(report);
}

bool TWorkbenchCore::CheckFilesOnDisk(const std::vector<std::string>& files, bool readContent)
{
    return FImpl->CheckFilesOnDisk(files, readContent);
}

std::vector<std::string> TWorkbenchCore::OpenFileNames()
{
    return FImpl->OpenFileNames();
}

bool TWorkbenchCore::SaveModule(ota::IOTAModule* module, std::string* error)
{
    TModule* m = ModuleOf(module);
    if (!m) {
        if (error)
            *error = "Not a module of this workbench";
        return false;
    }
    // A group counts as saved with nothing written; its projects are not saved through it.
    if (m->Kind == TModuleKind::mkProjectGroup)
        return true;
    return FImpl->SaveInPlace(*m, true, error);
}

bool TWorkbenchCore::SaveModuleAs(ota::IOTAModule* module, const std::string& newPath,
                                  std::string* error)
{
    TModule* m = ModuleOf(module);
    if (!m) {
        if (error)
            *error = "Not a module of this workbench";
        return false;
    }
    return FImpl->SaveAs(*m, newPath, error);
}

bool TWorkbenchCore::SaveAll(std::string* error)
{
    return FImpl->SaveAll(error);
}

const std::string& TWorkbenchCore::LastError() const
{
    return FImpl->FLastError;
}

const std::vector<TToolMessage>& TWorkbenchCore::Messages() const
{
    return FImpl->FMessages;
}

void TWorkbenchCore::ClearMessages()
{
    FImpl->FMessages.clear();
}

// Returns the live options without the lock, so changes made through the reference are unguarded.
TCoreOptions& TWorkbenchCore::Options()
{
    return FImpl->FShared->Options;
}

void TWorkbenchCore::SetOptions(const TCoreOptions& options)
{
    std::lock_guard lock(FImpl->FShared->Lock);
    FImpl->FShared->Options = options;
}

TCoreOptions TWorkbenchCore::OptionsSnapshot() const
{
    std::lock_guard lock(FImpl->FShared->Lock);
    return FImpl->FShared->Options;
}

// Removed wizards leave null entries in the list, so a position in the result need not match one
// in FWizards.
std::vector<ota::TComPtr<ota::IOTAWizard>> TWorkbenchCore::Wizards() const
{
    std::vector<ota::TComPtr<ota::IOTAWizard>> r;
    for (const auto& w : FImpl->FWizards)
        if (w)
            r.push_back(w);
    return r;
}

void TWorkbenchCore::ReleaseWizards()
{
    FImpl->ReleaseWizards();
}

// Null and repeated observers are ignored, so each is told once and a single RemoveObserver is
// enough.
void TWorkbenchCore::AddObserver(TObserver* observer)
{
    if (observer && std::find(FImpl->FObservers.begin(), FImpl->FObservers.end(), observer) ==
                        FImpl->FObservers.end())
        FImpl->FObservers.push_back(observer);
}

void TWorkbenchCore::RemoveObserver(TObserver* observer)
{
    std::erase(FImpl->FObservers, observer);
}

} // namespace workbench

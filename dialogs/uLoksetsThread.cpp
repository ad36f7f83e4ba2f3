// The finder's background search: which folders, in which order, and what is found in them.
#include "uUnitFinder.h"

#include "ide/uIDEHelpers.h"

#include "platform/uDialogs.h"
#include "platform/uFilePaths.h"
#include "platform/uSysUtils.h"

#include <QLineEdit>
#include <QListView>

#include <string_view>

namespace lokset {

namespace {

using platform::TStringList;

// True when `text` holds `lower` (lower-cased already) at `at`, ignoring the case of its letters.
bool HoldsAt(std::string_view text, size_t at, std::string_view lower)
{
    if (at > text.size() || text.size() - at < lower.size())
        return false;
    for (size_t i = 0; i < lower.size(); ++i)
        if (platform::LowerCaseChar(text[at + i]) != lower[i])
            return false;
    return true;
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view lowerSuffix)
{
    return name.size() >= lowerSuffix.size() &&
           HoldsAt(name, name.size() - lowerSuffix.size(), lowerSuffix);
}

// Every "$(BDS)", in any letter case, replaced by `root`.
std::string ReplaceRootMacro(const std::string& text, const std::string& root)
{
    static constexpr std::string_view macro = "$(bds)";
    std::string result;
    size_t from = 0;
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at)) {
        if (!HoldsAt(text, at, macro)) {
            ++at;
            continue;
        }
        result.append(text, from, at - from).append(root);
        at += macro.size();
        from = at;
    }
    return result.append(text, from, std::string::npos);
}

} // namespace

// --- What the IDE answers ---------------------------------------------------------------------

void TSearchSnapshot::Check() const
{
    if (Error)
        std::rethrow_exception(Error);
}

TSearchSnapshot TSearchSnapshot::Take()
{
    using namespace ota;
    TSearchSnapshot snapshot;
    try {
        TComPtr<IOTAEnvironmentOptions> options = Service<IOTAServices>()->GetEnvironmentOptions();
        snapshot.LibraryPath = options->GetOptionValue("LibraryPath");
        snapshot.BrowsingPath = options->GetOptionValue("BrowsingPath");
        TComPtr<IOTAProjectGroup> group = GetProjectGroup();
        TComPtr<IOTAProject> project = group ? group->GetActiveProject() : TComPtr<IOTAProject>();
        if (project) {
            snapshot.HasProject = true;
            snapshot.UnitDir = project->GetProjectOptions()->GetOptionValue("UnitDir");
            snapshot.ProjectFileName = project->GetFileName();
            for (int32_t i = 0; i < project->GetModuleCount(); ++i)
                snapshot.ModuleFileNames.push_back(project->GetModule(i)->GetFileName());
        }
    } catch (...) {
        snapshot.Error = std::current_exception();
    }
    return snapshot;
}

// --- The base hooks that ask the IDE ----------------------------------------------------------

void TFrmUnitFinder::GetSearchDirs(TStringList& list)
{
    const TSearchSnapshot& ide = Snapshot();
    ide.Check();
    std::string path = IncludeBrowsingPath()
                           ? ide.LibraryPath + ";" + ide.BrowsingPath + ";" + ide.UnitDir
                           : ide.LibraryPath + ";" + ide.UnitDir;
    // The project's own folder is searched first.
    if (ide.HasProject)
        path = platform::ExtractFileDir(ide.ProjectFileName) + ";" + path;
    path = ReplaceRootMacro(path, RootDir());

    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            list.Add(platform::IncludeTrailingPathDelimiter(
                platform::ExpandFileName(path.substr(start, end - start))));
        start = end + 1;
    }
}

void TFrmUnitFinder::AddProjectFile()
{
    const TSearchSnapshot& ide = Snapshot();
    ide.Check();
    if (ide.HasProject)
        AddResult(platform::ExtractFileName(ide.ProjectFileName),
                  platform::ExtractFilePath(ide.ProjectFileName));
}

// --- The thread -------------------------------------------------------------------------------

TLoksetsThread::TLoksetsThread(TFrmUnitFinder* finder) : FFinder(finder)
{
    Start();
}

// The body uses this class's members: it ends before they go, not only in the base's destructor.
TLoksetsThread::~TLoksetsThread()
{
    Terminate();
    WaitFor();
}

void TLoksetsThread::Execute()
{
    // The working lists live for one search and go on every path.
    TStringList dirs;
    TStringList extensions;
    try {
        Run(dirs, extensions);
    } catch (const std::exception& e) {
        ShowError(e.what());
    } catch (...) {
        ShowError("Unknown error");
    }
}

void TLoksetsThread::Run(TStringList& dirs, TStringList& extensions)
{
    FFinder->GetSearchDirs(dirs);
    const bool searchSubdirs = FFinder->SearchSubdirs();
    if (Terminated())
        return;

    FFinder->GetExtensions(extensions);
    TStringList lowered;
    for (const std::string& extension : extensions)
        lowered.Add(platform::LowerCase(extension));
    extensions = std::move(lowered);
    extensions.Sort();

    // The project's own units first, so that their paths win over files of the same name.
    AddProjectModules(extensions);

    // The queue is walked breadth-first: subfolders join at its end.
    for (int next = 0; next < dirs.Count(); ++next) {
        const std::string head = dirs[next]; // a copy: AddSubdirs grows the queue
        SearchDir(head, extensions);
        if (Terminated())
            return;
        if (searchSubdirs)
            AddSubdirs(head, dirs);
    }

    FFinder->AddProjectFile();
    Synchronize([this] {
        if (FFinder->SelectedCount() > 0)
            return;
        // What the user typed, without a completed tail.
        const QLineEdit* edit = FFinder->edUnitName;
        const int typed = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        FFinder->MatchText(edit->text().left(typed).toUtf8().toStdString());
    });
    Synchronize(
        [this] { FFinder->setWindowTitle(QString::fromStdString(FFinder->CompletedCaption())); });
}

void TLoksetsThread::AddProjectModules(const TStringList& extensions)
{
    const TSearchSnapshot& ide = FFinder->Snapshot();
    ide.Check();
    if (!ide.HasProject)
        return;
    for (const std::string& fileName : ide.ModuleFileNames) {
        if (fileName.empty())
            continue;
        // The list's own lookup ignores letter case.
        const std::string name = platform::ExtractFileName(fileName);
        if (extensions.IndexOf(platform::ExtractFileExt(name)) >= 0)
            FFinder->AddResult(name, platform::ExtractFilePath(fileName));
        if (Terminated())
            return;
    }
}

void TLoksetsThread::SearchDir(const std::string& dir, const TStringList& extensions)
{
    // One read of the folder; its entries are then matched per extension, in the list's order.
    FReadDir = dir;
    platform::ReadDirectory(dir, FEntries);
    for (const std::string& extension : extensions) {
        for (const platform::TDirEntry& entry : FEntries) {
            if (!EndsWithIgnoringCase(entry.Name, extension))
                continue;
            FFinder->AddResult(entry.Name, dir);
            if (Terminated())
                break;
        }
    }
}

void TLoksetsThread::AddSubdirs(const std::string& dir, TStringList& queue)
{
    if (dir != FReadDir) {
        FReadDir = dir;
        platform::ReadDirectory(dir, FEntries);
    }
    const std::string base = platform::IncludeTrailingPathDelimiter(dir);
    for (const platform::TDirEntry& entry : FEntries) {
        // Hidden folders are not entered; links to folders are no folders here, so no walk loops.
        if (!entry.IsDirectory || entry.Name[0] == '.')
            continue;
        const std::string sub = base + entry.Name;
        // The kernel's own trees are endless or hang on read.
        if (sub == "/proc" || sub == "/sys" || sub == "/dev")
            continue;
        queue.Add(sub + platform::PathDelim);
    }
}

void TLoksetsThread::ShowError(const std::string& message)
{
    // The box is shown on the main thread while this thread waits for it to be closed.
    try {
        Synchronize([&message] {
            platform::MessageBox(message, "Lokset Thread",
                                 platform::MB_OK | platform::MB_ICONERROR);
        });
    } catch (...) {
    }
}

} // namespace lokset

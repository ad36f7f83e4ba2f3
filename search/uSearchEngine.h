#pragma once
// The finders' search without widgets: which folders are searched, in which order, and what is
// found in them. The owner of a search (a finder dialog, or the command line) answers the hooks;
// the walk calls them, on whatever thread runs it, and records each file through AddResult.
//
// Order and priority: the active project's own modules first, then each folder of the queue in
// turn (subfolders, when searched, join at its end: breadth first), each folder read once and its
// entries taken per extension in the sorted extension list's order; the project file last. The
// first file found under a name keeps it.

#include "platform/uFileSystem.h"
#include "platform/uStringList.h"

#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace lokset {

/// What the search needs of the IDE, gathered on the main thread when a search starts: the
/// workbench's services are main-thread objects, so the search thread works on this copy (and on
/// the settings store) instead of asking them itself. Same answers, same order.
struct TSearchSnapshot {
    /// An error the IDE raised while it was asked; raised again on the search thread where the
    /// answer is first needed, so that it ends the search as any error of the search does.
    std::exception_ptr Error;
    std::string LibraryPath, BrowsingPath;
    bool HasProject = false;
    std::string UnitDir, ProjectFileName;
    std::string IncludePath; // the project's include folders, separated by ';'; "" when none
    std::vector<std::string> ModuleFileNames; // in the project's order, empty names included

    /// Raises the IDE's error, if there was one.
    void Check() const;
    /// Asks the IDE now (main thread).
    static TSearchSnapshot Take();
};

/// What a search asks of its owner. Called on the thread that runs the walk.
class TSearchHooks {
public:
    virtual void GetExtensions(platform::TStringList& list) = 0;
    virtual void GetSearchDirs(platform::TStringList& list) = 0;
    virtual bool SearchSubdirs() = 0;
    /// Called once the folders are done.
    virtual void AddProjectFile() = 0;
    /// Records one file found, given its name and its folder (with its trailing separator).
    virtual void AddResult(const std::string& fileName, const std::string& dir) = 0;

protected:
    ~TSearchHooks() = default;
};

/// One search's walk. Not thread-safe: one walk runs on one thread at a time.
class TSearchWalk {
public:
    /// `terminated` is polled after the folders are gathered, after each module and file added
    /// and after each folder; none means the walk is never asked to end.
    explicit TSearchWalk(std::function<bool()> terminated = {});

    /// Runs the whole walk for `hooks`, with the IDE's answers `ide`. True when it completed;
    /// false when it was asked to end. Errors of the hooks, the IDE's and the settings' pass.
    bool Run(TSearchHooks& hooks, const TSearchSnapshot& ide);
    /// The most folders the queue held at once in the last Run: the walk's frontier, which is
    /// what its memory grows with.
    size_t QueuePeak() const { return FQueuePeak; }

    /// Reads a folder's entries as platform::ReadDirectory does.
    using TDirectoryReader =
        std::function<bool(const std::string& dir, std::vector<platform::TDirEntry>& entries)>;
    /// How the walk reads each folder (platform::ReadDirectory when not set): for a caller that
    /// read the folders ahead, on several threads. Called on the walk's thread.
    void SetDirectoryReader(TDirectoryReader reader) { FReadDirectory = std::move(reader); }

private:
    bool Terminated() const { return FTerminated && FTerminated(); }
    void AddProjectModules(TSearchHooks& hooks, const TSearchSnapshot& ide,
                           const platform::TStringList& extensions);
    void SearchDir(TSearchHooks& hooks, const std::string& dir,
                   const platform::TStringList& extensions);
    void AddSubdirs(const std::string& dir, std::deque<std::string>& queue);

    void ReadDir(const std::string& dir);

    std::function<bool()> FTerminated;
    TDirectoryReader FReadDirectory;
    size_t FQueuePeak = 0;
    // The entries of the folder SearchDir read last, so that AddSubdirs needs no second read.
    std::string FReadDir;
    std::vector<platform::TDirEntry> FEntries;
};

// --- The hooks' answers, shared by the dialogs and the command line --------------------------

/// What "$(BDS)" stands for: the running program's folder, then that folder's own, removed.
std::string RootDirOfApplication();

/// The unit finder's folders: the project's own folder, the library path, the browsing path when
/// `includeBrowsingPath`, the project's "UnitDir"; "$(BDS)" replaced by `rootDir`; each piece
/// absolute, with a trailing separator, empty pieces skipped.
void UnitSearchDirs(const TSearchSnapshot& ide, bool includeBrowsingPath,
                    const std::string& rootDir, platform::TStringList& list);
/// The active project's own file, recorded through `hooks`; nothing without a project.
void AddProjectFileOf(const TSearchSnapshot& ide, TSearchHooks& hooks);
/// The unit adder's extensions: ".pas", ".dcu", then Free Pascal's ".pp" and ".ppu".
void UnitFileExtensions(platform::TStringList& list);
/// The project finder's extensions: project and project-group files, Lazarus's ".lpr", ".lpi" and
/// ".lpk" last.
void ProjectFileExtensions(platform::TStringList& list);
/// The project finder's folders: the comma text of folders, each with a trailing separator.
void ProjectSearchDirs(const std::string& commaText, platform::TStringList& list);

} // namespace lokset

#pragma once
// A finder's search run in the background for the language server: the search engine's walk on
// a thread of its own, its results readable while it goes on. Queries answer from what the walk
// has found so far and say whether it has ended, so that none waits for a walk of the whole path.

#include "search/uSearchEngine.h"
#include "search/uSearchResults.h"

#include "platform/uStringList.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lsp {

/// What a search looks for, as one finder dialog would answer its hooks.
struct TSearchSpec {
    platform::TStringList Extensions;
    platform::TStringList Dirs;
    bool KeepExtensions = true; ///< false: listed by unit name (Add Unit)
    bool ProjectFile = true;    ///< the active project's own file is added last
    lokset::TSearchSnapshot Ide;
};

struct TFoundFile {
    std::string Name, Path;
};

class TBackgroundSearch final : private lokset::TSearchHooks {
public:
    /// Starts the walk at once. `done` is called on the walk's thread when it has ended (not
    /// when it was stopped); `log` gets the walk's error, if one ended it.
    TBackgroundSearch(TSearchSpec spec, std::function<void()> done,
                      std::function<void(const std::string&)> log);
    /// Stops the walk and waits for its thread.
    ~TBackgroundSearch();
    TBackgroundSearch(const TBackgroundSearch&) = delete;
    TBackgroundSearch& operator=(const TBackgroundSearch&) = delete;

    /// True once the walk has ended. Any thread.
    bool Done() const { return FDone; }
    /// Waits until the walk has ended or `stop` answers true (polled every few milliseconds);
    /// true when it has ended.
    bool WaitDone(const std::function<bool()>& stop);

    /// The files found so far whose name contains `text` (letter case ignored), in the finder's
    /// order, with the finder's first item moved to the front; at most `limit`. Any thread.
    std::vector<TFoundFile> Matching(const std::string& text, size_t limit);
    /// The path found for a name (letter case ignored), or none. Any thread.
    bool FindPath(const std::string& name, std::string& path);
    /// Every name found so far, in order. Any thread.
    std::vector<std::string> Names();
    /// Takes in a file that appeared after the walk read its folder (created, saved, opened):
    /// listed when it stands in one of the searched folders with one of the extensions and is
    /// not listed yet; true when it is listed now. Any thread.
    bool Notice(const std::string& path);

private:
    void GetExtensions(platform::TStringList& list) override;
    void GetSearchDirs(platform::TStringList& list) override;
    bool SearchSubdirs() override;
    void AddProjectFile() override;
    void AddResult(const std::string& fileName, const std::string& dir) override;
    void Walk();

    TSearchSpec FSpec;
    std::function<void()> FOnDone;
    std::function<void(const std::string&)> FLog;
    lokset::TSearchResults FResults;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FDone{false};
    std::mutex FDoneLock;
    std::condition_variable FDoneSignal;
    std::thread FThread; // last: it starts once everything else is there
};

} // namespace lsp

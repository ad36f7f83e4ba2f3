#pragma once
// The add-in's identifier index and its background refresh: one index per add-in session, kept
// up to date on a thread of its own while the Find Declaring Unit dialog answers from what the
// index already holds. A refresh is asked for on the main thread with the IDE's answers of that
// moment; a newer request ends the running refresh early (it keeps what it finished) and takes
// its place. The end of each refresh is reported on the main thread.
//
// Threads: the public operations are the main thread's. The refresh thread calls only the index's
// Refresh and PreparePrefixLookups, the scope's walk over the file system, and Synchronize to
// report.

#include "search/uSearchEngine.h"

#include "index/uIdentifierIndex.h"
#include "platform/uThreads.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lokset {

class TIndexRefresher {
public:
    /// Opens the index's database at `databasePath` and starts the refresh thread, which waits
    /// for a request. Raises the index's error when no database can be opened there. The
    /// index's notes (a database moved aside and rebuilt) go to the IDE's message view.
    explicit TIndexRefresher(const std::string& databasePath = identifiers::DefaultDatabasePath());
    /// Ends the running refresh at its next file and waits for the thread.
    ~TIndexRefresher();
    TIndexRefresher(const TIndexRefresher&) = delete;
    TIndexRefresher& operator=(const TIndexRefresher&) = delete;

    /// The index, for lookups: they answer from what is there while a refresh runs.
    const identifiers::TIdentifierIndex& Index() const { return *FIndex; }

    /// Refreshes the units the Add Unit search finds with the IDE's answers `ide`, in its order,
    /// and the compiler's own folders when the IDE names no library nor browsing path.
    void Refresh(TSearchSnapshot ide, std::string rootDir);
    /// Whether a refresh runs or waits to run.
    bool Refreshing() const;

    /// Runs on the main thread after each refresh that ended with no other one waiting; none for
    /// nothing. The caller clears it before it goes.
    void SetOnRefreshed(std::function<void()> onRefreshed)
    {
        FOnRefreshed = std::move(onRefreshed);
    }

    /// An error of the last refresh ("" for none), as shown in its error box.
    const std::string& LastError() const { return FLastError; }

private:
    struct TRequest {
        TSearchSnapshot Ide;
        std::string RootDir;
    };
    class TRefreshThread : public platform::TThread {
    public:
        explicit TRefreshThread(TIndexRefresher& owner) : FOwner(owner) {}
        ~TRefreshThread() override;
        using TThread::Synchronize;

    protected:
        void Execute() override { FOwner.Run(*this); }

    private:
        TIndexRefresher& FOwner;
    };

    void Run(TRefreshThread& thread);
    void RefreshOnce(const TRequest& request, TRefreshThread& thread);
    void Report(TRefreshThread& thread, const std::string& error, bool namesOnly,
                const std::string& compilerNote);
    /// Shows the notes gathered so far in the message view (main thread).
    void ShowNotes();

    std::unique_ptr<identifiers::TIdentifierIndex> FIndex;

    // FLock guards the four after FWake; FWake wakes the thread for a request or the stop.
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::optional<TRequest> FPending;
    bool FRunning = false;
    bool FStopping = false;
    std::vector<std::string> FNotes;      // the index's, from whichever thread, until shown
    std::atomic<bool> FSuperseded{false}; // a newer request waits: the running one ends early

    // Main thread only.
    std::function<void()> FOnRefreshed;
    std::string FLastError;
    bool FNamesOnlyShown = false;
    bool FNoCompilerShown = false;

    // Last: the thread goes first, before what it uses.
    std::unique_ptr<TRefreshThread> FThread;
};

} // namespace lokset

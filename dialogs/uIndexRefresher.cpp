#include "uIndexRefresher.h"

#include "search/uIndexScope.h"

#include "ide/uIDEHelpers.h"
#include "platform/uDialogs.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace lokset {

namespace {

const char* const kCaption = "Find Declaring Unit";

// The refresh leaves a processor to the main thread, so that typing stays quick meanwhile.
unsigned RefreshThreads()
{
    return std::max(1u, std::thread::hardware_concurrency() - 1);
}

} // namespace

TIndexRefresher::TIndexRefresher(const std::string& databasePath)
{
    FIndex = std::make_unique<identifiers::TIdentifierIndex>(databasePath,
                                                             [this](const std::string& note) {
                                                                 std::lock_guard lock(FLock);
                                                                 FNotes.push_back(note);
                                                             });
    ShowNotes();
    FThread = std::make_unique<TRefreshThread>(*this);
    FThread->Start();
}

TIndexRefresher::~TIndexRefresher()
{
    {
        std::lock_guard lock(FLock);
        FStopping = true;
        FPending.reset();
    }
    FSuperseded = true;
    FWake.notify_all();
    FThread->Terminate();
    FThread->WaitFor();
}

TIndexRefresher::TRefreshThread::~TRefreshThread()
{
    // The body runs on the owner's members: it has ended before the owner's destructor returns.
    WaitFor();
}

void TIndexRefresher::Refresh(TSearchSnapshot ide, std::string rootDir)
{
    {
        std::lock_guard lock(FLock);
        FPending = TRequest{std::move(ide), std::move(rootDir)};
        if (FRunning)
            FSuperseded = true;
    }
    FWake.notify_all();
}

bool TIndexRefresher::Refreshing() const
{
    std::lock_guard lock(FLock);
    return FRunning || FPending.has_value();
}

void TIndexRefresher::Run(TRefreshThread& thread)
{
    for (;;) {
        TRequest request;
        {
            std::unique_lock lock(FLock);
            FWake.wait(lock, [this] { return FStopping || FPending.has_value(); });
            if (FStopping)
                return;
            request = std::move(*FPending);
            FPending.reset();
            FRunning = true;
            FSuperseded = false;
        }
        RefreshOnce(request, thread);
    }
}

void TIndexRefresher::RefreshOnce(const TRequest& request, TRefreshThread& thread)
{
    std::string error, compilerNote;
    bool namesOnly = false;
    try {
        request.Ide.Check();
        auto ended = [this, &thread] { return FSuperseded.load() || thread.Terminated(); };
        const std::vector<std::string> compilerFolders =
            CompilerFoldersOf(request.Ide, compilerNote);
        const TIndexScope scope =
            IndexScopeOf(request.Ide, request.RootDir, ended, compilerFolders);
        // A walk cut short gives part of the folders: the index keeps its last whole scope.
        if (!ended()) {
            const identifiers::TRefreshStats stats =
                FIndex->Refresh(scope.Units, scope.Includes, RefreshThreads(), ended);
            namesOnly = stats.CompiledReaderMissing;
            // The dialog's prefix lookups answer from a table of the names in order: made here,
            // the first key typed after the refresh does not wait for it.
            if (!ended())
                FIndex->PreparePrefixLookups();
        }
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error";
    }
    {
        std::lock_guard lock(FLock);
        FRunning = false;
        // A newer request reports for both; a stop reports nothing.
        if (FPending || FStopping)
            return;
    }
    Report(thread, error, namesOnly, compilerNote);
}

void TIndexRefresher::Report(TRefreshThread& thread, const std::string& error, bool namesOnly,
                             const std::string& compilerNote)
{
    try {
        thread.Synchronize([this, &error, namesOnly, &compilerNote] {
            {
                // The add-in is going: nobody is left to tell.
                std::lock_guard lock(FLock);
                if (FStopping)
                    return;
            }
            ShowNotes();
            if (namesOnly && !std::exchange(FNamesOnlyShown, true))
                AddToolMessage("",
                               "ppudump was not found: compiled units without their source are "
                               "listed by name only",
                               kCaption, 0, 0);
            if (!compilerNote.empty() && !std::exchange(FNoCompilerShown, true))
                AddToolMessage("", compilerNote, kCaption, 0, 0);
            FLastError = error;
            if (FOnRefreshed)
                FOnRefreshed();
            if (!error.empty())
                platform::MessageBox(error, kCaption, platform::MB_OK | platform::MB_ICONERROR);
        });
    } catch (...) {
        // The step's own failure (a box that could not be shown) ends nothing but the report.
    }
}

void TIndexRefresher::ShowNotes()
{
    std::vector<std::string> notes;
    {
        std::lock_guard lock(FLock);
        notes.swap(FNotes);
    }
    for (const std::string& note : notes)
        AddToolMessage("", note, kCaption, 0, 0);
}

} // namespace lokset

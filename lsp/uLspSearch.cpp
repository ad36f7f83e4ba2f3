/*
 * Runs one file search on its own thread and answers queries from what it has found so far. The
 * walk asks this object for folders and extensions through the hooks, which answer from FSpec, and
 * hands files to AddResult, which fills FResults. Queries and Notice work on the same FResults.
 * FSpec does not change after construction, so threads read it without a lock.
 */
#include "uLspSearch.h"

#include "search/uNameMatch.h"

#include "platform/uSysUtils.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>

namespace lsp {

TBackgroundSearch::TBackgroundSearch(TSearchSpec spec, std::function<void()> done,
                                     std::function<void(const std::string&)> log)
    : FSpec(std::move(spec)), FOnDone(std::move(done)), FLog(std::move(log)),
      FThread([this] { Walk(); })
{
}

TBackgroundSearch::~TBackgroundSearch()
{
    // A stopped walk may leave FDone false, so a WaitDone still running then depends on its own
    // `stop`.
    FStop = true;
    FThread.join();
}

void TBackgroundSearch::Walk()
{
    lokset::TSearchWalk walk([this] { return FStop.load(); });
    bool completed = false;
    try {
        completed = walk.Run(*this, FSpec.Ide);
        FResults.Settle();
    } catch (const std::exception& e) {
        if (FLog)
            FLog(std::string("the search stopped: ") + e.what());
        completed = true; // what it found is all it will find
    }
    if (!completed)
        return;
    {
        // Set under the lock, so that a waiter between its test of FDone and its wait cannot miss
        // the signal.
        std::lock_guard lock(FDoneLock);
        FDone = true;
    }
    FDoneSignal.notify_all();
    // Called without the lock. It runs on FThread, so it must not destroy this object: the
    // destructor would join its own thread.
    if (FOnDone)
        FOnDone();
}

bool TBackgroundSearch::WaitDone(const std::function<bool()>& stop)
{
    std::unique_lock lock(FDoneLock);
    while (!FDone) {
        if (stop && stop())
            return false;
        // The wait is timed because nothing signals a change in `stop`. `stop` is called with
        // FDoneLock held and must not call WaitDone on this object.
        FDoneSignal.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<TFoundFile> TBackgroundSearch::Matching(const std::string& text, size_t limit)
{
    return FResults.Read([&](const lokset::TNameList& names) {
        std::vector<int> rows;
        names.ForEachIndexContaining(platform::UpperCase(text),
                                     [&](int row) { rows.push_back(row); });
        // An index into `rows`, not a row of `names`; negative when there is none. With rows 4, 9,
        // 12 and first 1, the answer is 9, 4, 12, or 9, 4 at limit 2.
        const int first =
            lokset::FirstSelection(
                int(rows.size()), [&](int i) { return names.Name(rows[size_t(i)]); }, text)
                .Row;
        std::vector<TFoundFile> found;
        const auto take = [&](int row) {
            found.push_back({std::string(names.Name(row)), names.Path(row)});
        };
        if (first >= 0 && limit > 0)
            take(rows[size_t(first)]);
        for (size_t i = 0; i < rows.size() && found.size() < limit; ++i)
            if (int(i) != first)
                take(rows[i]);
        return found;
    });
}

bool TBackgroundSearch::FindPath(const std::string& name, std::string& path)
{
    return FResults.FindPath(name, path);
}

bool TBackgroundSearch::Notice(const std::string& path)
{
    const std::filesystem::path file(path);
    const std::string fileName = file.filename().string();
    std::string dir = file.parent_path().string();
    // Lets "/src/" and "/src" compare equal, while "/" itself is kept. Paths are compared as text,
    // without resolving links.
    const auto bare = [](std::string d) {
        while (d.size() > 1 && d.back() == '/')
            d.pop_back();
        return d;
    };
    bool searched = false;
    for (int i = 0; i < FSpec.Dirs.Count() && !searched; ++i)
        searched = bare(FSpec.Dirs[i]) == bare(dir);
    bool wanted = false;
    const std::string ext = file.extension().string();
    for (int i = 0; i < FSpec.Extensions.Count() && !wanted; ++i)
        wanted = platform::SameText(FSpec.Extensions[i], ext);
    std::error_code ec;
    // The disk is asked only once folder and extension fit. With `ec` a failed check counts as no
    // file instead of throwing.
    if (!searched || !wanted || !std::filesystem::is_regular_file(file, ec))
        return false;
    std::string listed;
    const std::string name(lokset::DisplayName(fileName, FSpec.KeepExtensions));
    // A name already listed keeps its path, even if the new file stands in another folder.
    if (FResults.FindPath(name, listed))
        return false;
    FResults.Add(fileName, bare(dir) + "/", FSpec.KeepExtensions);
    return true;
}

std::vector<std::string> TBackgroundSearch::Names()
{
    return FResults.Names();
}

void TBackgroundSearch::GetExtensions(platform::TStringList& list)
{
    list = FSpec.Extensions;
}

void TBackgroundSearch::GetSearchDirs(platform::TStringList& list)
{
    list = FSpec.Dirs;
}

bool TBackgroundSearch::SearchSubdirs()
{
    // Only the folders in FSpec.Dirs are read, which is why Notice compares just the file's parent
    // folder.
    return false;
}

void TBackgroundSearch::AddProjectFile()
{
    if (FSpec.ProjectFile)
        lokset::AddProjectFileOf(FSpec.Ide, *this);
}

void TBackgroundSearch::AddResult(const std::string& fileName, const std::string& dir)
{
    FResults.Add(fileName, dir, FSpec.KeepExtensions);
}

} // namespace lsp

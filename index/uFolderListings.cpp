#include "index/uFolderListings.h"

#include "platform/uFileSystem.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace identifiers {

namespace {

constexpr uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

int64_t Nanoseconds(const timespec& t)
{
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool SameStatus(const TFolderListing& listing, const struct stat& status)
{
    return !listing.Racy && listing.MTimeNs == Nanoseconds(status.st_mtim) &&
           listing.Device == uint64_t(status.st_dev) && listing.Inode == uint64_t(status.st_ino);
}

} // namespace

TFolderListings& TFolderListings::Instance()
{
    static TFolderListings listings;
    return listings;
}

TFolderListings::TFolderListings() : FNotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

uint64_t TFolderListings::Sync()
{
    const std::lock_guard lock(FLock);
    if (FNotify < 0)
        return FGeneration;
    alignas(inotify_event) char buffer[8192];
    bool dropped = false;
    for (;;) {
        const ssize_t n = ::read(FNotify, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (const char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                // Changes were lost: nothing read before is trusted.
                FListings.clear();
                dropped = true;
                continue;
            }
            const auto watch = FWatched.find(event->wd);
            if (watch == FWatched.end())
                continue;
            // Counted even when no listing is kept yet: one may be being read.
            dropped = true;
            for (const std::string& dir : watch->second)
                FListings.erase(dir);
            if (event->mask & IN_IGNORED)
                FWatched.erase(watch); // the folder went away, and the watch with it
        }
    }
    FGeneration += dropped;
    return FGeneration;
}

std::shared_ptr<const TFolderListing> TFolderListings::Of(const std::string& dir)
{
    const char* name = dir.empty() ? "." : dir.c_str();
    {
        const std::lock_guard lock(FLock);
        const auto at = FListings.find(dir);
        if (at != FListings.end() && at->second->Watched)
            return at->second;
    }
    struct stat status;
    if (::stat(name, &status) != 0 || !S_ISDIR(status.st_mode))
        return nullptr;
    uint64_t generation;
    {
        const std::lock_guard lock(FLock);
        const auto at = FListings.find(dir);
        if (at != FListings.end() && SameStatus(*at->second, status))
            return at->second;
        generation = FGeneration;
    }
    // The watch first, so that a change while the folder is read is reported.
    const int watch = FNotify >= 0 ? inotify_add_watch(FNotify, name, kWatchedChanges) : -1;
    if (watch >= 0) {
        const std::lock_guard lock(FLock);
        std::vector<std::string>& dirs = FWatched[watch];
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end())
            dirs.push_back(dir);
    }
    auto listing = std::make_shared<TFolderListing>();
    listing->Watched = watch >= 0;
    listing->MTimeNs = Nanoseconds(status.st_mtim);
    listing->Device = uint64_t(status.st_dev);
    listing->Inode = uint64_t(status.st_ino);
    // A file system stamps changes with a clock of coarse ticks: a file added in the tick of
    // the read could leave the time as it was.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    listing->Racy = Nanoseconds(now) - listing->MTimeNs < 2000000000;
    std::vector<platform::TDirEntry> entries;
    if (!platform::ReadDirectory(dir, entries))
        return nullptr;
    for (platform::TDirEntry& e : entries)
        if (!e.IsDirectory) {
            listing->ByName.Insert(TNameTable::Hash(e.Name), uint32_t(listing->Names.size()));
            listing->Names.push_back(std::move(e.Name));
        }
    const std::lock_guard lock(FLock);
    // A change taken in while the folder was read may have come after the read: this listing
    // serves the caller, and the next one reads the folder again.
    if (FGeneration == generation)
        FListings[dir] = listing;
    return listing;
}

} // namespace identifiers

#include "uFolderIndex.h"

#include "platform/uFileSystem.h"
#include "platform/uSysUtils.h"

#include <sys/stat.h>

#include <ctime>
#include <mutex>
#include <vector>

namespace workbench {

namespace {

bool operator==(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool operator<(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

struct TReading {
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Modified{};
    std::shared_ptr<const TFolderNames> Names;
};

// Few folders hold the files of a project; past this many the index starts afresh.
constexpr size_t cMaxFolders = 256;

std::mutex gLock;
std::unordered_map<std::string, TReading> gFolders;
int gHolders = 0;
std::unordered_map<std::string, std::shared_ptr<const TFolderNames>> gHeld;

} // namespace

TFolderReadingsHeld::TFolderReadingsHeld()
{
    std::lock_guard guard(gLock);
    ++gHolders;
}

TFolderReadingsHeld::~TFolderReadingsHeld()
{
    std::lock_guard guard(gLock);
    if (--gHolders == 0)
        gHeld.clear();
}

std::shared_ptr<const TFolderNames> KnownFolderNames(const std::string& folder)
{
    {
        std::lock_guard guard(gLock);
        if (gFolders.find(folder) == gFolders.end())
            return nullptr;
    }
    struct stat status;
    if (::stat(folder.c_str(), &status) != 0)
        return nullptr;
    std::lock_guard guard(gLock);
    const auto known = gFolders.find(folder);
    if (known != gFolders.end() && known->second.Device == status.st_dev &&
        known->second.Inode == status.st_ino && known->second.Modified == status.st_mtim)
        return known->second.Names;
    return nullptr;
}

std::shared_ptr<const TFolderNames> ReadFolderNames(const std::string& folder)
{
    {
        std::lock_guard guard(gLock);
        if (gHolders > 0)
            if (const auto held = gHeld.find(folder); held != gHeld.end())
                return held->second;
    }
    // The clock before the look at the folder: a change made after it gets a later time stamp.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    struct stat status;
    if (folder.empty() || ::stat(folder.c_str(), &status) != 0)
        return nullptr;

    std::lock_guard guard(gLock);
    const auto known = gFolders.find(folder);
    if (known != gFolders.end() && known->second.Device == status.st_dev &&
        known->second.Inode == status.st_ino && known->second.Modified == status.st_mtim) {
        if (gHolders > 0)
            gHeld[folder] = known->second.Names;
        return known->second.Names;
    }
    std::vector<platform::TDirEntry> entries;
    if (!platform::ReadDirectory(folder, entries))
        return nullptr;
    auto names = std::make_shared<TFolderNames>();
    names->reserve(entries.size());
    for (platform::TDirEntry& e : entries)
        names->emplace(platform::LowerCase(e.Name), std::move(e.Name));
    if (gHolders > 0)
        gHeld[folder] = names; // also one made within the clock tick: it is held, not kept
    // A change within the clock tick of the last one would not move the time stamp: such a
    // reading is used once and not kept.
    if (status.st_mtim < now) {
        if (gFolders.size() >= cMaxFolders)
            gFolders.clear();
        gFolders[folder] = TReading{status.st_dev, status.st_ino, status.st_mtim, names};
    } else if (known != gFolders.end()) {
        gFolders.erase(known);
    }
    return names;
}

} // namespace workbench

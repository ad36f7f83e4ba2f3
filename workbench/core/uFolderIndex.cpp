#include "uFolderIndex.h"

#include "platform/uFileSystem.h"
#include "platform/uSysUtils.h"

#include <sys/stat.h>

#include <ctime>
#include <mutex>
#include <unordered_map>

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

struct TFolder {
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Modified{};
    std::unordered_multimap<std::string, std::string> ByLowerName;
};

// Few folders hold the files of a project; past this many the index starts afresh.
constexpr size_t cMaxFolders = 256;

std::mutex gLock;
std::unordered_map<std::string, TFolder> gFolders;

} // namespace

std::optional<std::vector<std::string>> NamesIgnoringCase(const std::string& folder,
                                                          const std::string& name)
{
    std::vector<std::string> names;
    // The clock before the look at the folder: a change made after it gets a later time stamp.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    struct stat status;
    if (folder.empty() || ::stat(folder.c_str(), &status) != 0)
        return std::nullopt;
    const std::string key = platform::LowerCase(name);

    std::lock_guard guard(gLock);
    auto known = gFolders.find(folder);
    const bool fresh = known != gFolders.end() && known->second.Device == status.st_dev &&
                       known->second.Inode == status.st_ino &&
                       known->second.Modified == status.st_mtim;
    if (!fresh) {
        std::vector<platform::TDirEntry> entries;
        if (!platform::ReadDirectory(folder, entries))
            return std::nullopt;
        TFolder read{status.st_dev, status.st_ino, status.st_mtim, {}};
        read.ByLowerName.reserve(entries.size());
        for (platform::TDirEntry& e : entries)
            read.ByLowerName.emplace(platform::LowerCase(e.Name), std::move(e.Name));
        auto [first, last] = read.ByLowerName.equal_range(key);
        for (auto it = first; it != last; ++it)
            names.push_back(it->second);
        // A change within the clock tick of the last one would not move the time stamp: such a
        // reading is used once and not kept.
        if (status.st_mtim < now) {
            if (gFolders.size() >= cMaxFolders)
                gFolders.clear();
            gFolders[folder] = std::move(read);
        } else if (known != gFolders.end()) {
            gFolders.erase(known);
        }
    } else {
        auto [first, last] = known->second.ByLowerName.equal_range(key);
        for (auto it = first; it != last; ++it)
            names.push_back(it->second);
    }
    return names;
}

} // namespace workbench

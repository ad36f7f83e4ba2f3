/*
 * Turns stat results into comparable stamps, and keeps folder stamps in per-thread maps that one
 * shared atomic counter makes stale together.
 */
#include "index/uFileStamp.h"

#include <sys/stat.h>

#include <atomic>
#include <unordered_map>

namespace identifiers {

TFileStamp StampOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return {};
    return {static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

namespace {
std::atomic<uint64_t> gFolderStampsGeneration{1};
}

void ForgetFolderStamps()
{
    ++gFolderStampsGeneration;
}

TFileStamp KeptFolderStampOf(const std::string& path)
{
    thread_local uint64_t generation = 0;
    thread_local std::unordered_map<std::string, TFileStamp> kept;
    // Each thread clears only its own map, at its next call after a bump, so the maps need no
    // lock.
    if (const uint64_t now = gFolderStampsGeneration.load(); now != generation) {
        kept.clear();
        generation = now;
    }
    const auto at = kept.find(path);
    if (at != kept.end())
        return at->second;
    // A missing folder's Size -1 is kept too, so a folder created later goes unseen until the next
    // bump.
    return kept.emplace(path, FolderStampOf(path)).first->second;
}

TFileStamp FolderStampOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    // Size is a fixed 0, which tells an existing folder from a missing one's -1.
    return {0, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace identifiers

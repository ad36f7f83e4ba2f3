#include "uFileIO.h"

#include "uTemporaryFile.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace workbench {

namespace {

void SetError(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

std::function<void()>& BeforePutInPlace()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void(size_t, const std::string&)>& SyncObserver()
{
    static std::function<void(size_t, const std::string&)> observer;
    return observer;
}

std::string& ScratchFolder()
{
    static std::string folder;
    return folder;
}

// Whether `path` (clean and absolute, links followed) lies below the scratch folder.
bool InScratch(const std::string& path)
{
    const std::string& scratch = ScratchFolder();
    return !scratch.empty() && path.size() > scratch.size() &&
           path.compare(0, scratch.size(), scratch) == 0 && path[scratch.size()] == '/';
}

// A save of a file read through, kept in memory: its bytes, the bytes the file it stands for
// had when the save found it unchanged, and a number that stands for its time.
struct THeldFile {
    std::string Before, After;
    int64_t Version = 0;
};

struct TReadThrough {
    std::function<std::string(const std::string&)> Map;
    TReadThroughBytes Take;                ///< bytes read already of files read through
    std::unordered_set<std::string> Saved; ///< written since the map was set: read as themselves
    std::map<std::string, THeldFile> Held; ///< saved in memory, by the copy's path
    /// The bytes a save's check last read of a file read through, for that save's Before.
    std::unordered_map<std::string, std::string> Checked;
    int64_t Writes = 0;
};

TReadThrough& ReadThrough()
{
    static TReadThrough readThrough;
    return readThrough;
}

// The file a read of `path` takes.
const std::string& ReadPath(const std::string& path, std::string& mapped)
{
    // `mapped` stays empty when no map is set, the path was saved since, or the map answers with
    // an empty string; the path then stands for itself. The caller owns `mapped` because the
    // returned reference may point into it.
    if (ReadThrough().Map && !ReadThrough().Saved.count(path))
        mapped = ReadThrough().Map(path);
    return mapped.empty() ? path : mapped;
}

// The save of `path` held in memory, or null.
const THeldFile* HeldAt(const std::string& path)
{
    if (!ReadThrough().Map)
        return nullptr;
    const auto it = ReadThrough().Held.find(path);
    return it == ReadThrough().Held.end() ? nullptr : &it->second;
}

// Whether a read of `path` takes another file, one that the copy's owner leaves where it is.
bool ReadsThrough(const std::string& path)
{
    std::string mapped;
    ReadPath(path, mapped);
    return !mapped.empty();
}

uint64_t ContentHash(std::string_view bytes)
{
    return std::hash<std::string_view>{}(bytes);
}

// The status part of the stamp of the file a read of `path` takes; errno when there is none.
int StatStamp(const std::string& path, TDiskStamp& stamp)
{
    std::string mapped;
    struct stat status;
    stamp = TDiskStamp{};
    stamp.Known = true;
    if (const THeldFile* held = HeldAt(path)) {
        stamp.Exists = true;
        stamp.Size = int64_t(held->After.size());
        stamp.MTimeNs = held->Version;
        return 0;
    }
    if (::stat(ReadPath(path, mapped).c_str(), &status) != 0)
        return errno;
    stamp.Exists = true;
    stamp.Device = uint64_t(status.st_dev);
    stamp.Inode = uint64_t(status.st_ino);
    stamp.Size = int64_t(status.st_size);
    stamp.MTimeNs = int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    return 0;
}

} // namespace

bool ReadFileStamped(const std::string& path, std::string& bytes, TDiskStamp& stamp,
                     std::string* error, TReadMode mode)
{
    // The status comes from the open file, taken before its bytes are read: one look at it.
    platform::TReadStatus status;
    if (!ReadFileBytes(path, bytes, error, mode, &status))
        return false;
    stamp = TDiskStamp{};
    stamp.Known = true;
    stamp.Exists = true;
    stamp.Device = status.Device;
    stamp.Inode = status.Inode;
    stamp.Size = status.Size;
    stamp.MTimeNs = status.MTimeNs;
    stamp.Hash = ContentHash(bytes);
    return true;
}

TDiskStamp DiskStampOf(const std::string& path, std::string_view bytes)
{
    TDiskStamp stamp;
    StatStamp(path, stamp);
    stamp.Hash = ContentHash(bytes);
    return stamp;
}

TDiskLook LookAtDisk(const std::string& path, const TDiskStamp& stamp, bool readContent)
{
    TDiskLook look;
    if (!stamp.Known)
        return look;
    if (const int err = StatStamp(path, look.Now); err == ENOENT || err == ENOTDIR) {
        look.State = stamp.Exists ? TDiskState::dsDeleted : TDiskState::dsSame;
        return look;
    } else if (err != 0) {
        look.State = TDiskState::dsUnreadable;
        look.Error = "Cannot open file " + Quoted(path) + ": " + std::strerror(err);
        return look;
    }
    look.Now.Hash = stamp.Hash;
    if (stamp.Exists && look.Now.SameStatus(stamp) && !readContent)
        return look;
    if (!ReadFileBytes(path, look.Bytes, &look.Error, TReadMode::Bytes)) {
        look.State = TDiskState::dsUnreadable;
        return look;
    }
    look.Now.Hash = ContentHash(look.Bytes);
    if (!stamp.Exists || look.Now.Size != stamp.Size || look.Now.Hash != stamp.Hash)
        look.State = TDiskState::dsChanged;
    else if (!HeldAt(path) && ReadsThrough(path))
        ReadThrough().Checked[path] = look.Bytes; // what a save held in memory stands in for
    return look;
}

void SetReadThrough(std::function<std::string(const std::string&)> map, TReadThroughBytes take)
{
    TReadThrough& through = ReadThrough();
    through.Map = std::move(map);
    through.Take = through.Map ? std::move(take) : TReadThroughBytes();
    through.Saved.clear();
    through.Held.clear();
    through.Checked.clear();
}

void ForEachHeldWrite(const std::function<void(const std::string& path, const std::string& before,
                                               const std::string& after)>& visit)
{
    for (const auto& [path, held] : ReadThrough().Held)
        visit(path, held.Before, held.After);
}

bool FileExists(const std::string& path)
{
    if (HeldAt(path))
        return true;
    std::error_code ec;
    std::string mapped;
    return fs::is_regular_file(ReadPath(path, mapped), ec);
}

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string* error, TReadMode mode,
                   platform::TReadStatus* status)
{
    if (const THeldFile* held = HeldAt(path)) {
        if (mode == TReadMode::Text && held->After.find('\0') != std::string::npos) {
            SetError(error, "Cannot open file " + Quoted(path) + ": it is a binary file");
            return false;
        }
        if (status)
            *status = {0, 0, int64_t(held->After.size()), held->Version};
        bytes = held->After;
        return true;
    }
    std::string data, reason, mapped;
    const std::string& from = ReadPath(path, mapped);
    platform::TReadStatus taken;
    if (!mapped.empty() && ReadThrough().Take && ReadThrough().Take(mapped, data, taken)) {
        if (status)
            *status = taken;
    } else if (!(mapped.empty()
                     ? platform::ReadRegularFile(from, data, reason, MaxTextFileSize, status)
                     // A file read through was looked at by the map's owner when it set the map.
                     : platform::ReadLookedAtRegularFile(from, data, reason, MaxTextFileSize,
                                                         status))) {
        SetError(error, "Cannot open file " + Quoted(path) + ": " + reason);
        return false;
    }
    if (mode == TReadMode::Text && data.find('\0') != std::string::npos) {
        SetError(error, "Cannot open file " + Quoted(path) + ": it is a binary file");
        return false;
    }
    bytes = std::move(data);
    return true;
}

void SetUnnamedTemporaryFilesAllowed(bool allowed)
{
    TTemporaryFile::SetUnnamedAllowed(allowed);
}

void SetBeforePutInPlace(std::function<void()> hook)
{
    BeforePutInPlace() = std::move(hook);
}

void SetSyncObserver(std::function<void(size_t files, const std::string& folder)> observer)
{
    SyncObserver() = std::move(observer);
}

void SetScratchFolder(const std::string& folder)
{
    ScratchFolder() = folder;
}

bool InScratchFolder(const std::string& path)
{
    return InScratch(path);
}

void RemoveWriteLeftovers(const std::string& folder)
{
    TTemporaryFile::RemoveLeftovers(folder);
}

// A write holds each of its files open until it is in place: thousands of them need more
// descriptors than the usual soft limit (often 1024) allows. For such a write the limit is
// raised as far as the hard limit lets it, and set back when the write is done.
class TDescriptorRoom {
    static constexpr size_t cRoomFrom = 64;

public:
    explicit TDescriptorRoom(size_t files)
    {
        constexpr rlim_t cSpare = 256; // for what the process holds open besides
        // A save of a few files (thousands of them one by one, in a private copy) is not asked
        // about: no limit is that low.
        if (files < cRoomFrom || ::getrlimit(RLIMIT_NOFILE, &FBefore) != 0 ||
            FBefore.rlim_cur == RLIM_INFINITY || rlim_t(files) + cSpare <= FBefore.rlim_cur)
            return;
        rlimit wider = FBefore;
        wider.rlim_cur = FBefore.rlim_max == RLIM_INFINITY
                             ? rlim_t(files) + cSpare
                             : std::min<rlim_t>(FBefore.rlim_max, rlim_t(files) + cSpare);
        FRaised = wider.rlim_cur > FBefore.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &wider) == 0;
    }
    ~TDescriptorRoom()
    {
        if (FRaised)
            ::setrlimit(RLIMIT_NOFILE, &FBefore);
    }
    TDescriptorRoom(const TDescriptorRoom&) = delete;
    TDescriptorRoom& operator=(const TDescriptorRoom&) = delete;

private:
    rlimit FBefore{};
    bool FRaised = false;
};

// From this many files on, the files that replace others are named as they are written: an
// unnamed one costs a link of its own when it is put in place, thousands of them a good part of
// the write. (A write killed on the way then leaves their names, which the next write in the
// folder removes.)
constexpr size_t cNamedFrom = 16;

bool WriteFilesAtomically(const std::vector<TFileWrite>& files, std::string* error,
                          const std::function<void(size_t)>& beforeEach)
{
    // Every file is written before the first is put in place; until then a failure drops them.
    // A file read through into a copy that is removed whole is held in memory instead: nothing
    // on disk stands for it, and its owner takes it from there (ForEachHeldWrite).
    // Declared first, so that it ends last: after every file of the write is closed.
    const TDescriptorRoom room(files.size());
    std::vector<TTemporaryFile> written;
    written.reserve(files.size());
    std::vector<std::optional<std::string>> heldBefore(files.size());
    std::vector<bool> replacing(files.size());
    fs::path folderSeen; // the files of a large write mostly share a folder: looked at once
    // What writers killed before their files were in place left behind in a folder goes before
    // this write adds to it, by a reading of the folder from before when there is one; the other
    // folders are swept when the write is done.
    std::set<fs::path> sweepTried, swept;
    fs::path lastSweepTried;
    for (size_t i = 0; i < files.size(); ++i) {
        const TFileWrite& f = files[i];
        if (ReadThrough().Map && InScratch(f.Path) && (HeldAt(f.Path) || ReadsThrough(f.Path))) {
            std::string before;
            if (const THeldFile* held = HeldAt(f.Path)) {
                before = held->Before;
            } else if (auto checked = ReadThrough().Checked.find(f.Path);
                       checked != ReadThrough().Checked.end()) {
                before = std::move(checked->second);
                ReadThrough().Checked.erase(checked);
            } else if (!ReadFileBytes(f.Path, before, error, TReadMode::Bytes)) {
                return false;
            }
            heldBefore[i] = std::move(before);
            continue;
        }
        std::error_code ec;
        std::string resolved, reason;
        uint32_t mode = 0; // the target's, as the resolving found it: a regular file or none
        if (!platform::ResolveWriteTarget(f.Path, resolved, reason, &mode)) {
            SetError(error, "Cannot write " + Quoted(f.Path) + ": " + reason);
            return false;
        }
        const fs::path target = resolved;
        std::optional<fs::perms> perms;
        const bool exists = mode != 0;
        if (exists) {
            if (!S_ISREG(mode)) {
                SetError(error, "Cannot write " + Quoted(f.Path) + ": not a regular file");
                return false;
            }
            if ((mode & S_IWUSR) == 0) {
                SetError(error, "Cannot write " + Quoted(f.Path) + ": the file is read-only");
                return false;
            }
            perms = fs::perms(mode & 07777);
        } else if (!f.PermissionsFrom.empty()) {
            auto from = fs::status(f.PermissionsFrom, ec);
            if (!ec && fs::is_regular_file(from))
                perms = from.permissions();
        }
        if (!exists && target.parent_path() != folderSeen) {
            if (!fs::is_directory(target.parent_path(), ec)) {
                SetError(error, "Cannot write " + Quoted(f.Path) + ": the folder does not exist");
                return false;
            }
            folderSeen = target.parent_path();
        }
        if (const fs::path folder = target.parent_path();
            folder != lastSweepTried && !InScratch(target.string())) {
            if (sweepTried.insert(folder).second &&
                TTemporaryFile::RemoveLeftoversByKnownNames(folder))
                swept.insert(folder);
            lastSweepTried = folder;
        }
        replacing[i] = exists;
        if (!written.emplace_back().Write(target, f.Bytes, perms, exists, error,
                                          files.size() >= cNamedFrom))
            return false;
    }
    // The new bytes of every file are on disk before the first replaces an old one, so that a
    // crash never leaves a file cut short; the batch is flushed at once, not file by file.
    std::vector<TTemporaryFile*> durable;
    std::set<fs::path> folders;
    for (TTemporaryFile& w : written)
        if (!InScratch(w.Target().string())) {
            durable.push_back(&w);
            folders.insert(w.Target().parent_path());
        }
    if (!durable.empty()) {
        if (SyncObserver())
            SyncObserver()(durable.size(), {});
        if (!TTemporaryFile::Sync(durable, error))
            return false;
    }
    if (BeforePutInPlace())
        BeforePutInPlace()();
    TReplacedFiles replaced; // the old files go when the write is done, together
    for (size_t i = 0, next = 0; i < files.size(); ++i) {
        if (beforeEach)
            beforeEach(i);
        if (heldBefore[i]) {
            TReadThrough& through = ReadThrough();
            through.Held[files[i].Path] = {std::move(*heldBefore[i]), files[i].Bytes,
                                           ++through.Writes};
            continue;
        }
        std::string reason;
        if (replacing[i])
            replaced.Hold(written[next].Target());
        if (!written[next++].PutInPlace(&reason)) {
            // The files before this one are in place already; only the rest can be spared.
            SetError(error, "Cannot write " + Quoted(files[i].Path) + ": " + reason);
            return false;
        }
        if (replacing[i])
            replaced.Replaced();
        if (ReadThrough().Map)
            ReadThrough().Saved.insert(files[i].Path);
    }
    // The new names are on disk too, each folder flushed once, before the caller goes on (a
    // rename deletes the old files only then).
    bool synced = true;
    for (const fs::path& folder : folders) {
        if (SyncObserver())
            SyncObserver()(0, folder.string());
        if (synced && !TTemporaryFile::SyncFolder(folder, error))
            synced = false;
    }
    // What writers killed before their files were in place left behind in these folders. (A
    // scratch folder is removed whole by its owner.)
    for (const fs::path& folder : folders)
        if (!swept.count(folder))
            TTemporaryFile::RemoveLeftovers(folder);
    return synced;
}

} // namespace workbench

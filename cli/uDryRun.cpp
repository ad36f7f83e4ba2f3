#include "uDryRun.h"

#include "uOrderedWork.h"

#include "platform/uFileSystem.h"
#include "workbench/core/uFileIO.h"
#include "workbench/core/uWorkbenchCore.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace tessaly {

namespace {

// True for an absolute path without empty, "." or ".." parts and without a slash at the end:
// one that cleaning leaves as it is.
bool IsClean(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    if (path.size() == 1)
        return true;
    if (path.back() == '/')
        return false;
    for (size_t start = 1; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string Normal(const std::string& path)
{
    // Thousands of files come clean already; their cleaning would cost more than the look.
    if (IsClean(path))
        return path;
    std::error_code ec;
    fs::path p = fs::absolute(path, ec).lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

bool ReadAll(const std::string& path, std::string& bytes, std::string* reason = nullptr)
{
    std::string why;
    if (platform::ReadRegularFile(path, bytes, why))
        return true;
    if (reason)
        *reason = why;
    return false;
}

// The folders of `path` from the root down: "/a/b" gives "/", "a", "b".
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    for (const fs::path& part : fs::path(path))
        if (!part.empty())
            parts.push_back(part.string());
    return parts;
}

// Looks at files folder by folder: through a handle on the open folder a file's status costs the
// walk of its own name only, not of its whole path, which counts for thousands of files.
class TFolderStatus {
public:
    TFolderStatus() = default;
    TFolderStatus(const TFolderStatus&) = delete;
    TFolderStatus& operator=(const TFolderStatus&) = delete;
    ~TFolderStatus() { Close(); }

    /// As ::stat (links followed): true with `status` filled in.
    bool Stat(const std::string& path, struct stat& status)
    {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash + 1 == path.size())
            return ::stat(path.c_str(), &status) == 0;
        const std::string_view folder(path.data(), slash == 0 ? 1 : slash);
        if (!FOpened || folder != FFolder) {
            Close();
            FFolder.assign(folder);
#ifdef O_PATH
            FFd = ::open(FFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
            FFd = ::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
            FOpened = true;
        }
        if (FFd < 0) // a folder that cannot be opened is looked through by the whole path
            return ::stat(path.c_str(), &status) == 0;
        return ::fstatat(FFd, path.c_str() + slash + 1, &status, 0) == 0;
    }

private:
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
        FOpened = false;
    }

    std::string FFolder;
    int FFd = -1;
    bool FOpened = false;
};

struct TLook {
    bool Found = false;
    struct stat Status {};
    /// A regular file its owner may write (one read through) is read, too: Bytes, with the
    /// status of the open file before the read.
    bool Read = false;
    std::string Bytes;
    platform::TReadStatus ReadStatus;
};

// Whether a file of this status stays where it is and is read through.
bool StaysInPlace(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_size <= platform::MaxReadFileSize &&
           (status.st_mode & S_IWUSR) != 0;
}

// A thread is started only for a run of this many looks at least: a small project's files are
// looked at sooner on the calling thread alone.
constexpr size_t cLooksPerThread = 1000;
constexpr unsigned cMaxLookThreads = 8;

// Runs `run(begin, end)` over runs of the numbers 0 .. count-1 that together cover them, each run
// on a thread of its own (with a table of descriptors of its own: opens and closes on several
// threads of one table wait for each other's hold of it) when there are enough of them.
void RunOnThreads(size_t count, const std::function<void(size_t, size_t)>& run)
{
    const size_t threads = std::min<size_t>(
        {size_t(ProcessorCount()), size_t(cMaxLookThreads), count / cLooksPerThread});
    if (threads <= 1) {
        run(0, count);
        return;
    }
    const size_t perThread = (count + threads - 1) / threads;
    std::vector<std::thread> pool;
    for (size_t begin = perThread; begin < count; begin += perThread) {
        const size_t end = std::min(count, begin + perThread);
        try {
            pool.emplace_back([&run, begin, end] {
#if defined(CLONE_FILES) && !defined(__SANITIZE_THREAD__)
                // The thread sanitizer keeps one table of descriptors for the process and
                // would take the same number open on two threads for a race.
                ::unshare(CLONE_FILES);
#endif
                run(begin, end);
            });
        } catch (const std::system_error&) { // no thread to be had: this one works instead
            run(begin, end);
        }
    }
    run(0, perThread);
    for (std::thread& t : pool)
        t.join();
}

// The status of each file (links followed), in order, and the bytes of each that is read through.
// Thousands of files are most of the time a copy of a large project takes, and each stands
// alone: they are shared out over a few threads in runs of neighbouring paths, so that each
// thread keeps a folder open for its run. A file that cannot be read here is read again when the
// command reads it, which then tells why.
std::vector<TLook> LookAt(const std::vector<const std::string*>& paths, bool read)
{
    std::vector<TLook> looks(paths.size());
    auto lookAtRun = [&](size_t begin, size_t end) {
        TFolderStatus folderStatus; // the paths come sorted, so each folder's together
        std::string reason;
        for (size_t i = begin; i < end; ++i) {
            TLook& look = looks[i];
            look.Found = folderStatus.Stat(*paths[i], look.Status);
            if (read && look.Found && StaysInPlace(look.Status))
                look.Read = platform::ReadLookedAtRegularFile(
                    *paths[i], look.Bytes, reason, platform::MaxReadFileSize, &look.ReadStatus);
        }
    };
    RunOnThreads(paths.size(), lookAtRun);
    return looks;
}

// The folder of a clean absolute path, as its parent_path() gives it.
std::string_view FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return std::string_view(path.data(), slash == 0 ? 1 : slash);
}

std::string Join(const std::string& root, const std::string& rest)
{
    if (rest.empty())
        return root;
    return root == "/" ? "/" + rest : root + "/" + rest;
}

} // namespace

TDryRunTree::TDryRunTree()
{
    if (!FScratch.Path().empty()) {
        // With its links followed: the core compares the paths it writes, so resolved, with it.
        std::error_code ec;
        const fs::path real = fs::canonical(FScratch.Path(), ec);
        FDir = Normal(ec ? FScratch.Path() : real.string());
    } else {
        FDirError = FScratch.Error();
    }
    // The copy is removed whole at the end: what is saved into it need not survive a crash.
    if (!FDir.empty())
        workbench::SetScratchFolder(FDir);
}

TDryRunTree::~TDryRunTree()
{
    if (!FDir.empty())
        workbench::SetScratchFolder({});
    if (FReading)
        workbench::SetReadThrough({});
    if (FAliasing)
        workbench::SetWrittenPathAlias({});
}

void TDryRunTree::AddFile(const std::string& path)
{
    std::error_code ec;
    std::string normal = Normal(path);
    // Anything but a missing file is copied: one that cannot be read (a FIFO, a link loop) then
    // stops the build with the reason, rather than looking absent to the command.
    if (fs::status(normal, ec).type() != fs::file_type::not_found) {
        FFiles.push_back(normal); // Build drops a second mention
    } else {
        // Its folder still counts: a relative path that leads out of the copy would reach the
        // user's own files.
        FFolders.push_back(fs::path(normal).parent_path().string());
    }
}

void TDryRunTree::AddFileOf(const std::string& path, const std::string& owner)
{
    FFilesOf.emplace_back(Normal(path), Normal(owner));
}

void TDryRunTree::SetReadAhead(bool read)
{
    FReadAhead = read;
}

void TDryRunTree::AddReadThrough(const std::string& path)
{
    FReadThrough.push_back(Normal(path)); // Build sorts them out
}

bool TDryRunTree::IsReadThrough(const std::string& realPath) const
{
    return std::binary_search(FReadThrough.begin(), FReadThrough.end(), realPath);
}

void TDryRunTree::AddFolder(const std::string& path)
{
    FFolders.push_back(Normal(path));
}

bool TDryRunTree::Build(std::string* error)
{
    auto fail = [&](const std::string& message) {
        if (error)
            *error = message;
        return false;
    };
    if (FDir.empty())
        return fail("Cannot create a temporary folder for the dry run: " + FDirError);
    std::sort(FFiles.begin(), FFiles.end());
    FFiles.erase(std::unique(FFiles.begin(), FFiles.end()), FFiles.end());

    // What is read through is only looked at: a missing file counts for its folder, a read-only
    // one is copied after all, and a special file refuses the run as an unreadable copy would.
    std::sort(FReadThrough.begin(), FReadThrough.end());
    FReadThrough.erase(std::unique(FReadThrough.begin(), FReadThrough.end()), FReadThrough.end());
    std::vector<const std::string*> toLook;
    for (const std::string& f : FReadThrough)
        if (!std::binary_search(FFiles.begin(), FFiles.end(), f))
            toLook.push_back(&f);
    std::vector<TLook> looks = LookAt(toLook, FReadAhead);
    std::vector<std::string> through;
    bool copiedMore = false;
    FReadBytes.clear();
    for (size_t i = 0; i < toLook.size(); ++i) {
        const std::string& f = *toLook[i];
        TLook& look = looks[i];
        const bool found = look.Found;
        const struct stat& status = look.Status;
        std::string reason;
        if ((!found || !S_ISREG(status.st_mode) || status.st_size > platform::MaxReadFileSize) &&
            !platform::CheckReadablePath(f, reason))
            return fail("Cannot read \"" + f + "\": " + reason);
        if (!found) {
            FFolders.push_back(fs::path(f).parent_path().string());
        } else if ((status.st_mode & S_IWUSR) == 0) {
            FFiles.push_back(f);
            copiedMore = true;
        } else {
            through.push_back(f);
            FReadBytes.push_back({look.Read, false, std::move(look.Bytes), look.ReadStatus});
        }
    }
    FReadThrough = std::move(through); // sorted still: looked up by a binary search
    if (FUnneeded)
        for (TReadBytes& read : FReadBytes)
            if (read.Held && FUnneeded(read.Bytes)) {
                read.Held = false;
                read.SetAside = true;
                std::string().swap(read.Bytes);
            }
    for (auto& [f, owner] : FFilesOf) {
        const auto it = std::lower_bound(FReadThrough.begin(), FReadThrough.end(), owner);
        const bool setAside = it != FReadThrough.end() && *it == owner &&
                              FReadBytes[size_t(it - FReadThrough.begin())].SetAside;
        if (!setAside) {
            std::error_code ec;
            if (fs::status(f, ec).type() != fs::file_type::not_found) {
                FFiles.push_back(std::move(f));
                copiedMore = true;
            }
        }
    }
    FFilesOf.clear();
    if (copiedMore) {
        std::sort(FFiles.begin(), FFiles.end());
        FFiles.erase(std::unique(FFiles.begin(), FFiles.end()), FFiles.end());
    }
    // Files of a folder come together in path order: its name is taken once per run of them.
    std::set<std::string> throughFolders;
    std::string_view lastFolder;
    for (const std::string& f : FReadThrough) {
        const std::string_view folder = FolderOf(f);
        if (folder != lastFolder)
            lastFolder = *throughFolders.emplace(folder).first;
    }
    FFolders.insert(FFolders.end(), throughFolders.begin(), throughFolders.end());

    std::vector<std::string> common;
    bool first = true;
    auto meet = [&](const std::string& folder) {
        std::vector<std::string> parts = Components(folder);
        if (first) {
            common = parts;
            first = false;
            return;
        }
        size_t n = 0;
        while (n < common.size() && n < parts.size() && common[n] == parts[n])
            ++n;
        common.resize(n);
    };
    for (const std::string& f : FFiles)
        meet(fs::path(f).parent_path().string());
    for (const std::string& d : FFolders)
        meet(d);
    fs::path root;
    for (const std::string& part : common)
        root /= part;
    FRoot = common.empty() ? "/" : root.string();
    FCopyRoot = FDir + "/tree";

    std::error_code ec;
    fs::create_directories(FCopyRoot, ec);
    for (const std::string& d : FFolders) {
        fs::create_directories(ToCopy(d), ec);
        if (ec)
            return fail("Cannot create the folder " + ToCopy(d) +
                        " for the dry run: " + ec.message());
    }
    FOriginals.assign(FFiles.size(), {});
    std::string madeFolder; // sorted, a folder's files mostly follow one another
    for (size_t i = 0; i < FFiles.size(); ++i) {
        const std::string& f = FFiles[i];
        std::string& bytes = FOriginals[i];
        std::string reason;
        if (!ReadAll(f, bytes, &reason))
            return fail("Cannot read \"" + f + "\": " + reason);
        std::string copy = ToCopy(f);
        if (std::string folder = fs::path(copy).parent_path().string(); folder != madeFolder) {
            fs::create_directories(folder, ec);
            madeFolder = std::move(folder);
        }
        {
            std::ofstream out(copy, std::ios::binary);
            out.write(bytes.data(), std::streamsize(bytes.size()));
            out.close();
            if (!out)
                return fail("Cannot copy \"" + f + "\" for the dry run");
        }
        // The same permissions: a read-only file is read-only in the copy, too.
        fs::permissions(copy, fs::status(f).permissions(), ec);
        if (ec)
            return fail("Cannot copy the permissions of \"" + f + "\": " + ec.message());
    }
    if (!FReadThrough.empty()) {
        workbench::SetReadThrough(
            [this](const std::string& path) -> std::string {
                // The core asks with clean full paths: a look at the start tells a path of the
                // copy.
                if (path.size() <= FCopyRoot.size() + 1 ||
                    path.compare(0, FCopyRoot.size(), FCopyRoot) != 0 ||
                    path[FCopyRoot.size()] != '/')
                    return {};
                // (A file the core has saved into the copy is not asked about again.)
                std::string real = Join(FRoot, path.substr(FCopyRoot.size() + 1));
                return IsReadThrough(real) ? real : std::string();
            },
            [this](const std::string& real, std::string& bytes, platform::TReadStatus& status) {
                return TakeReadBytes(real, bytes, status);
            });
        FReading = true;
    }
    for (const std::string& f : FFiles)
        FCopiedFolders.emplace_back(FolderOf(f));
    FCopiedFolders.insert(FCopiedFolders.end(), FFolders.begin(), FFolders.end());
    std::sort(FCopiedFolders.begin(), FCopiedFolders.end());
    FCopiedFolders.erase(std::unique(FCopiedFolders.begin(), FCopiedFolders.end()),
                         FCopiedFolders.end());
    // A project may name its units, and its folders, by their full paths: the copy's stand for
    // them, or the run would correct the user's files beside the copy, or miss them.
    workbench::SetWrittenPathAlias([this](const std::string& path) { return CopyOf(path); });
    FAliasing = true;
    return true;
}

TDryRunTree::TReadBytes* TDryRunTree::ReadBytesOf(const std::string& realPath)
{
    const auto it = std::lower_bound(FReadThrough.begin(), FReadThrough.end(), realPath);
    if (it == FReadThrough.end() || *it != realPath || FReadBytes.empty())
        return nullptr;
    TReadBytes& read = FReadBytes[size_t(it - FReadThrough.begin())];
    return read.Held ? &read : nullptr;
}

bool TDryRunTree::TakeReadBytes(const std::string& realPath, std::string& bytes,
                                platform::TReadStatus& status)
{
    std::lock_guard lock(FReadBytesLock); // the core may read on more than one thread
    TReadBytes* read = ReadBytesOf(realPath);
    if (!read)
        return false;
    bytes = std::move(read->Bytes);
    status = read->Status;
    read->Held = false;
    return true;
}

void TDryRunTree::SetPassOver(std::function<bool(const std::string& bytes)> unneeded)
{
    FUnneeded = std::move(unneeded);
}

size_t TDryRunTree::ReadThroughIndex(const std::string& copyPath) const
{
    // Asked for each file of a large project: the real path is cut from the copy's, not worked
    // out through a path's parts.
    if (FReadBytes.empty() || copyPath.size() <= FCopyRoot.size() + 1 ||
        copyPath.compare(0, FCopyRoot.size(), FCopyRoot) != 0 || copyPath[FCopyRoot.size()] != '/')
        return std::string::npos;
    // Every real path lies below the common folder, so that they sort as the rest of their
    // paths below it do: that rest is compared in place, as the copy's path holds it.
    const size_t realRest = FRoot == "/" ? 1 : FRoot.size() + 1;
    const std::string_view rest = std::string_view(copyPath).substr(FCopyRoot.size() + 1);
    const auto it = std::lower_bound(FReadThrough.begin(), FReadThrough.end(), rest,
                                     [&](const std::string& real, std::string_view wanted) {
                                         return std::string_view(real).substr(realRest) < wanted;
                                     });
    return it != FReadThrough.end() && std::string_view(*it).substr(realRest) == rest
               ? size_t(it - FReadThrough.begin())
               : std::string::npos;
}

bool TDryRunTree::SetAside(const std::string& copyPath) const
{
    const size_t i = ReadThroughIndex(copyPath);
    return i != std::string::npos && FReadBytes[i].SetAside;
}

void TDryRunTree::ReadAgain(const std::vector<std::string>& copyPaths)
{
    std::vector<size_t> files;
    for (const std::string& path : copyPaths)
        if (const size_t i = ReadThroughIndex(path); i != std::string::npos)
            files.push_back(i);
    std::lock_guard lock(FReadBytesLock);
    RunOnThreads(files.size(), [&](size_t begin, size_t end) {
        std::string reason;
        for (size_t k = begin; k < end; ++k) {
            TReadBytes& read = FReadBytes[files[k]];
            read.Held =
                platform::ReadLookedAtRegularFile(FReadThrough[files[k]], read.Bytes, reason,
                                                  platform::MaxReadFileSize, &read.Status);
        }
    });
}

std::string TDryRunTree::CopyOf(const std::string& realPath) const
{
    const bool known = std::binary_search(FFiles.begin(), FFiles.end(), realPath) ||
                       IsReadThrough(realPath) ||
                       std::binary_search(FCopiedFolders.begin(), FCopiedFolders.end(), realPath) ||
                       std::binary_search(FCopiedFolders.begin(), FCopiedFolders.end(),
                                          std::string(FolderOf(realPath)));
    return known ? ToCopy(realPath) : std::string();
}

std::string TDryRunTree::ToCopy(const std::string& realPath) const
{
    std::string normal = Normal(realPath);
    std::string rel = fs::path(normal).lexically_relative(FRoot).string();
    if (rel == ".")
        rel.clear();
    return Join(FCopyRoot, rel);
}

std::string TDryRunTree::ToReal(const std::string& copyPath) const
{
    std::string rel = fs::path(Normal(copyPath)).lexically_relative(FCopyRoot).string();
    if (rel == ".")
        rel.clear();
    return Join(FRoot, rel);
}

bool TDryRunTree::Contains(const std::string& path) const
{
    std::string normal = Normal(path);
    return !FCopyRoot.empty() && normal.size() > FCopyRoot.size() &&
           normal.compare(0, FCopyRoot.size(), FCopyRoot) == 0 && normal[FCopyRoot.size()] == '/';
}

std::string TDryRunTree::MapText(const std::string& text) const
{
    if (FCopyRoot.empty())
        return text;
    std::string replacement = FRoot == "/" ? "" : FRoot;
    std::string out;
    size_t start = 0;
    for (size_t hit; (hit = text.find(FCopyRoot, start)) != std::string::npos;
         start = hit + FCopyRoot.size())
        out += text.substr(start, hit - start) + replacement;
    return out + text.substr(start);
}

std::vector<TDryRunTree::TChange> TDryRunTree::Changes() const
{
    std::map<std::string, TChange> changes;
    for (size_t i = 0; i < FFiles.size() && i < FOriginals.size(); ++i) {
        const std::string& f = FFiles[i];
        const std::string& before = FOriginals[i];
        const std::string copy = ToCopy(f);
        std::string after;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(copy, ec)))
            changes[f] = TChange{TChange::Deleted, f, before, {}};
        else if (ReadAll(copy, after) && (after = MapText(after)) != before)
            changes[f] = TChange{TChange::Changed, f, before, after};
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(FCopyRoot, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::string real = ToReal(it->path().string());
        if (std::binary_search(FFiles.begin(), FFiles.end(), real))
            continue;
        std::string after;
        ReadAll(it->path().string(), after);
        changes[real] = TChange{TChange::Created, real, {}, MapText(after)};
    }
    // A file read through was changed when the command saved it into the copy: the core held
    // that save in memory, with the bytes the file had when the save found it unchanged.
    workbench::ForEachHeldWrite(
        [&](const std::string& copyPath, const std::string& before, const std::string& after) {
            const std::string real = ToReal(copyPath);
            if (!IsReadThrough(real))
                return;
            std::string mapped = MapText(after);
            if (mapped != before)
                changes[real] = TChange{TChange::Changed, real, before, std::move(mapped)};
        });
    std::vector<TChange> list;
    for (auto& [path, change] : changes)
        list.push_back(std::move(change));
    return list;
}

} // namespace tessaly

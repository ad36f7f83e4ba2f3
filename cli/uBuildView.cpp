/*
 * Builds a mirror of the real tree from real folders, symbolic links and rewritten files, and
 * translates paths between the two. Make must come first, as it sets the FRoot that ToView puts
 * before a path and MapText takes out of a text. It works from the root down, linking what is
 * unchanged, and writes the changed contents last.
 */
#include "cli/uBuildView.h"

#include "platform/uFileSystem.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// O_EXCL refuses any existing name, a symbolic link included, so a write can't pass through a link
// into the real file. Short writes are continued, and a failing close counts as a failed write.
bool WriteNewFile(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += size_t(n);
    }
    return close(fd) == 0;
}

} // namespace

bool TBuildView::Make(const std::vector<TDryRunTree::TChange>& changes, bool apply,
                      const std::vector<std::string>& ownFolders, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what;
        return false;
    };
    if (FDir.Path().empty())
        return fail("cannot make a temporary folder for the build: " + FDir.Error());
    FRoot = FDir.Path() + "/view";

    // The folders that hold a change, with every folder above them: each is made in the view.
    std::map<std::string, const TDryRunTree::TChange*> changed;
    std::set<std::string> folders; // a folder sorts before the folders inside it
    std::set<std::string> holding; // folders that must be read whole
    // For /p/src this adds /p/src, /p and / to folders, but only /p/src to holding.
    auto addFolder = [&](const std::string& folder) {
        holding.insert(folder);
        for (std::string f = folder;; f = ParentOf(f)) {
            folders.insert(f);
            if (f == "/")
                break;
        }
    };
    for (const TDryRunTree::TChange& c : changes) {
        changed[c.RealPath] = &c;
        addFolder(ParentOf(c.RealPath));
    }
    for (const std::string& folder : ownFolders)
        addFolder(folder);
    // With nothing to lay out, the view is still made: one folder whose entries link to those of
    // the real root.
    if (folders.empty())
        folders.insert("/");

    std::vector<platform::TDirEntry> entries;
    for (const std::string& folder : folders) {
        const std::string inView = ToView(folder);
        // Parents come first in the set's order, so plain mkdir is enough. It fails on an existing
        // folder, so a view once laid out can't be made again by the same object.
        if (mkdir(inView.c_str(), 0755) != 0)
            return fail("cannot make " + inView + ": " + std::strerror(errno));
        if (!platform::ReadDirectory(folder, entries)) {
            // A folder above the project that may not be listed only lends its path.
            if (holding.count(folder))
                return fail("cannot read the folder " + folder + ": " + std::strerror(errno));
            continue;
        }
        for (const platform::TDirEntry& e : entries) {
            const std::string real = Join(folder, e.Name);
            // Folders made here get no link, since mkdir needs the name free. With apply, changed
            // files get none either: WriteNewFile needs the name free, and a deleted file must
            // stay absent.
            if (folders.count(real) || (apply && changed.count(real)))
                continue;
            if (symlink(real.c_str(), ToView(real).c_str()) != 0)
                return fail("cannot make " + ToView(real) + ": " + std::strerror(errno));
        }
    }
    if (!apply)
        return true;
    for (const auto& [path, c] : changed)
        if (c->Kind != TDryRunTree::TChange::Deleted && !WriteNewFile(ToView(path), c->After))
            return fail("cannot write " + ToView(path) + ": " + std::strerror(errno));
    return true;
}

std::string TBuildView::ToView(const std::string& realPath) const
{
    return realPath == "/" ? FRoot : FRoot + realPath;
}

std::string TBuildView::MapText(const std::string& text) const
{
    if (FRoot.empty())
        return text;
    std::string mapped;
    size_t from = 0;
    // Dropping the prefix is enough: FRoot + "/p/a.pas" becomes "/p/a.pas".
    for (size_t at; (at = text.find(FRoot, from)) != std::string::npos; from = at + FRoot.size())
        mapped.append(text, from, at - from);
    return mapped.append(text, from, std::string::npos);
}

} // namespace tessaly

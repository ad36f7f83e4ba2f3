#include "uWritableChanges.h"

#include "uEditingHost.h"

#include "platform/uFileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace tessaly {

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why this process cannot create, rename or delete entries in `folder`; "" when it can. The
// system decides (access), with the rights the process has: an owner's write bit says nothing for
// root, nor for another user.
std::string WhyFolderIsNotWritable(const std::string& folder)
{
    if (::access(folder.c_str(), W_OK | X_OK) == 0)
        return {};
    return std::strerror(errno);
}

} // namespace

std::string WhyChangesCannotBeMade(const std::vector<TDryRunTree::TChange>& changes,
                                   std::vector<std::string>& targets)
{
    targets.assign(changes.size(), {});
    // Thousands of corrected units may share a folder: each folder is asked about once.
    std::map<std::string, std::string> folders;
    for (size_t i = 0; i < changes.size(); ++i) {
        const TDryRunTree::TChange& c = changes[i];
        // Made only for a message: for thousands of files it would cost a look at the current
        // folder each.
        auto shown = [&] { return DisplayPath(c.RealPath); };
        std::string folder = FolderOf(c.RealPath);
        if (c.Kind != TDryRunTree::TChange::Deleted) {
            std::string reason;
            uint32_t mode = 0; // the target's, as the resolving found it (0: none)
            if (!platform::ResolveWriteTarget(c.RealPath, targets[i], reason, &mode))
                return "cannot write " + shown() + ": " + reason;
            // A file to change that is gone counts as one that cannot be written, too.
            if (c.Kind == TDryRunTree::TChange::Changed && (mode == 0 || (mode & S_IWUSR) == 0))
                return shown() + " is read-only";
            folder = FolderOf(targets[i]); // a link's target is replaced in its own folder
        }
        auto [known, added] = folders.try_emplace(folder);
        if (added)
            known->second = WhyFolderIsNotWritable(folder);
        if (const std::string& why = known->second; !why.empty())
            return "cannot write in the folder of " + shown() + " (" + DisplayPath(folder) + ": " +
                   why + ")";
    }
    return {};
}

} // namespace tessaly

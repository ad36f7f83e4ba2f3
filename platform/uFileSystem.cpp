#include "uFileSystem.h"

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {
// A link's own status: deleting a link removes the link, never its target.
bool Status(const std::string& fileName, fs::file_status& status)
{
    std::error_code ec;
    status = fs::symlink_status(fs::path(fileName), ec);
    return !ec && fs::exists(status);
}

bool IsReadOnly(const fs::file_status& status)
{
    // Links carry no permissions of their own.
    return !fs::is_symlink(status) &&
           (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}
} // namespace

bool FileExists(const std::string& fileName)
{
    fs::file_status status;
    return Status(fileName, status) && !fs::is_directory(status);
}

bool FileDelete(const std::string& fileName)
{
    fs::file_status status;
    if (!Status(fileName, status) || fs::is_directory(status) || IsReadOnly(status))
        return false;
    std::error_code ec;
    return fs::remove(fs::path(fileName), ec) && !ec;
}

int32_t FileGetAttr(const std::string& fileName)
{
    fs::file_status status;
    if (!Status(fileName, status))
        return -1;
    int32_t attr = 0;
    if (fs::is_directory(status))
        attr |= faDirectory;
    if (IsReadOnly(status))
        attr |= faReadOnly;
    return attr;
}

bool FileSetAttr(const std::string& fileName, int32_t attr)
{
    fs::file_status status;
    if (!Status(fileName, status))
        return false;
    if (fs::is_symlink(status))
        return true;
    constexpr fs::perms anyWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    std::error_code ec;
    if (attr & faReadOnly)
        fs::permissions(fs::path(fileName), anyWrite, fs::perm_options::remove, ec);
    else
        fs::permissions(fs::path(fileName), fs::perms::owner_write, fs::perm_options::add, ec);
    return !ec;
}

bool ReadDirectory(const std::string& dir, std::vector<TDirEntry>& entries)
{
    // The entries are overwritten in place, so that a walk reusing one vector keeps the names'
    // memory from folder to folder.
    size_t count = 0;
    DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
    if (!handle) {
        entries.clear();
        return false;
    }
    while (const dirent* entry = readdir(handle)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems leave the type to a second look; lstat keeps links unfollowed.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status;
            const std::string full =
                (dir.empty() || dir.back() == '/') ? dir + name : dir + '/' + name;
            isDirectory = lstat(full.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        if (count == entries.size())
            entries.emplace_back();
        entries[count].Name.assign(name);
        entries[count].IsDirectory = isDirectory;
        ++count;
    }
    closedir(handle);
    entries.resize(count);
    return true;
}

} // namespace platform

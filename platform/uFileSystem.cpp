#include "uFileSystem.h"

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
    return !fs::is_symlink(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none;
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
    constexpr fs::perms anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    std::error_code ec;
    if (attr & faReadOnly)
        fs::permissions(fs::path(fileName), anyWrite, fs::perm_options::remove, ec);
    else
        fs::permissions(fs::path(fileName), fs::perms::owner_write, fs::perm_options::add, ec);
    return !ec;
}

} // namespace platform

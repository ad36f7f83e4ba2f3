#include "uNamedMutex.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <cerrno>
#  include <cstdlib>
#  include <fcntl.h>
#  include <sys/file.h>
#  include <unistd.h>
#endif

namespace platform {

std::string NamedMutexPath(const std::string& name)
{
#if defined(_WIN32)
    return name;
#else
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir && *runtimeDir)
        return (std::filesystem::path(runtimeDir) / name).string();
    // The temp dir is shared between users; the user id keeps the file per user.
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    return (temp / (name + "-" + std::to_string(::getuid()))).string();
#endif
}

bool CreateNamedMutex(const std::string& name)
{
#if defined(_WIN32)
    // The handle is kept open on purpose: the mutex lasts as long as the process.
    return CreateMutexA(nullptr, FALSE, name.c_str()) != nullptr;
#else
    // The descriptor is never closed: the lock lasts as long as the process. O_CLOEXEC keeps it
    // out of child processes, which would otherwise hold it beyond us.
    int fd = ::open(NamedMutexPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Shared, so that every process holds it at once. Only a probe holds it exclusively, and
    // only for a moment: that is waited out, but never for long, so that a load cannot hang.
    for (int attempt = 0;; ++attempt) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return true;
        if ((errno != EWOULDBLOCK && errno != EINTR) || attempt == 50)
            break;
        ::usleep(10000);
    }
    ::close(fd);
    return false;
#endif
}

} // namespace platform

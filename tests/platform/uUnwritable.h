#pragma once
// A file or folder this process cannot write, for the lifetime of the guard: its write bits are
// cleared, and where the process writes such a file anyway (root with its right to override the
// permissions) it is marked immutable as well, as `chattr +i` does. And a way to run a test again
// in a child without root's rights, where the cleared bits alone hold.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

class TUnwritable {
public:
    explicit TUnwritable(std::string path) : FPath(std::move(path))
    {
        struct stat status;
        if (::stat(FPath.c_str(), &status) != 0) {
            Skip = FPath + ": " + std::strerror(errno);
            return;
        }
        FMode = status.st_mode & 07777;
        ::chmod(FPath.c_str(), FMode & ~mode_t(0222));
        FChmodded = true;
        if (::access(FPath.c_str(), W_OK) != 0) {
            Reason = std::strerror(EACCES);
            return;
        }
        if (!SetImmutable(true)) {
            Skip = "this process writes a read-only file and the file system refuses to make one "
                   "immutable (" +
                   std::string(std::strerror(errno)) + ")";
            return;
        }
        FImmutable = true;
        Reason = std::strerror(EPERM);
    }
    ~TUnwritable()
    {
        if (FImmutable)
            SetImmutable(false);
        if (FChmodded)
            ::chmod(FPath.c_str(), FMode);
    }
    TUnwritable(const TUnwritable&) = delete;
    TUnwritable& operator=(const TUnwritable&) = delete;

    /// Why the path could not be made unwritable; empty when it is.
    std::string Skip;
    /// The system's text for a write refused: "Permission denied", "Operation not permitted".
    std::string Reason;

private:
    bool SetImmutable(bool on)
    {
        const int fd = ::open(FPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        const int error = errno;
        ::close(fd);
        errno = error;
        return done;
    }

    std::string FPath;
    mode_t FMode = 0;
    bool FChmodded = false;
    bool FImmutable = false;
};

/// Runs this test program again with `filter` in a child without root's rights to read and write
/// every file. False with `skip` when this process is not root or cannot drop them; otherwise
/// true with the child's exit code and standard output.
inline bool RunWithoutRootsRights(const std::string& filter, int& exitCode, std::string& output,
                                  std::string& skip)
{
    if (::geteuid() != 0) {
        skip = "not root: the test has run without root's rights already";
        return false;
    }
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty()) {
        skip = "no setpriv to drop the rights with";
        return false;
    }
    const QString self =
        QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(setpriv, {"--bounding-set=-dac_override,-dac_read_search", self,
                          QString::fromStdString("--gtest_filter=" + filter)});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        exitCode = -1;
        output = "the child did not finish in two minutes";
        return true;
    }
    exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    output = child.readAllStandardOutput().toStdString();
    return true;
}

#pragma once
// Files a careful reader or writer refuses, made for real in a test's folder: a link to a device
// (a link to a FIFO when the test may not make devices), a FIFO, a folder, an unreadable file (not
// for root with its right to read everything) and a link loop. Each stands at the very path the
// code under test uses; what it points to lies beside it. Describe() renders a folder so that equal
// renderings before and after mean nothing was written.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace hostile {

namespace fs = std::filesystem;

enum class TKind { LinkToDevice, Fifo, Folder, Unreadable, LinkLoop };

struct TRow {
    const char* Name;
    TKind Kind;
};

inline const std::vector<TRow>& Rows()
{
    static const std::vector<TRow> rows = {
        {"a link to a device (to a FIFO when not root)", TKind::LinkToDevice},
        {"a FIFO", TKind::Fifo},
        {"a folder", TKind::Folder},
        {"an unreadable file", TKind::Unreadable},
        {"a link loop", TKind::LinkLoop},
    };
    return rows;
}

/// Makes the hostile file at `at` (its folder is created). "" when made, else why the row is
/// skipped.
inline std::string Make(TKind kind, const fs::path& at)
{
    fs::create_directories(at.parent_path());
    const std::string path = at.string();
    const std::string name = at.filename().string();
    switch (kind) {
    case TKind::LinkToDevice: {
        const std::string target = path + ".target";
        // The null device: nothing is lost if a faulty writer reaches it.
        if (::geteuid() == 0) {
            if (::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                return "mknod failed";
        } else if (::mkfifo(target.c_str(), 0666) != 0) {
            return "mkfifo failed";
        }
        return ::symlink((name + ".target").c_str(), path.c_str()) == 0 ? "" : "symlink failed";
    }
    case TKind::Fifo: return ::mkfifo(path.c_str(), 0666) == 0 ? "" : "mkfifo failed";
    case TKind::Folder: return fs::create_directory(at) ? "" : "mkdir failed";
    case TKind::Unreadable: {
        std::ofstream(at) << "unit Secret;\n";
        fs::permissions(at, fs::perms::none);
        // Root reads every file, unless it runs without that right.
        return ::access(path.c_str(), R_OK) == 0 ? "this process reads every file" : "";
    }
    case TKind::LinkLoop: {
        const std::string other = path + ".loop";
        if (::symlink((name + ".loop").c_str(), path.c_str()) != 0 ||
            ::symlink(name.c_str(), other.c_str()) != 0)
            return "symlink failed";
        return "";
    }
    }
    return "unknown kind";
}

/// Every entry of `dir` (recursively, sorted) with its type, link target, permissions and, for
/// a regular file, its bytes: "a.pas file 644 'unit A;'\nb -> a.pas\n".
inline std::string Describe(const fs::path& dir)
{
    std::vector<std::string> lines;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        std::ostringstream line;
        line << p.lexically_relative(dir).generic_string();
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) {
            line << " gone";
        } else if (S_ISLNK(st.st_mode)) {
            line << " -> " << fs::read_symlink(p, ec).string();
        } else {
            line << ' '
                 << (S_ISREG(st.st_mode)    ? "file"
                     : S_ISDIR(st.st_mode)  ? "folder"
                     : S_ISFIFO(st.st_mode) ? "fifo"
                     : S_ISCHR(st.st_mode)  ? "char-device"
                                            : "other")
                 << ' ' << std::oct << (st.st_mode & 07777) << std::dec;
            if (S_ISREG(st.st_mode) && (st.st_mode & S_IRUSR)) {
                std::ifstream in(p, std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                line << " '" << bytes.str() << "'";
            }
        }
        lines.push_back(line.str());
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

/// Takes what this process writes to standard error while it lives, into a file of its own.
class TStderrCapture {
public:
    explicit TStderrCapture(const fs::path& file) : FFile(file)
    {
        std::fflush(stderr);
        FSaved = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~TStderrCapture()
    {
        std::fflush(stderr);
        ::dup2(FSaved, 2);
        ::close(FSaved);
        std::error_code ec;
        fs::remove(FFile, ec);
    }
    TStderrCapture(const TStderrCapture&) = delete;
    TStderrCapture& operator=(const TStderrCapture&) = delete;

    std::string Text() const
    {
        std::fflush(stderr);
        std::ifstream in(FFile, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

private:
    fs::path FFile;
    int FSaved = -1;
};

/// The reason the file routines give for refusing a file of that kind.
inline std::string Reason(TKind kind)
{
    switch (kind) {
    case TKind::Unreadable: return "Permission denied";
    case TKind::LinkLoop: return "Too many levels of symbolic links";
    case TKind::LinkToDevice:
        return ::geteuid() == 0 ? "not a regular file (a device)" : "not a regular file (a FIFO)";
    case TKind::Fifo: return "not a regular file (a FIFO)";
    case TKind::Folder: return "not a regular file (a folder)";
    }
    return {};
}

} // namespace hostile

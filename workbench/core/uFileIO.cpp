#include "uFileIO.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#ifndef _WIN32
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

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

// Writes `bytes` to a new file beside `target`; the temporary's path, or "" with `error` set.
std::string WriteTemporary(const fs::path& target, const std::string& bytes, std::string* error)
{
    static std::mt19937_64 random{std::random_device{}()};
    fs::path dir = target.parent_path();
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path tmp = dir / ("." + target.filename().string() + ".tmp" +
                              std::to_string(random() % 1000000000));
#ifndef _WIN32
        // 0666 so that the umask gives a new file its usual permissions.
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            SetError(error,
                     "Cannot write " + Quoted(target.string()) + ": " + std::strerror(errno));
            return {};
        }
        const char* p = bytes.data();
        size_t left = bytes.size();
        bool ok = true;
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            p += n;
            left -= size_t(n);
        }
        if (ok && ::fsync(fd) != 0)
            ok = false;
        int savedErrno = errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            savedErrno = errno;
        }
        if (!ok) {
            std::error_code ec;
            fs::remove(tmp, ec);
            SetError(error,
                     "Cannot write " + Quoted(target.string()) + ": " + std::strerror(savedErrno));
            return {};
        }
        return tmp.string();
#else
        if (fs::exists(tmp))
            continue;
        std::ofstream out(tmp, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(tmp, ec);
            SetError(error, "Cannot write " + Quoted(target.string()));
            return {};
        }
        return tmp.string();
#endif
    }
    SetError(error, "Cannot write " + Quoted(target.string()) + ": no temporary name is free");
    return {};
}

} // namespace

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string* error, TReadMode mode)
{
    std::string data, reason;
    if (!platform::ReadRegularFile(path, data, reason, MaxTextFileSize)) {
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

bool WriteFilesAtomically(const std::vector<TFileWrite>& files, std::string* error)
{
    struct TPlanned {
        fs::path Target, Temporary;
        std::optional<fs::perms> Perms;
    };
    std::vector<TPlanned> planned;
    auto dropTemporaries = [&] {
        std::error_code ec;
        for (const TPlanned& p : planned)
            fs::remove(p.Temporary, ec);
    };
    for (const TFileWrite& f : files) {
        std::error_code ec;
        std::string resolved, reason;
        if (!platform::ResolveWriteTarget(f.Path, resolved, reason)) {
            dropTemporaries();
            SetError(error, "Cannot write " + Quoted(f.Path) + ": " + reason);
            return false;
        }
        const fs::path target = resolved;
        TPlanned p{target, {}, std::nullopt};
        auto status = fs::status(target, ec);
        if (!ec && fs::exists(status)) {
            if (!fs::is_regular_file(status)) {
                dropTemporaries();
                SetError(error, "Cannot write " + Quoted(f.Path) + ": not a regular file");
                return false;
            }
            if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) {
                dropTemporaries();
                SetError(error, "Cannot write " + Quoted(f.Path) + ": the file is read-only");
                return false;
            }
            p.Perms = status.permissions();
        } else if (!f.PermissionsFrom.empty()) {
            auto from = fs::status(f.PermissionsFrom, ec);
            if (!ec && fs::is_regular_file(from))
                p.Perms = from.permissions();
        }
        if (!fs::is_directory(target.parent_path(), ec)) {
            dropTemporaries();
            SetError(error, "Cannot write " + Quoted(f.Path) + ": the folder does not exist");
            return false;
        }
        std::string tmp = WriteTemporary(target, f.Bytes, error);
        if (tmp.empty()) {
            dropTemporaries();
            return false;
        }
        p.Temporary = tmp;
        planned.push_back(std::move(p));
        if (planned.back().Perms) {
            fs::permissions(planned.back().Temporary, *planned.back().Perms, ec);
            if (ec) {
                dropTemporaries();
                SetError(error, "Cannot write " + Quoted(f.Path) + ": " + ec.message());
                return false;
            }
        }
    }
    for (size_t i = 0; i < planned.size(); ++i) {
        std::error_code ec;
        fs::rename(planned[i].Temporary, planned[i].Target, ec);
        if (ec) {
            // The files before this one are in place already; only the rest can be spared.
            std::error_code ignored;
            for (size_t j = i; j < planned.size(); ++j)
                fs::remove(planned[j].Temporary, ignored);
            SetError(error, "Cannot write " + Quoted(files[i].Path) + ": " + ec.message());
            return false;
        }
    }
    return true;
}

} // namespace workbench

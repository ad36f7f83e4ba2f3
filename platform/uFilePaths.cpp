/*
 * Takes file names apart and puts them together as text, splitting at PathDelim. ExpandSearchPath
 * cuts a list into pieces and hands them to ExpandFileName, which puts the result of GetCurrentDir
 * before a relative name and then resolves the parts. No state is kept between calls, but a
 * relative name's result depends on the process's current folder at that moment.
 */
#include "uFilePaths.h"

#include <QCoreApplication>

#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {

std::string ExtractFileName(const std::string& fileName)
{
    const size_t i = fileName.rfind(PathDelim);
    return i == std::string::npos ? fileName : fileName.substr(i + 1);
}

std::string ExtractFilePath(const std::string& fileName)
{
    const size_t i = fileName.rfind(PathDelim);
    return i == std::string::npos ? std::string() : fileName.substr(0, i + 1);
}

std::string ExtractFileDir(const std::string& fileName)
{
    const size_t i = fileName.rfind(PathDelim);
    if (i == std::string::npos)
        return {};
    // Here the separator is the root itself; cutting before it would turn "/a" into "" instead of
    // "/".
    if (i == 0)
        return fileName.substr(0, 1);
    return fileName.substr(0, i);
}

std::string IncludeTrailingPathDelimiter(const std::string& path)
{
    if (!path.empty() && path.back() == PathDelim)
        return path;
    return path + PathDelim;
}

std::string StripFileExt(const std::string& fileName)
{
    // Looking for either character keeps a dot in a folder name from counting: in "a.b/c" the
    // slash is found last, so the name is returned whole.
    const size_t i = fileName.find_last_of("./");
    if (i == std::string::npos || fileName[i] != '.')
        return fileName;
    return fileName.substr(0, i);
}

std::string GetCurrentDir()
{
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    // The root stands in when the folder cannot be read, so ExpandFileName still builds an
    // absolute name.
    return ec ? std::string(1, PathDelim) : dir;
}

std::string ExpandFileName(const std::string& fileName)
{
    const bool absolute = !fileName.empty() && fileName[0] == PathDelim;
    const std::string full =
        absolute ? fileName : IncludeTrailingPathDelimiter(GetCurrentDir()) + fileName;
    const bool trailing = !full.empty() && full.back() == PathDelim;

    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= full.size()) {
        size_t end = full.find(PathDelim, start);
        if (end == std::string::npos)
            end = full.size();
        std::string part = full.substr(start, end - start);
        if (part == "..") {
            // At the root there is nothing to drop, so "/../a" becomes "/a".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }

    std::string result;
    for (const std::string& part : parts)
        result += PathDelim + part;
    // One separator serves both cases: "/a/.." leaves no parts and gives "/", while "/a/./b/"
    // gives "/a/b/".
    if (result.empty() || trailing)
        result += PathDelim;
    return result;
}

std::vector<std::string> ExpandSearchPath(const std::string& path)
{
    std::vector<std::string> dirs;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            dirs.push_back(ExpandFileName(path.substr(start, end - start)));
        start = end + 1;
    }
    return dirs;
}

std::string ApplicationFileName()
{
    // Without an application object Qt cannot be asked, so the /proc link is read; if that fails
    // the result is empty.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath().toStdString();
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

} // namespace platform

#include "uFileCtrl.h"

#include <QFontMetrics>
#include <QString>

#include <vector>

namespace platform {

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Length of the root: a drive ("C:" with its separator, if any) or the leading separators.
size_t RootLength(const std::string& path)
{
    size_t at = 0;
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':')
        at = 2;
    while (at < path.size() && IsSeparator(path[at]))
        ++at;
    return at;
}

} // namespace

std::string MinimizeName(const std::string& path, const QFontMetrics& metrics, int maxWidth)
{
    auto fits = [&](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size()))) <=
               maxWidth;
    };
    if (fits(path))
        return path;

    const std::string root = path.substr(0, RootLength(path));
    // Each folder ends at its separator, which stays with it: the path is rebuilt as it was.
    std::vector<size_t> folderEnds;
    for (size_t at = root.size(); at < path.size(); ++at)
        if (IsSeparator(path[at]))
            folderEnds.push_back(at);
    const std::string name =
        folderEnds.empty() ? path.substr(root.size()) : path.substr(folderEnds.back() + 1);

    // Drop one more leading folder each time; "..." takes the separator of the last one dropped.
    for (size_t end : folderEnds) {
        const std::string shorter = root + "..." + path.substr(end);
        if (fits(shorter))
            return shorter;
    }
    if (!root.empty() && !folderEnds.empty()) {
        const std::string rootless = "..." + path.substr(folderEnds.back());
        if (fits(rootless))
            return rootless;
    }
    return name;
}

} // namespace platform

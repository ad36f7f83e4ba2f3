#include "index/uCompilerFolders.h"

#include "index/uDumperRun.h"

#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <utility>

namespace identifiers {

namespace {

// The runtime library's folders first, then the component library's, then the others: of the
// units that declare an identifier, the first is then the one most programs use (SysUtils'
// FileExists, not a text-mode dialog library's).
int CoreRank(const std::string& folder)
{
    const std::string name = std::filesystem::path(folder).filename().string();
    if (name == "rtl" || name.rfind("rtl-", 0) == 0)
        return 0;
    return name.rfind("fcl-", 0) == 0 ? 1 : 2;
}

// The folders inside `folder`, in the order of CoreRank.
std::vector<std::string> FoldersInside(const std::string& folder)
{
    std::vector<std::string> inside;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_directory(ec))
            inside.push_back(entry.path().string());
    std::sort(inside.begin(), inside.end(), [](const std::string& a, const std::string& b) {
        return std::make_pair(CoreRank(a), a) < std::make_pair(CoreRank(b), b);
    });
    return inside;
}

} // namespace

std::string FindFpc()
{
    return QStandardPaths::findExecutable("fpc").toStdString();
}

std::vector<std::string> FpcUnitFolders(const std::string& fpc,
                                        const std::vector<std::string>& args)
{
    std::vector<std::string> arguments = args;
    arguments.push_back("-va"); // with no source: it reads its options, says so and stops
    TDumperLimits limits;
    limits.TimeoutMs = 30 * 1000;
    limits.MaxOutputBytes = 16 << 20;
    // Without a source the compiler ends with a failure status: what it said is still its answer.
    const TDumperRun run = RunDumper(fpc, arguments, limits);
    std::vector<std::string> folders;
    const std::string marker = "Handling option \"-Fu";
    std::istringstream in(run.Output);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(marker);
        const size_t end = line.rfind('"');
        if (at == std::string::npos || end <= at + marker.size())
            continue;
        const std::string folder = line.substr(at + marker.size(), end - at - marker.size());
        if (folder.size() < 2 || folder.compare(folder.size() - 2, 2, "/*") != 0) {
            folders.push_back(folder);
            continue;
        }
        const std::vector<std::string> inside = FoldersInside(folder.substr(0, folder.size() - 2));
        folders.insert(folders.end(), inside.begin(), inside.end());
    }
    return folders;
}

} // namespace identifiers

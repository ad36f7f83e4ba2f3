#include "cli/uFpcBuild.h"

#include "cli/uBoundedProcess.h"
#include "cli/uScratchFolder.h"

#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>

namespace tessaly {

namespace {

constexpr size_t kErrorLines = 5;

// The lines that report errors: "File.pas(4,3) Error: ...", "Fatal: ...".
std::vector<std::string> ErrorLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; lines.size() < kErrorLines && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find("Error: ") != std::string::npos || line.find("Fatal: ") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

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

} // namespace

std::string FindFpc()
{
    return QStandardPaths::findExecutable("fpc").toStdString();
}

std::vector<std::string> SplitArgs(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

TFpcBuild BuildWithFpc(const std::string& fpc, const std::vector<std::string>& args,
                       const std::vector<TFpcTarget>& targets, int timeoutSeconds)
{
    TFpcBuild build;
    TBoundedRunLimits limits;
    limits.TimeoutMs = timeoutSeconds * 1000;
    for (const TFpcTarget& target : targets) {
        build.Target = target.Source;
        const TScratchFolder out;
        if (out.Path().empty()) {
            build.NoVerdict = true;
            build.FirstErrors = {"cannot make a temporary folder for the build: " + out.Error()};
            return build;
        }
        const std::string& outPath = out.Path();
        std::vector<std::string> arguments = args;
        for (const std::string& folder : target.UnitPaths)
            arguments.push_back("-Fu" + folder);
        arguments.push_back("-FU" + outPath);
        arguments.push_back("-FE" + outPath);
        arguments.push_back(target.Source);
        // Free Pascal reads the paths of `uses X in 'path'` from the folder it runs in: it runs
        // in the program's, as a build there would. With -FU and -FE it writes nothing there.
        const TBoundedRun run = RunBounded(
            fpc, arguments, std::filesystem::path(target.Source).parent_path().string(), limits);
        build.OutputCut = run.OutputCut;
        switch (run.End) {
        case TBoundedRun::Exited:
            if (run.Code == 0)
                continue;
            build.FirstErrors = ErrorLines(run.Output);
            build.Output = run.Output;
            if (build.FirstErrors.empty())
                build.FirstErrors = {"the compiler failed (exit status " +
                                     std::to_string(run.Code) + ")"};
            return build;
        case TBoundedRun::NotStarted:
            build.FirstErrors = {"cannot start " + fpc + ": " + run.Error};
            break;
        case TBoundedRun::TimedOut:
            build.FirstErrors = {"the compiler did not finish within " +
                                 std::to_string(timeoutSeconds) +
                                 " seconds (--fpc-timeout); it was stopped with everything it "
                                 "started"};
            break;
        case TBoundedRun::Signalled:
            build.FirstErrors = {"the compiler was ended by signal " + std::to_string(run.Code) +
                                 " (" + strsignal(run.Code) + ")"};
            break;
        }
        build.NoVerdict = true;
        return build;
    }
    build.Built = true;
    build.Target.clear();
    return build;
}

std::vector<std::string> FpcUnitFolders(const std::string& fpc,
                                        const std::vector<std::string>& args)
{
    std::vector<std::string> arguments = args;
    arguments.push_back("-va"); // with no source: it reads its options, says so and stops
    TBoundedRunLimits limits;
    limits.TimeoutMs = 30 * 1000;
    limits.HeadBytes = limits.TailBytes = 1024 * 1024;
    const TBoundedRun run = RunBounded(fpc, arguments, ".", limits);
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
        std::vector<std::string> inside;
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::directory_iterator(folder.substr(0, folder.size() - 2), ec))
            if (entry.is_directory(ec))
                inside.push_back(entry.path().string());
        std::sort(inside.begin(), inside.end(), [](const std::string& a, const std::string& b) {
            return std::make_pair(CoreRank(a), a) < std::make_pair(CoreRank(b), b);
        });
        folders.insert(folders.end(), inside.begin(), inside.end());
    }
    return folders;
}

} // namespace tessaly

/*
 * Compiles a list of Pascal targets one after the other and stops at the first run that does not
 * exit with status 0. Each pass of the loop makes a scratch folder, puts the command line together
 * and does one bounded run. How that run ended decides the result: a nonzero exit is a verdict,
 * with error lines picked from the log, while a run that did not start, timed out or was signalled
 * sets NoVerdict and gives the reason instead.
 */
#include "cli/uFpcBuild.h"

#include "cli/uBoundedProcess.h"
#include "cli/uScratchFolder.h"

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
    // The size is tested before getline, so no further line is read once kErrorLines are
    // collected.
    for (std::string line; lines.size() < kErrorLines && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find("Error: ") != std::string::npos || line.find("Fatal: ") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

} // namespace

std::vector<std::string> SplitArgs(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    // Extraction skips runs of blanks: "-Mdelphi  -O2" gives two words, and an empty text gives
    // none.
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
        // Set before anything can fail, so that every early return names the target it stopped at.
        build.Target = target.Source;
        // Declared inside the loop: a target must not pick up units compiled for the one before
        // it.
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
            // This continue belongs to the for loop, not the switch: it goes on to the next
            // target.
            if (run.Code == 0)
                continue;
            build.FirstErrors = ErrorLines(run.Output);
            build.Output = run.Output;
            // A failing exit still needs a reason when no line of the log matched.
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
        // Only the endings that break out of the switch arrive here; a nonzero exit has returned
        // above with NoVerdict still false.
        build.NoVerdict = true;
        return build;
    }
    build.Built = true;
    build.Target.clear();
    return build;
}

} // namespace tessaly

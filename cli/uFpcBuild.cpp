/*
 * Runs the compiler once for each target and folds the outcome into a single result. BuildWithFpc
 * names the current source in the result before any step that can fail, so an early return already
 * tells which target broke. ErrorLines then cuts the captured log down to the lines worth showing,
 * and a failure without such lines is described by its exit code instead.
 */
#include "cli/uFpcBuild.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <sstream>

namespace tessaly {

namespace {

constexpr size_t kErrorLines = 5;
// Applies to each target separately; the timeout message in BuildWithFpc spells out the same 10
// minutes, so the two change together.
constexpr int kBuildTimeoutMs = 10 * 60 * 1000;

// The lines that report errors: "File.pas(4,3) Error: ...", "Fatal: ...".
std::vector<std::string> ErrorLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; lines.size() < kErrorLines && std::getline(in, line);) {
        // getline cuts at the line feed only, so a log with CRLF ends leaves a carriage return
        // here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find("Error: ") != std::string::npos || line.find("Fatal: ") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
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
                       const std::vector<TFpcTarget>& targets)
{
    TFpcBuild build;
    for (const TFpcTarget& target : targets) {
        build.Target = target.Source;
        // Made inside the loop, so the folder and all build output in it are removed at the end of
        // each pass, early returns included.
        QTemporaryDir out;
        if (!out.isValid()) {
            build.FirstErrors = {"cannot make a temporary folder for the build"};
            return build;
        }
        QStringList arguments;
        for (const std::string& a : args)
            arguments << QString::fromStdString(a);
        // The compiler runs in the temporary folder, so what it writes on its own (a linker
        // script) lands there too.
        for (const std::string& folder : target.UnitPaths)
            arguments << "-Fu" + QString::fromStdString(folder);
        arguments << "-FU" + out.path() << "-FE" + out.path()
                  << QString::fromStdString(target.Source);
        QProcess p;
        p.setWorkingDirectory(out.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        // A compiler that reads its input gets end of file at once instead of waiting for the
        // user.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QString::fromStdString(fpc), arguments);
        if (!p.waitForStarted()) {
            build.FirstErrors = {"cannot start " + fpc};
            return build;
        }
        if (!p.waitForFinished(kBuildTimeoutMs)) {
            p.kill();
            // Reaps the killed process before p and its working folder are destroyed.
            p.waitForFinished();
            build.FirstErrors = {"the compiler did not finish within 10 minutes"};
            return build;
        }
        const std::string log = p.readAll().toStdString();
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            build.FirstErrors = ErrorLines(log);
            if (build.FirstErrors.empty())
                build.FirstErrors = {"the compiler failed (exit status " +
                                     std::to_string(p.exitCode()) + ")"};
            return build;
        }
    }
    // Reached only when no target failed, which includes an empty target list.
    build.Built = true;
    build.Target.clear();
    return build;
}

} // namespace tessaly

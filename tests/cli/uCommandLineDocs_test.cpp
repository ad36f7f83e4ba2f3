// The tool's own documentation: `tessaly --help` lists the commands, each command answers
// --help with its usage, the README's command-line section shows every command, and each run it
// shows gives what it says when made again on a copy of the bundled examples.
#include "tests/cli/uTessalyProcess.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The names under "Commands:" in the tool's help.
std::set<std::string> ListedCommands(const std::string& help)
{
    std::set<std::string> names;
    bool inList = false;
    for (const std::string& line : Lines(help)) {
        if (line == "Commands:")
            inList = true;
        else if (inList && line.rfind("  ", 0) == 0)
            names.insert(line.substr(2, line.find(' ', 2) - 2));
    }
    return names;
}

// The README's command-line section: from its heading to the next one.
std::vector<std::string> CommandLineSection()
{
    QFile readme(QString(TESSALY_SOURCE_DIR) + "/README.md");
    EXPECT_TRUE(readme.open(QIODevice::ReadOnly));
    std::vector<std::string> section;
    bool in = false;
    for (const std::string& line : Lines(readme.readAll().toStdString())) {
        if (line.rfind("## ", 0) == 0)
            in = line == "## Command line";
        else if (in)
            section.push_back(line);
    }
    return section;
}

// One shown run: the command after "$ " and the lines it prints, up to the next one.
struct TShownRun {
    std::string Command, Output;
};

std::vector<TShownRun> ShownRuns(const std::vector<std::string>& section)
{
    std::vector<TShownRun> runs;
    bool inBlock = false;
    for (const std::string& line : section) {
        if (line.rfind("```", 0) == 0)
            inBlock = !inBlock;
        else if (inBlock && line.rfind("$ ", 0) == 0)
            runs.push_back({line.substr(2), {}});
        else if (inBlock && !runs.empty())
            runs.back().Output += line + "\n";
    }
    return runs;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(TessalyHelp, EveryCommandIsListedAnsweredAndShownInTheReadme)
{
    const TProcessRun help = Tessaly({"--help"});
    EXPECT_EQ(help.Status, 0);
    const std::set<std::string> listed = ListedCommands(help.Out);
    ASSERT_FALSE(listed.empty()) << help.Out;
    for (const std::string& name : listed) {
        SCOPED_TRACE(name);
        const TProcessRun own = Tessaly({QString::fromStdString(name), "--help"});
        EXPECT_EQ(own.Status, 0);
        EXPECT_EQ(own.Out.rfind("Usage: tessaly " + name + " ", 0), 0u) << own.Out;
        EXPECT_EQ(own.Err, "");
        EXPECT_EQ(Tessaly({QString::fromStdString(name), "-h"}).Out, own.Out);
    }

    // Without a command, or with an unknown one, the list goes to stderr.
    for (const QStringList& wrong : {QStringList{}, QStringList{"no-such-command"}}) {
        const TProcessRun run = Tessaly(wrong);
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(ListedCommands(run.Err), listed) << run.Err;
    }

    std::set<std::string> shown;
    for (const TShownRun& run : ShownRuns(CommandLineSection()))
        if (run.Command.rfind("tessaly ", 0) == 0)
            shown.insert(run.Command.substr(8, run.Command.find(' ', 8) - 8));
    EXPECT_EQ(shown, listed) << "each command has a run in the README, and only those";
}

TEST(TessalyHelp, TheReadmeRunsGiveWhatTheyShow)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const fs::path root = home.path().toStdString();
    fs::copy(fs::path(TESSALY_SOURCE_DIR) / "examples", root / "examples",
             fs::copy_options::recursive);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", QFileInfo(QString(TESSALY_CLI)).absolutePath() + ":" +
                                   environment.value("PATH"));
    // No settings of the user's: the defaults; and an identifier index of the run's own.
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    // fix-uses builds with Free Pascal and reads the installed units with its dumper.
    const bool canBuild = !QStandardPaths::findExecutable("fpc").isEmpty() &&
                          !QStandardPaths::findExecutable("ppudump").isEmpty();

    const std::vector<TShownRun> runs = ShownRuns(CommandLineSection());
    ASSERT_FALSE(runs.empty());
    for (const TShownRun& shown : runs) {
        SCOPED_TRACE(shown.Command);
        if (!canBuild && shown.Command.find("tessaly fix-uses") != std::string::npos) {
            std::cerr << "skipped without fpc and ppudump: " << shown.Command << "\n";
            continue;
        }
        // The README writes the checkout as "~/tessaly".
        const TProcessRun run = RunProgram("sh", {"-c", QString::fromStdString(shown.Command)},
                                           home.path(), environment);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, Replace(shown.Output, "~/tessaly", root.string()));
    }
}

} // namespace

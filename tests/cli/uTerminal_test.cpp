// The editing commands' command lines, and their questions asked on a real terminal (a pty).
#include "uEditCommands.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cli_test {
namespace {

// Each row is a command line that must fail. All rows run on one shared tree, and a single
// snapshot comparison at the end shows that none of them wrote, created or removed anything there.
TEST(EditCommandLine, UsageErrorsExitTwoAndChangeNothing)
{
    // Args starts with the command's name, which is also used to build the expected text. Message
    // is only the part that differs, between the "tessaly COMMAND: " prefix and the line end.
    struct TRow {
        std::vector<std::string> Args;
        const char* Message;
    } rows[] = {
        {{"add-unit"}, "no file given"},
        {{"add-unit", "Moving.pas"}, "no unit given"},
        {{"add-unit", "--section", "middle", "Moving.pas", "Math"},
         "unknown section 'middle': interface, implementation or program"},
        {{"add-unit", "--section"},
         "--section needs a value: interface, implementation or program"},
        {{"add-unit", "--section", "interface", "--line", "3", "Moving.pas", "Math"},
         "--section and --line cannot be used together"},
        {{"add-unit", "--line", "0", "Moving.pas", "Math"}, "'0' is not a line number"},
        {{"add-unit", "--line=3x", "Moving.pas", "Math"}, "'3x' is not a line number"},
        {{"add-unit", "--move", "--no-move", "Moving.pas", "Math"},
         "--move and --no-move cannot be used together"},
        {{"add-unit", "--project", "", "Moving.pas", "Math"}, "--project needs a project file"},
        {{"add-unit", "--force", "Moving.pas", "Math"}, "unknown option '--force'"},
        {{"add-unit", "Moving.pas", "Math", "Str Utils"}, "'Str Utils' is not a unit name"},
        {{"add-unit", "Moving.pas", "Math;"}, "'Math;' is not a unit name"},
        // Written into the file, a reserved word would break its uses clause.
        {{"add-unit", "Moving.pas", "begin"},
         "'begin' is not a unit name: Pascal reserves the word"},
        {{"add-unit", "Moving.pas", "Lib.Type"},
         "'Lib.Type' is not a unit name: Pascal reserves the word"},
        {{"rename-unit", "Moving.pas", "Cash"}, "--project P is required"},
        {{"rename-unit", "--project", "Tool.dpr", "Moving.pas"}, "FILE and NEWNAME are required"},
        {{"rename-unit", "--project", "Tool.dpr", "Moving.pas", "Cash", "More"},
         "too many arguments"},
        {{"rename-unit", "--project", "Tool.dpr", "Moving.pas", "1Cash"},
         "'1Cash' is not a unit name"},
        {{"rename-unit", "--project", "Tool.dpr", "Moving.pas", "sub/My Cash.pas"},
         "'My Cash' is not a unit name"},
        {{"rename-unit", "--project", "Tool.dpr", "Moving.pas", "File"},
         "'File' is not a unit name: Pascal reserves the word"},
        {{"rename-unit", "--project", "Tool.dpr", "Moving.pas", "sub/Record.pas"},
         "'Record' is not a unit name: Pascal reserves the word"},
        {{"rename-unit", "--project", "Tool.dpr", "--move", "Moving.pas", "Cash"},
         "unknown option '--move'"},
    };
    // The snapshot has to be taken before the first row runs, since the comparison after the loop
    // is against this state.
    TSampleTree tree({"units"});
    const auto snapshot = tree.Snapshot();
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Args.back());
        TRun r = tree.Run(row.Args);
        EXPECT_EQ(r.Exit, 2);
        const std::string& command = row.Args.front();
        // The whole of stderr is compared, so an extra line fails too. For the row {"add-unit"} it
        // must be "tessaly add-unit: no file given", then "Try 'tessaly add-unit --help'.", each
        // ended by a newline.
        EXPECT_EQ(r.Err, "tessaly " + command + ": " + row.Message + "\nTry 'tessaly " + command +
                             " --help'.\n");
        EXPECT_EQ(r.Out, "");
    }
    EXPECT_EQ(tree.Snapshot(), snapshot);
}

TEST(EditCommandLine, HelpShowsSynopsisOptionsAndExamples)
{
    for (const char* command : {"add-unit", "rename-unit"}) {
        SCOPED_TRACE(command);
        TRun r = RunTessaly({command, "--help"}, TESSALY_SOURCE_DIR);
        EXPECT_EQ(r.Exit, 0);
        EXPECT_EQ(r.Err, "");
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the help begins with this command's usage line.
        EXPECT_EQ(r.Out.rfind(std::string("Usage: tessaly ") + command + " ", 0), 0u) << r.Out;
        // The leading newlines tie a heading to the start of a line, so the same word inside a
        // sentence does not count.
        for (const char* part :
             {"\nOptions:\n", "  --dry-run ", "\nExit status: ", "\nExamples:\n  tessaly "})
            EXPECT_NE(r.Out.find(part), std::string::npos) << part;
    }
    TRun list = RunTessaly({"--help"}, TESSALY_SOURCE_DIR);
    EXPECT_NE(list.Out.find("  add-unit "), std::string::npos);
    EXPECT_NE(list.Out.find("  rename-unit "), std::string::npos);
}

// Runs the tool with stdin, stdout and stderr on a new terminal, typing each answer after the
// next question mark prompt; returns what the terminal showed.
TRun RunOnTerminal(const std::vector<std::string>& args, const std::string& cwd,
                   const std::vector<std::string>& answers)
{
    // execv takes pointers to writable characters, so the path and the arguments are held in local
    // strings that outlive argv.
    std::string tool = TessalyPath();
    std::vector<char*> argv{tool.data()};
    // The vector is complete before any pointer into it is taken. Adding to it afterwards could
    // move the strings and leave argv pointing at freed memory.
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    int master = -1;
    // The child gets the terminal's other end as stdin, stdout and stderr, and the parent keeps
    // the master end. The three null pointers ask for no device name and leave the terminal's
    // settings and window size at their defaults.
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return {};
    // In the child, a failed chdir or execv ends with 127, the shell's code for a command not
    // found. _exit skips the exit handlers and buffered output copied from the test process, which
    // would otherwise run or appear twice.
    if (pid == 0) {
        if (::chdir(cwd.c_str()) == 0)
            ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    TRun r;
    // answered is the index of the next answer to type; seen is the offset in r.Out just behind
    // the last prompt that got one.
    size_t answered = 0, seen = 0;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // EIO once the tool has exited
        r.Out.append(buffer, size_t(n));
        size_t prompt;
        // A prompt is recognised by the "] " that ends "[y/n/c] ". The search runs over all the
        // output collected so far, so a prompt split between two reads is found once its rest
        // arrives. With no answers left, the loop only collects output.
        while (answered < answers.size() &&
               (prompt = r.Out.find("] ", seen)) != std::string::npos) {
            seen = prompt + 2;
            // The terminal hands input to the tool a line at a time, so the answer needs its
            // newline.
            std::string line = answers[answered++] + "\n";
            // This leaves only the inner loop; the outer one goes on reading until the terminal
            // closes.
            if (::write(master, line.data(), line.size()) < 0)
                break;
        }
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A tool ended by a signal has no exit code and is reported as -1.
    r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(EditCommandTerminal, MoveQuestionIsAskedOnATerminal)
{
    // Shows is a part of the output, and Moved says whether Moving.pas must differ afterwards. In
    // the last row "Y" is typed only after a second prompt, so that row passes only if "maybe"
    // made the tool ask again.
    struct TRow {
        const char* Name;
        std::vector<std::string> Answers;
        int Exit;
        const char* Shows;
        bool Moved;
    } rows[] = {
        {"yes moves it",
         {"y"},
         0,
         "Math moved from the implementation to the interface uses clause",
         true},
        {"no keeps it",
         {"n"},
         1,
         "Math is already used in the implementation part; not moved",
         false},
        {"cancel stops", {"c"}, 1, "cancelled; Math and the units after it were not added", false},
        {"other answers ask again", {"maybe", "Y"}, 0, "Math moved from the implementation", true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // A fresh tree for each row, because a "yes" changes the file the next row starts from.
        TSampleTree tree({"units"});
        const std::string before = tree.Read("Moving.pas");
        TRun r = RunOnTerminal({"add-unit", "Moving.pas", "Math"}, tree.Root(), row.Answers);
        EXPECT_EQ(r.Exit, row.Exit) << r.Out;
        // The terminal turns each newline the tool writes into "\r\n", hence the line end inside
        // the question.
        EXPECT_NE(r.Out.find("Unit Math is already used in the implementation part.\r\n"
                             "Would you like to move the unit to the interface part? [y/n/c] "),
                  std::string::npos)
            << r.Out;
        EXPECT_NE(r.Out.find(row.Shows), std::string::npos) << r.Out;
        EXPECT_EQ(tree.Read("Moving.pas") != before, row.Moved);
    }
}

TEST(EditCommandTerminal, ReadOnlyQuestionIsAskedOnATerminal)
{
    // OldKept and Renamed are separate because "n" gives both: Cash.pas is written and Money.pas
    // stays, with exit status 1 since the old file was not removed.
    struct TRow {
        const char* Name;
        const char* Answer;
        int Exit;
        bool OldKept, Renamed;
    } rows[] = {
        {"yes deletes it", "y", 0, false, true},
        {"no keeps it and goes on", "n", 1, true, true},
        // The question comes before anything is written: cancel leaves every file as it was.
        {"cancel changes nothing", "c", 1, true, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TSampleTree tree({"shop"});
        tree.SetReadOnly("Money.pas", true);
        const std::string shop = tree.Read("Shop.dpr"), basket = tree.Read("Basket.pas");
        TRun r = RunOnTerminal({"rename-unit", "--project", "Shop.dpr", "Money.pas", "Cash"},
                               tree.Root(), {row.Answer});
        EXPECT_EQ(r.Exit, row.Exit) << r.Out;
        EXPECT_NE(r.Out.find("File " + tree.Path("Money.pas") +
                             " is read only. Delete anyway? "
                             "[y/n/c] "),
                  std::string::npos)
            << r.Out;
        EXPECT_EQ(tree.Exists("Money.pas"), row.OldKept);
        EXPECT_EQ(tree.Exists("Cash.pas"), row.Renamed);
        // The new name must be in the unit's uses clause and in the project's `in` part exactly
        // when the rename went ahead.
        EXPECT_EQ(tree.Read("Basket.pas").find("Cash;") != std::string::npos, row.Renamed);
        EXPECT_EQ(tree.Read("Shop.dpr").find("Cash in 'Cash.pas'") != std::string::npos,
                  row.Renamed);
        // Only the cancel row gets here. Both files that refer to the unit must be unchanged to
        // the byte, not merely free of the new name.
        if (!row.Renamed) {
            EXPECT_EQ(tree.Read("Shop.dpr"), shop);
            EXPECT_EQ(tree.Read("Basket.pas"), basket);
        }
    }
}

} // namespace
} // namespace cli_test

// A rename looks at, opens and reads each file that it only reads once, and a file it corrects
// twice (its plan, and the check of the disk before the plan's save) without writing it anywhere
// but in its place: watched from outside, as the system sees the process (strace), so that no look
// of any layer is missed.
#include "uEditCommands.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace cli_test {
namespace {

constexpr int cUnits = 30;
constexpr int cRenamed = 15;

// A program of units U0..U29, each using the one before it.
void WriteProgram(const std::string& dir)
{
    std::string dpr = "program Chain;\n\nuses\n";
    for (int i = 0; i < cUnits; ++i) {
        const std::string name = "U" + std::to_string(i);
        dpr += "  " + name + " in '" + name + ".pas'" + (i + 1 < cUnits ? ",\n" : ";\n");
        std::ofstream(dir + "/" + name + ".pas")
            << "unit " << name << ";\n\ninterface\n\n"
            << (i > 0 ? "uses U" + std::to_string(i - 1) + ";\n\n" : "")
            << "implementation\n\nend.\n";
    }
    std::ofstream(dir + "/Chain.dpr") << dpr << "\nbegin\nend.\n";
}

struct TTouches {
    int Looks = 0, Opens = 0, Reads = 0;
    int ScratchWrites = 0; // links, renames and deletions in the plan's private copy
};

// What the traced process did with each file, by its name: the calls that name it (looks: the
// stat family, access, readlink; opens), and the reads of a descriptor open on it.
std::map<std::string, TTouches> TouchesByName(const std::string& trace)
{
    static const std::regex call(R"re(^(?:\d+\s+)?(\w+)\((.*)$)re");
    static const std::regex quoted(R"re("((?:[^"\\]|\\.)*)")re");
    static const std::regex readOn(R"re(^\d+<([^>]*)>)re");
    std::map<std::string, TTouches> touches;
    auto nameOf = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, call))
            continue;
        const std::string name = m[1], args = m[2];
        if (name == "read") {
            if (std::smatch fd; std::regex_search(args, fd, readOn))
                ++touches[nameOf(fd[1])].Reads;
            continue;
        }
        if (name.find("link") != std::string::npos || name.find("rename") != std::string::npos) {
            // The plan's copy is a "tessaly-XXXXXX" folder in TMPDIR, its files under "tree".
            for (auto it = std::sregex_iterator(args.begin(), args.end(), quoted);
                 it != std::sregex_iterator(); ++it)
                if (const std::string p = (*it)[1]; p.find("/tree/") != std::string::npos &&
                                                    p.find("tessaly-") != std::string::npos)
                    ++touches[nameOf(p)].ScratchWrites;
            continue;
        }
        // A descriptor that only holds a file (O_PATH) reads nothing: no open here.
        const bool open =
            (name == "open" || name == "openat") && args.find("O_PATH") == std::string::npos;
        const bool look = name.find("stat") != std::string::npos ||
                          name.find("access") != std::string::npos ||
                          name.find("readlink") != std::string::npos;
        std::smatch path;
        if ((open || look) && std::regex_search(args, path, quoted) && path[1].length() > 0) {
            TTouches& t = touches[nameOf(path[1])];
            ++(open ? t.Opens : t.Looks);
        }
    }
    return touches;
}

// The trace of a rename of U15 to Middle in the program, or a reason to skip.
struct TTracedRename {
    std::string Skip;
    std::map<std::string, TTouches> Touches;
};

// `forms`: files written beside the program's units as well, by name.
TTracedRename TraceRename(const std::vector<std::string>& forms = {})
{
    TTracedRename traced;
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty()) {
        traced.Skip = "strace is not installed";
        return traced;
    }
    QTemporaryDir project, traces;
    const std::string root = project.path().toStdString();
    const std::string traceFile = traces.path().toStdString() + "/trace";
    WriteProgram(root);
    for (const std::string& form : forms)
        std::ofstream(root + "/" + form) << "object Form1: TForm1\nend\n";
    const std::string renamed = "U" + std::to_string(cRenamed);
    TRun r = RunCommandLine({strace.toStdString(), "-f", "-y", "-o", traceFile, TessalyPath(),
                             "rename-unit", "--project", "Chain.dpr", renamed + ".pas", "Middle"},
                            root,
                            // The leak checker of a sanitizer build cannot run under a tracer.
                            {"ASAN_OPTIONS=detect_leaks=0"});
    std::ifstream in(traceFile);
    std::stringstream trace;
    trace << in.rdbuf();
    if (trace.str().find("execve(") == std::string::npos) { // no tracing allowed here
        traced.Skip = "strace cannot trace here: " + r.Err;
        return traced;
    }
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_NE(r.Out.find("Replaced " + renamed + " with Middle"), std::string::npos) << r.Out;
    traced.Touches = TouchesByName(trace.str());
    return traced;
}

TEST(RenameUnitReads, EachFileOnlyReadIsLookedAtOpenedAndReadOnce)
{
    const TTracedRename traced = TraceRename();
    if (!traced.Skip.empty())
        GTEST_SKIP() << traced.Skip;
    const std::map<std::string, TTouches>& touches = traced.Touches;
    for (int i = 0; i < cUnits; ++i) {
        if (i == cRenamed || i == cRenamed + 1) // renamed, corrected
            continue;
        const std::string name = "U" + std::to_string(i) + ".pas";
        SCOPED_TRACE(name);
        const auto it = touches.find(name);
        ASSERT_NE(it, touches.end());
        EXPECT_EQ(it->second.Looks, 1);
        EXPECT_EQ(it->second.Opens, 1);
        EXPECT_EQ(it->second.Reads, 1);
    }
}

TEST(RenameUnitReads, ACorrectedFileIsReadByThePlanAndTheSavesCheckAndNeverWrittenIntoTheCopy)
{
    const TTracedRename traced = TraceRename();
    if (!traced.Skip.empty())
        GTEST_SKIP() << traced.Skip;
    // U16 uses U15: corrected. Its name stands for the user's file and for its place in the copy.
    const auto it = traced.Touches.find("U" + std::to_string(cRenamed + 1) + ".pas");
    ASSERT_NE(it, traced.Touches.end());
    EXPECT_EQ(it->second.Opens, 2);
    EXPECT_EQ(it->second.Reads, 2);
    EXPECT_EQ(it->second.ScratchWrites, 0);
}

// A unit whose bytes cannot name the renamed one is passed over after that one read: the plan
// does not open it as a module, nor its form, which it does not copy either, while the form of
// the unit that names the renamed one is copied and loaded by its module.
TEST(RenameUnitReads, AUnitThatCannotNameTheOldUnitIsReadOnceAndItsFormIsNotLoaded)
{
    const std::string passedOver = "U" + std::to_string(cRenamed - 5),
                      corrected = "U" + std::to_string(cRenamed + 1);
    const TTracedRename traced = TraceRename({passedOver + ".lfm", corrected + ".lfm"});
    if (!traced.Skip.empty())
        GTEST_SKIP() << traced.Skip;
    const auto unit = traced.Touches.find(passedOver + ".pas");
    ASSERT_NE(unit, traced.Touches.end());
    EXPECT_EQ(unit->second.Opens, 1);
    EXPECT_EQ(unit->second.Reads, 1);
    const auto form = traced.Touches.find(passedOver + ".lfm");
    const auto loadedForm = traced.Touches.find(corrected + ".lfm");
    if (form != traced.Touches.end()) {
        EXPECT_EQ(form->second.Opens, 0);
        EXPECT_EQ(form->second.Reads, 0);
    }
    ASSERT_NE(loadedForm, traced.Touches.end());
    EXPECT_GE(loadedForm->second.Opens, 2); // the copy's, the module's
    EXPECT_GE(loadedForm->second.Reads, 2);
}

} // namespace
} // namespace cli_test

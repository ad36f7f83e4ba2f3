// A `--verify` run killed at any moment never leaves an edit that breaks the program: the edit is
// built in a copy before any file is written. A compiler slow on its second run (the build of the
// edit) holds the run where a kill used to leave the edit written and unchecked.
#include "uEditCommands.h"
#include "uFakeFpc.h"

#include "tests/lazarus/uLazarusSamples.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace cli_test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kRename{"rename-unit", "--verify",     "--project",
                                       "Greeter.lpi", "greeting.pas", "Hello"};

// The console sample, with the program naming the unit in a qualified call when `breaking`: the
// rename then leaves a reference it cannot correct, and the program no longer builds.
void CopyConsole(const TSampleTree& tree, bool breaking)
{
    lazarus_test::CopySample("console", tree.Root());
    if (!breaking)
        return;
    std::string program = tree.Read("Greeter.lpr");
    ASSERT_TRUE(lazarus_test::Substitute(program, {{"(GreetingFor(", "(Greeting.GreetingFor("}}));
    tree.Write("Greeter.lpr", program);
}

// Builds the program with the real compiler, everything it writes kept out of the tree.
bool Builds(const TSampleTree& tree)
{
    QTemporaryDir out;
    QProcess fpc;
    fpc.setWorkingDirectory(out.path());
    fpc.setProcessChannelMode(QProcess::MergedChannels);
    fpc.start(QString::fromStdString(lazarus_test::Fpc()),
              {"-FU" + out.path(), "-FE" + out.path(),
               "-Fu" + QString::fromStdString(tree.Path("src")),
               QString::fromStdString(tree.Path("Greeter.lpr"))});
    return fpc.waitForFinished(120000) && fpc.exitStatus() == QProcess::NormalExit &&
           fpc.exitCode() == 0;
}

// From /proc/`pid`/stat: the state letter, the parent and the session ('?' and 0 when it is gone).
struct TProcessState {
    char State = '?';
    int Parent = 0, Session = 0;
};
TProcessState StateOf(const std::string& pid)
{
    // Read with one call: a process that ends meanwhile makes the read fail, which a stream
    // would raise.
    char buffer[1024] = {};
    const int fd = open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd < 0 ? -1 : read(fd, buffer, sizeof buffer - 1);
    if (fd >= 0)
        close(fd);
    const std::string stat(buffer, size_t(std::max<ssize_t>(got, 0)));
    TProcessState state;
    // "1234 (name) S 1 1234 1234 ...": the name may hold blanks and parentheses.
    const size_t name = stat.rfind(')');
    if (name != std::string::npos)
        std::sscanf(stat.c_str() + name + 1, " %c %d %*d %d", &state.State, &state.Parent,
                    &state.Session);
    return state;
}

// Every process but the zombies, with its state.
std::vector<std::pair<int, TProcessState>> Processes()
{
    std::vector<std::pair<int, TProcessState>> all;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const TProcessState state = StateOf(pid);
        if (state.State != '?' && state.State != 'Z')
            all.emplace_back(std::stoi(pid), state);
    }
    return all;
}

// Waits, up to ten seconds, until `done` holds; whether it does.
bool Soon(const std::function<bool()>& done)
{
    for (int i = 0; i < 1000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Starts the rename in `tree` with the compiler `fpc`.
void StartRename(QProcess& p, const TSampleTree& tree, const TFakeFpc& fpc)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& e : fpc.Env())
        environment.insert(QString::fromStdString(e.substr(0, e.find('='))),
                           QString::fromStdString(e.substr(e.find('=') + 1)));
    QStringList list;
    for (const std::string& a : kRename)
        list << QString::fromStdString(a);
    p.setProcessEnvironment(environment);
    p.setWorkingDirectory(QString::fromStdString(tree.Root()));
    p.start(QString::fromStdString(TessalyPath()), list);
}

// Starts the rename with the slow compiler and kills it after `delay`. The run is stopped first,
// so that the compilers it started are known; once it is killed, each of them ends with
// everything it started before the test goes on: none of them writes into the tree or TMPDIR
// after that.
void RunAndKill(const TSampleTree& tree, const TFakeFpc& fpc, std::chrono::nanoseconds delay)
{
    QProcess p;
    StartRename(p, tree, fpc);
    ASSERT_TRUE(p.waitForStarted());
    std::this_thread::sleep_for(delay);
    const int tool = int(p.processId());
    kill(tool, SIGSTOP);
    ASSERT_TRUE(Soon([&] {
        const char state = StateOf(std::to_string(tool)).State;
        return state == 'T' || state == 'Z' || state == '?';
    }));
    std::vector<int> started;
    for (const auto& [pid, state] : Processes())
        if (state.Parent == tool)
            started.push_back(pid);
    p.kill();
    p.waitForFinished();
    for (const int pid : started) {
        // Each leads a session of its own, once it runs: the compiler and what it started.
        EXPECT_TRUE(EndsSoon(pid)) << "process " << pid << " outlived the run";
        EXPECT_TRUE(Soon([&] {
            const auto all = Processes();
            return std::none_of(all.begin(), all.end(),
                                [&](const auto& other) { return other.second.Session == pid; });
        })) << "what process "
            << pid << " started outlived the run";
    }
}

// A compiler slow on its second run: the first builds the program as it is, the second the edit.
std::string SlowSecondRun()
{
    return "[ $runs = 2 ] && sleep 0.15\nexec '" + lazarus_test::Fpc() + "' \"$@\"\n";
}

// The rename breaks the program: whenever it is killed, the tree is as it was, and the same
// command run again refuses the same way without writing.
TEST(VerifyKill, AKilledCheckOfABreakingEditLeavesTheProgramUntouched)
{
    if (lazarus_test::Fpc().empty())
        GTEST_SKIP() << "fpc is not on the PATH";
    TSampleTree first({});
    CopyConsole(first, true);
    ASSERT_TRUE(Builds(first));
    const auto before = first.Snapshot();
    QElapsedTimer timer;
    timer.start();
    {
        const TFakeFpc fpc(SlowSecondRun());
        const TRun r = RunTessaly(kRename, first.Root(), fpc.Env());
        ASSERT_EQ(r.Exit, 1) << r.Err;
        ASSERT_NE(r.Err.find("the edit breaks the build of Greeter.lpr"), std::string::npos);
    }
    const qint64 runNs = timer.nsecsElapsed();
    ASSERT_EQ(first.Snapshot(), before);

    std::mt19937 random(20270102);
    std::uniform_int_distribution<qint64> delay(0, runNs + runNs / 4);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TSampleTree tree({});
        CopyConsole(tree, true);
        const auto copied = tree.Snapshot();
        const TFakeFpc fpc(SlowSecondRun());
        RunAndKill(tree, fpc, std::chrono::nanoseconds(delay(random)));
        ASSERT_EQ(tree.Snapshot(), copied) << tree.Listing();
        // The tree is the one the first run refused on, byte for byte: a rerun in some rounds
        // shows that nothing outside it (a temporary file, a compiler still running) changes that.
        if (round % 5 == 0) {
            const TRun again = RunTessaly(kRename, tree.Root(), {"TMPDIR=" + fpc.Path("tmp")});
            EXPECT_EQ(again.Exit, 1) << again.Err;
            EXPECT_NE(again.Err.find("the edit breaks the build of Greeter.lpr"), std::string::npos)
                << again.Err;
            EXPECT_EQ(tree.Snapshot(), copied);
        }
        // What the killed run had in TMPDIR (its copy, the build's folders) is removed by the
        // next run.
        ExpectSweptEmpty(fpc.Path("tmp"));
    }
}

// Killed while its compiler runs, the check takes along everything the compiler started: none of
// it goes on writing into the folders that the next run sweeps away.
TEST(VerifyKill, AKilledCheckEndsWhatItsCompilerStarted)
{
    TSampleTree tree({});
    CopyConsole(tree, true);
    const TFakeFpc fpc("sleep 1000 &\necho $! > \"$here/child\"\nwait\n");
    QProcess p;
    StartRename(p, tree, fpc);
    ASSERT_TRUE(p.waitForStarted());
    int child = 0;
    ASSERT_TRUE(Soon([&] {
        std::ifstream(fpc.Path("child")) >> child;
        return child > 0;
    })) << "the compiler never ran";
    p.kill();
    p.waitForFinished();
    const bool ended = EndsSoon(child);
    EXPECT_TRUE(ended) << "the compiler's child " << child << " outlived the run";
    if (!ended)
        kill(child, SIGKILL);
}

// True for a temporary file ".NAME.tmpNNN" of the writer of `folder/NAME`, a file of `files`.
bool IsTemporaryOf(const std::string& path, const std::map<std::string, std::string>& files)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    const size_t tmp = name.rfind(".tmp");
    if (name.size() < 2 || name[0] != '.' || tmp == std::string::npos || tmp < 2 ||
        tmp + 4 == name.size() ||
        name.find_first_not_of("0123456789", tmp + 4) != std::string::npos)
        return false;
    return files.count(folder + name.substr(1, tmp - 1)) != 0;
}

// The snapshot without the temporary files of writers of the sample's files.
std::map<std::string, std::string> WithoutTemporaries(std::map<std::string, std::string> files,
                                                      const std::map<std::string, std::string>& of)
{
    std::erase_if(files, [&](const auto& file) { return IsTemporaryOf(file.first, of); });
    return files;
}

// Each file of the sample is either as it was or as the finished rename leaves it (or gone when
// the rename deletes it). A kill between naming a new file and renaming it over the old one
// cannot help leaving that name, ".NAME.tmpNNN": it is allowed here, and the rerun removes it.
void ExpectEachFileBeforeOrAfter(const std::map<std::string, std::string>& snapshot,
                                 const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after)
{
    std::map<std::string, std::string> all = before;
    all.insert(after.begin(), after.end());
    const std::map<std::string, std::string> now = WithoutTemporaries(snapshot, all);
    std::map<std::string, bool> names;
    for (const auto* m : {&now, &before, &after})
        for (const auto& [name, content] : *m)
            names[name] = true;
    for (const auto& [name, unused] : names) {
        auto state = [&](const std::map<std::string, std::string>& m) {
            const auto it = m.find(name);
            return it == m.end() ? std::string("(none)") : it->second;
        };
        EXPECT_TRUE(state(now) == state(before) || state(now) == state(after)) << name;
    }
}

// The rename keeps the program building: wherever it is killed, the program builds, and the same
// command run again finishes the rename.
TEST(VerifyKill, AKilledCheckOfAGoodEditLeavesAProgramThatBuildsAndARerunFinishes)
{
    if (lazarus_test::Fpc().empty())
        GTEST_SKIP() << "fpc is not on the PATH";
    TSampleTree done({});
    CopyConsole(done, false);
    const auto before = done.Snapshot();
    QElapsedTimer timer;
    timer.start();
    {
        const TFakeFpc fpc(SlowSecondRun());
        const TRun r = RunTessaly(kRename, done.Root(), fpc.Env());
        ASSERT_EQ(r.Exit, 0) << r.Err;
    }
    const qint64 runNs = timer.nsecsElapsed();
    const auto after = done.Snapshot();
    ASSERT_TRUE(Builds(done));

    std::mt19937 random(20270103);
    std::uniform_int_distribution<qint64> delay(0, runNs + runNs / 4);
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TSampleTree tree({});
        CopyConsole(tree, false);
        const TFakeFpc fpc(SlowSecondRun());
        RunAndKill(tree, fpc, std::chrono::nanoseconds(delay(random)));
        const auto killed = tree.Snapshot();
        ExpectEachFileBeforeOrAfter(killed, before, after);
        EXPECT_TRUE(Builds(tree)) << tree.Listing();
        // A rename that got to its end has nothing left to do: the rerun refuses, writing nothing.
        std::map<std::string, std::string> all = before;
        all.insert(after.begin(), after.end());
        const bool finished = WithoutTemporaries(killed, all) == after;
        const TRun again = RunTessaly(kRename, tree.Root(), {"TMPDIR=" + fpc.Path("tmp")});
        EXPECT_EQ(again.Exit, finished ? 1 : 0) << again.Err;
        EXPECT_EQ(tree.Snapshot(), after) << again.Err << tree.Listing();
        ExpectSweptEmpty(fpc.Path("tmp"));
    }
}

} // namespace
} // namespace cli_test

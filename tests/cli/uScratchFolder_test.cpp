// The tool's own temporary folders in TMPDIR: a run that was killed leaves one that the next run
// removes, and no run touches a folder of a live run, of another user or of another name; a
// stop signal removes them before the tool ends.
#include "uEditCommands.h"
#include "uFakeFpc.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli_test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kRename{"rename-unit", "--project", "Shop.dpr", "Money.pas", "Cash"};

std::vector<std::string> FoldersIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ScratchFolders, ARunRemovesTheFoldersOfKilledRunsAndNoOther)
{
    const TTestTmpDir tmp;
    // A rename that kills itself before its first write leaves the copy its plan was made in.
    TSampleTree shop({"shop"});
    const TRun killed = RunTessaly(kRename, shop.Root(), {tmp.Env(), "TESSALY_RENAME_KILL_AT=0"});
    ASSERT_EQ(killed.Exit, -1) << killed.Err;
    const std::vector<std::string> dead = FoldersIn(tmp.Path());
    ASSERT_EQ(dead.size(), 1u) << tmp.Listing();
    ASSERT_EQ(dead[0].rfind("tessaly-", 0), 0u) << dead[0];
    // Inside it a read-only folder holds a name that is not UTF-8.
    const std::string readOnly = tmp.Path() + "/" + dead[0] + "/locked";
    fs::create_directory(readOnly);
    std::ofstream(readOnly + "/bad\xffx") << "left";
    chmod(readOnly.c_str(), 0500);

    // Look-alikes: names off the pattern, a file and a link of its name, a folder a live
    // process holds, and (run as root) one of another user.
    std::vector<std::string> kept;
    for (const char* name : {"tessaly-12345", "tessaly-1234567", "tessaly-abc_de",
                             "xtessaly-abcdef", "qt_temp-abcdef"}) {
        fs::create_directory(tmp.Path() + "/" + name);
        kept.push_back(name);
    }
    std::ofstream(tmp.Path() + "/tessaly-File01") << "a file";
    kept.push_back("tessaly-File01");
    const std::string target = tmp.Path() + "/linked";
    fs::create_directory(target);
    std::ofstream(target + "/inside") << "kept";
    fs::create_directory_symlink(target, tmp.Path() + "/tessaly-Link01");
    kept.insert(kept.end(), {"linked", "tessaly-Link01"});
    const std::string live = tmp.Path() + "/tessaly-Live01";
    fs::create_directory(live);
    std::ofstream(live + "/work") << "in use";
    const int liveFd = open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(flock(liveFd, LOCK_EX), 0);
    kept.push_back("tessaly-Live01");
    if (geteuid() == 0) {
        const std::string others = tmp.Path() + "/tessaly-Other1";
        fs::create_directory(others);
        ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
        kept.push_back("tessaly-Other1");
    }
    std::sort(kept.begin(), kept.end());

    // The sweeping run, without root's right to write anywhere when that can be dropped: the
    // read-only folder is removed as any user's would be.
    std::vector<std::string> command = UnprivilegedTessaly();
    if (command.empty())
        command = {TessalyPath()};
    command.insert(command.end(), {"uses", "Shop.dpr"});
    const TRun sweeping = RunCommandLine(command, shop.Root(), {tmp.Env()});
    EXPECT_EQ(sweeping.Exit, 0) << sweeping.Err;
    EXPECT_EQ(FoldersIn(tmp.Path()), kept);
    EXPECT_TRUE(fs::exists(live + "/work"));
    EXPECT_TRUE(fs::exists(target + "/inside"));
    close(liveFd);

    // Once its holder lets go, the live run's folder counts as a killed run's.
    RunTessaly({"uses", "Shop.dpr"}, shop.Root(), {tmp.Env()});
    EXPECT_FALSE(fs::exists(live));
}

// The tool is stopped by a signal while the compiler checks the edit (its copy, build view and
// output folders all exist then): it removes them before it ends, with no later run needed.
TEST(ScratchFolders, AStopSignalRemovesTheRunsFoldersBeforeItEnds)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TSampleTree tree({"greet"});
        // The compiler says it runs through a FIFO, which the test waits on, then hangs.
        const TFakeFpc fpc("echo running > \"$here/started\"\nexec sleep 1000\n");
        ASSERT_EQ(mkfifo(fpc.Path("started").c_str(), 0600), 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const std::string& e : fpc.Env())
            environment.insert(QString::fromStdString(e.substr(0, e.find('='))),
                               QString::fromStdString(e.substr(e.find('=') + 1)));
        QProcess p;
        p.setProcessEnvironment(environment);
        p.setWorkingDirectory(QString::fromStdString(tree.Root()));
        p.start(QString::fromStdString(TessalyPath()),
                {"add-unit", "--verify", "--project", "Project1.dpr", "Unit2.pas", "SysUtils"});
        ASSERT_TRUE(p.waitForStarted());
        // Opened without waiting for a writer; the FIFO is readable once the compiler wrote.
        const int started = open(fpc.Path("started").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(started, 0);
        pollfd ready{started, POLLIN, 0};
        const int polled = poll(&ready, 1, 60000);
        close(started);
        ASSERT_EQ(polled, 1) << "the compiler never ran: "
                             << p.readAllStandardError().toStdString();
        EXPECT_FALSE(fs::is_empty(fpc.Path("tmp")));
        ::kill(pid_t(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(FoldersIn(fpc.Path("tmp")), std::vector<std::string>{});
    }
}

} // namespace
} // namespace cli_test

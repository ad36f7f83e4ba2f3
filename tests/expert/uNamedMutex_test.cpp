// The named mutex as a per-user runtime file that every process holding the mutex has locked
// shared, tried with real processes.

#include "platform/uNamedMutex.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// What a probe sees: whether some process holds the lock on `path`, which is so exactly when an
// exclusive lock cannot be taken without waiting. The probe runs in a process of its own, so that
// it never meets a lock of this one.
bool SomeProcessHoldsIt(const std::string& path)
{
    pid_t child = fork();
    if (child == 0) {
        int fd = open(path.c_str(), O_RDWR);
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The processes that took a shared flock on the file `file` and hold it through a descriptor of
// process `pid`, as the kernel shows that process's descriptors. /proc/locks is no good here: it
// is read a page at a time, and the locks that other processes of the machine take and drop
// between two pages make it skip or repeat lines.
void AddSharedLockers(pid_t pid, const struct stat& file, std::set<pid_t>& lockers)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    DIR* fds = opendir((dir + "/fd").c_str());
    if (!fds)
        return;
    while (const dirent* e = readdir(fds)) {
        struct stat st {};
        if (e->d_name[0] == '.' || stat((dir + "/fd/" + e->d_name).c_str(), &st) != 0 ||
            st.st_dev != file.st_dev || st.st_ino != file.st_ino)
            continue;
        // "lock:\t1: FLOCK  ADVISORY  READ 1234 08:01:5678 0 EOF"
        std::ifstream info(dir + "/fdinfo/" + e->d_name);
        for (std::string line; std::getline(info, line);) {
            char kind[16] = {}, access[16] = {};
            int locker = 0;
            if (std::sscanf(line.c_str(), "lock: %*d: %15s %*15s %15s %d", kind, access, &locker) ==
                    3 &&
                std::string(kind) == "FLOCK" && std::string(access) == "READ")
                lockers.insert(locker);
        }
    }
    closedir(fds);
}

// The processes that hold a shared flock on `path` now, in the order of their ids.
std::vector<pid_t> SharedHolders(const std::string& path)
{
    struct stat st {};
    std::set<pid_t> lockers;
    if (stat(path.c_str(), &st) != 0)
        return {};
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* e = readdir(proc))
            if (e->d_name[0] >= '1' && e->d_name[0] <= '9')
                AddSharedLockers(std::atoi(e->d_name), st, lockers);
        closedir(proc);
    }
    return {lockers.begin(), lockers.end()};
}

// Whether process `pid` holds a shared flock of its own on `path`.
bool Holds(const std::string& path, pid_t pid)
{
    struct stat st {};
    std::set<pid_t> lockers;
    if (stat(path.c_str(), &st) == 0)
        AddSharedLockers(pid, st, lockers);
    return lockers.count(pid) != 0;
}

// A forked child process, killed and reaped at the latest with the object.
class TChildProcess {
public:
    TChildProcess() = default;
    ~TChildProcess() { End(); }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return FPid; }
    void End()
    {
        if (FPid <= 0)
            return;
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

protected:
    pid_t FPid = -1;
};

// Another process that creates the mutex, then lives until it is killed.
class TProcess : public TChildProcess {
public:
    explicit TProcess(const std::string& name)
    {
        int report[2];
        if (pipe(report) != 0)
            return;
        FPid = fork();
        if (FPid == 0) {
            close(report[0]);
            const char created = platform::CreateNamedMutex(name) ? '1' : '0';
            (void)!write(report[1], &created, 1);
            for (;;)
                pause();
        }
        close(report[1]);
        char created = '0';
        FCreated = read(report[0], &created, 1) == 1 && created == '1';
        close(report[0]);
    }
    bool Created() const { return FCreated; }

private:
    bool FCreated = false;
};

// A workbench that loads the add-in, headless, its settings and runtime files under `dir`.
class TWorkbenchProcess : public TChildProcess {
public:
    static std::string Executable() { return TESSALY_BINARY_DIR "/bin/workbench"; }
    static std::string AddIn() { return TESSALY_BINARY_DIR "/bin/Lokset110.so"; }

    explicit TWorkbenchProcess(const std::string& dir) : FLog(dir + "/workbench.log")
    {
        FPid = fork();
        if (FPid == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
            int log = open(FLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(log, 1);
            dup2(log, 2);
            execl(Executable().c_str(), "workbench", "--expert", AddIn().c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    /// Waits (up to half a minute) until the process holds the lock on `path`.
    bool WaitUntilItHolds(const std::string& path) const
    {
        for (int i = 0; i < 3000; ++i) {
            if (Holds(path, FPid))
                return true;
            usleep(10000);
        }
        return false;
    }
    std::string Log() const
    {
        std::ifstream in(FLog);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string FLog;
};

class NamedMutexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        FOld = old ? old : "";
        FHadOld = old != nullptr;
        setenv("XDG_RUNTIME_DIR", FDir.path().toStdString().c_str(), 1);
    }
    void TearDown() override
    {
        if (FHadOld)
            setenv("XDG_RUNTIME_DIR", FOld.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    QTemporaryDir FDir;
    std::string FOld;
    bool FHadOld = false;
};

TEST_F(NamedMutexTest, PathIsPerUser)
{
    EXPECT_EQ(platform::NamedMutexPath("Lokset110"), FDir.path().toStdString() + "/Lokset110");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::NamedMutexPath("Lokset110"),
              (std::filesystem::temp_directory_path() / ("Lokset110-" + std::to_string(getuid())))
                  .string());
}

TEST_F(NamedMutexTest, EveryProcessHoldsItUntilTheLastOneEnds)
{
    struct TRow {
        const char* name;
        int processes;
        std::vector<int> endOrder;
    };
    const TRow rows[] = {
        {"two, the first ends first", 2, {0, 1}},
        {"two, the second ends first", 2, {1, 0}},
        {"three", 3, {1, 0, 2}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = std::string("MutexTest-") + std::to_string(row.processes) + "-" +
                                 std::to_string(row.endOrder.front());
        const std::string path = platform::NamedMutexPath(name);
        std::vector<std::unique_ptr<TProcess>> processes;
        for (int i = 0; i < row.processes; ++i) {
            processes.push_back(std::make_unique<TProcess>(name));
            EXPECT_TRUE(processes.back()->Created()) << "process " << i;
        }
        for (int i = 0; i < row.processes; ++i)
            EXPECT_TRUE(Holds(path, processes[size_t(i)]->Pid())) << "process " << i;
        EXPECT_TRUE(SomeProcessHoldsIt(path));

        size_t left = processes.size();
        for (int i : row.endOrder) {
            processes[size_t(i)]->End();
            --left;
            SCOPED_TRACE("process " + std::to_string(i) + " ended");
            EXPECT_EQ(SomeProcessHoldsIt(path), left > 0);
            EXPECT_EQ(SharedHolders(path).size(), left);
        }
    }
}

TEST_F(NamedMutexTest, CreatedTwiceInOneProcessItIsHeldStill)
{
    const std::string path = platform::NamedMutexPath("MutexTest");
    ASSERT_TRUE(platform::CreateNamedMutex("MutexTest"));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(Holds(path, getpid()));
    EXPECT_TRUE(SomeProcessHoldsIt(path));
    // As a second CreateMutex of an existing name succeeds.
    EXPECT_TRUE(platform::CreateNamedMutex("MutexTest"));
    EXPECT_TRUE(SomeProcessHoldsIt(path));
    TProcess other("MutexTest");
    EXPECT_TRUE(other.Created());
}

TEST_F(NamedMutexTest, AProbesExclusiveLockIsWaitedOutButNeverForLong)
{
    struct TRow {
        const char* name;
        bool released; // the probe lets go while the other process waits
        bool created;
    };
    const TRow rows[] = {
        {"a probe that lets go at once", true, true},
        {"an exclusive holder that stays", false, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = platform::NamedMutexPath("MutexTest");
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        pid_t releaser = -1;
        if (row.released) {
            // The lock goes with the last descriptor: a child that shares it lets go after a
            // moment, while this process waits for the other's answer.
            releaser = fork();
            if (releaser == 0) {
                usleep(20000);
                flock(fd, LOCK_UN);
                _exit(0);
            }
        }
        TProcess other("MutexTest");
        EXPECT_EQ(other.Created(), row.created);
        EXPECT_EQ(Holds(path, other.Pid()), row.created);
        if (releaser > 0)
            waitpid(releaser, nullptr, 0);
        close(fd);
    }
}

TEST_F(NamedMutexTest, EveryWorkbenchThatLoadsTheAddInHoldsIt)
{
    if (!std::filesystem::exists(TWorkbenchProcess::Executable()) ||
        !std::filesystem::exists(TWorkbenchProcess::AddIn()))
        GTEST_SKIP() << "the workbench and the add-in are not built";
    const std::string dir = FDir.path().toStdString();
    const std::string path = platform::NamedMutexPath("Lokset110");
    TWorkbenchProcess first(dir);
    ASSERT_TRUE(first.WaitUntilItHolds(path)) << first.Log();
    TWorkbenchProcess second(dir);
    ASSERT_TRUE(second.WaitUntilItHolds(path)) << second.Log();
    EXPECT_EQ(SharedHolders(path).size(), 2u);

    first.End(); // the add-in is still loaded in the second
    EXPECT_TRUE(SomeProcessHoldsIt(path));
    EXPECT_EQ(SharedHolders(path), std::vector<pid_t>{second.Pid()});
    second.End();
    EXPECT_FALSE(SomeProcessHoldsIt(path));
}

TEST_F(NamedMutexTest, FailureIsReportedNotRaised)
{
    setenv("XDG_RUNTIME_DIR", (FDir.path().toStdString() + "/missing").c_str(), 1);
    bool created = true;
    EXPECT_NO_THROW(created = platform::CreateNamedMutex("Lokset110"));
    EXPECT_FALSE(created);
}

} // namespace

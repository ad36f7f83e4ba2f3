/*
 * Runs the tool as a real child process and gives the tests a temporary folder of sources for it
 * to change. A test fills a tree, runs a command in its root, then reads files back or compares
 * snapshots taken before and after. Ordinary runs go through Qt's process class, while a second
 * runner forks by itself so that it can also report the child's peak memory. The remaining helpers
 * check what a run leaves behind: processes, temporary files and changed lines.
 */
#include "uEditCommands.h"
#include "uTessalyProcess.h"

#include "cli/uRemoveTree.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace cli_test {

std::string TessalyPath()
{
    return TESSALY_CLI;
}

// The entries of `env` are laid over the environment of the test itself, so PATH and the like stay
// unless they are named.
TRun RunTessaly(const std::vector<std::string>& args, const std::string& cwd,
                const std::vector<std::string>& env)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& e : env) {
        // Only the first "=" splits an entry: "A=b=c" sets A to "b=c", and an entry without one
        // sets an empty value.
        const size_t eq = e.find('=');
        environment.insert(QString::fromStdString(e.substr(0, eq)),
                           QString::fromStdString(eq == std::string::npos ? "" : e.substr(eq + 1)));
    }
    QStringList list;
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    const TProcessRun run = RunProgram(QString::fromStdString(TessalyPath()), list,
                                       QString::fromStdString(cwd), environment, 60000);
    return TRun{run.Status, run.Out, run.Err};
}

// The first word of `command` is run as a path, with no search in PATH. Exit keeps its default
// value when the child is ended by a signal, runs out of time or cannot be forked.
TRun RunCommandLine(const std::vector<std::string>& command, const std::string& cwd,
                    const std::vector<std::string>& env)
{
    // Everything the child needs is made before the fork: after it only system calls run.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        // An inherited entry gives way to one of the same name, so no name from both sets reaches
        // the child twice. The "=" belongs to the comparison: without it, setting PATH_X would
        // also drop PATH.
        if (std::none_of(env.begin(), env.end(),
                         [&](const std::string& set) { return set.rfind(name + "=", 0) == 0; }))
            environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    // These arrays point into the strings of `command` and `environment`, so neither may change
    // before execve has run.
    std::vector<char*> argv, envp;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Close-on-exec shuts the pipes' original descriptors in the child; the copies made by dup2 do
    // not inherit the flag and live on as its stdout and stderr.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    // A child that cannot be set up or executed ends with 127, as in a shell. _exit leaves out the
    // exit handlers and buffered output copied from the parent.
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0 ||
            ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    TRun run;
    // Both pipes are read as they fill, so that neither blocks the child; a child that runs on
    // for a minute is ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.Out, &run.Err};
    bool timedOut = false;
    // The loop runs until both pipes are at their end. After a failed fork the count starts at 0,
    // so nothing is read and no process is killed.
    for (int openPipes = pid > 0 ? 2 : 0; openPipes > 0;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(fds, 2, int(left.count())) == 0) {
            timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll passes over a negative descriptor, so the finished pipe drops out while the
                // other is still read.
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        // wait4 gives the usage of this one child, where getrusage would mix in earlier ones.
        // Linux counts ru_maxrss in KiB.
        run.PeakRssKiB = usage.ru_maxrss;
        if (!timedOut && WIFEXITED(status))
            run.Exit = WEXITSTATUS(status);
    }
    return run;
}

namespace {
std::vector<std::string> Joined(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}
} // namespace

// Root passes over file permissions, which would defeat tests with read-only files. As root, the
// command therefore starts the tool through setpriv without the capabilities that allow this. An
// empty result means that it cannot be done here, and the caller has to check for it.
std::vector<std::string> UnprivilegedTessaly()
{
    if (::geteuid() != 0)
        return {TessalyPath()};
    const std::string setpriv = QStandardPaths::findExecutable("setpriv").toStdString();
    if (setpriv.empty())
        return {};
    std::vector<std::string> command{setpriv, "--bounding-set=-dac_override,-dac_read_search",
                                     TessalyPath()};
    // A container may not let even root change the bounding set.
    if (RunCommandLine(Joined(command, {"--help"}), "/").Exit != 0)
        return {};
    return command;
}

TSampleTree::TSampleTree(const std::vector<std::string>& samples)
{
    EXPECT_TRUE(FDir.isValid());
    for (const std::string& sample : samples)
        CopySample(sample);
}

TSampleTree::~TSampleTree()
{
    // QTemporaryDir reads names as UTF-8: one that is not would be left behind.
    if (FDir.isValid()) {
        EXPECT_TRUE(tessaly::RemoveTree(Root().c_str())) << Root();
    }
}

// A pidfd becomes readable when its process ends, also for a process that is not a child of this
// one. ESRCH means that it is gone already; any other failure to open counts as not ended. The
// wait is at most ten seconds.
bool EndsSoon(int pid)
{
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd ended{fd, POLLIN, 0};
    const int ready = poll(&ended, 1, 10000);
    close(fd);
    return ready == 1;
}

// The run of the tool is itself what should clear the folder; whatever is still there afterwards
// is listed by name in the failure.
void ExpectSweptEmpty(const std::string& tmpDir)
{
    RunTessaly({"uses", "--help"}, tmpDir, {"TMPDIR=" + tmpDir});
    std::string left;
    for (const auto& e : fs::directory_iterator(tmpDir)) {
        const std::string name = e.path().filename().string();
        // The thread sanitizer's runtime keeps a file of its own there, which a kill leaves.
        if (name.rfind("tsan.", 0) != 0)
            left += " " + name;
    }
    EXPECT_EQ(left, "") << "left in " << tmpDir;
}

void TTestTmpDir::ExpectSweptEmpty() const
{
    // The qualified name is needed, as the bare one would find this member, which takes no
    // argument.
    cli_test::ExpectSweptEmpty(Path());
}

// Only the sample's top level is copied, and copy_file throws if a file of that name is already in
// the tree.
void TSampleTree::CopySample(const std::string& sample) const
{
    for (const auto& e :
         fs::directory_iterator(fs::path(TESSALY_SOURCE_DIR) / "examples/cli-samples" / sample))
        fs::copy_file(e.path(), fs::path(Root()) / e.path().filename());
}

std::string TSampleTree::Root() const
{
    return FDir.path().toStdString();
}

std::string TSampleTree::Path(const std::string& name) const
{
    return Root() + "/" + name;
}

// A missing file reads as an empty string, so use Exists to tell the two apart.
std::string TSampleTree::Read(const std::string& name) const
{
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TSampleTree::Write(const std::string& name, const std::string& bytes) const
{
    fs::create_directories(fs::path(Path(name)).parent_path());
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool TSampleTree::Exists(const std::string& name) const
{
    return fs::exists(Path(name));
}

// Clearing the flag adds write permission for everyone and does not bring back the old mode: 0644
// becomes 0444, then 0666.
void TSampleTree::SetReadOnly(const std::string& name, bool readOnly) const
{
    fs::permissions(Path(name),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

std::string TSampleTree::Listing() const
{
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(Root()))
        names.push_back(fs::relative(e.path(), Root()).string());
    // Directory iteration has no fixed order; sorting makes the listing comparable with a fixed
    // text.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : " ") + n;
    return out;
}

// Permissions are written as a decimal number before the contents, so a change of mode alone also
// shows: a file of mode 0644 starts with "420:", a folder of mode 0755 is "493:folder".
std::map<std::string, std::string> TSampleTree::Snapshot() const
{
    std::map<std::string, std::string> snapshot;
    for (const auto& e : fs::recursive_directory_iterator(Root())) {
        std::string name = fs::relative(e.path(), Root()).string();
        std::string perms = std::to_string(int(fs::symlink_status(e.path()).permissions()));
        snapshot[name] = e.is_regular_file() ? perms + ":" + Read(name) : perms + ":folder";
    }
    return snapshot;
}

// Drops the lines that both texts share at the start and at the end and shows the rest, old ones
// first: "a\nb\nc\n" against "a\nx\nc\n" gives "-b\n+x\n". Equal lines between two distant changes
// are therefore listed on both sides.
std::string ChangedLines(const std::string& before, const std::string& after)
{
    auto split = [](const std::string& text) {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t lf = text.find('\n', start);
            // The line feed stays with its line, so a last line that gains or loses it counts as
            // changed.
            size_t end = lf == std::string::npos ? text.size() : lf + 1;
            std::string line = text.substr(start, end - start);
            // A CRLF ending is reduced to LF and so does not show as a difference; a carriage
            // return left elsewhere is made visible as <CR>.
            if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
                line.erase(line.size() - 2, 1);
            size_t cr;
            while ((cr = line.find('\r')) != std::string::npos)
                line.replace(cr, 1, "<CR>");
            lines.push_back(line);
            start = end;
        }
        return lines;
    };
    std::vector<std::string> a = split(before), b = split(after);
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    // The tail may not reach into the head, or a repeated line would be counted twice: for
    // "a\na\n" against "a\n" the head is 1 and the tail 0, which gives "-a\n".
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    std::string out;
    for (size_t i = head; i < a.size() - tail; ++i)
        out += "-" + a[i];
    for (size_t i = head; i < b.size() - tail; ++i)
        out += "+" + b[i];
    return out;
}

} // namespace cli_test

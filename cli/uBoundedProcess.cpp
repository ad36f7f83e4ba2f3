#include "cli/uBoundedProcess.h"

#include "cli/uStopSignals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaly {

void THeadAndTail::Append(const char* data, size_t size)
{
    FTotal += size;
    const size_t toHead = std::min(size, FHeadMax - FHead.size());
    FHead.append(data, toHead);
    data += toHead;
    size -= toHead;
    if (size >= FTailMax) {
        FTail.assign(data + size - FTailMax, FTailMax);
        return;
    }
    FTail.append(data, size);
    if (FTail.size() > 2 * FTailMax)
        FTail.erase(0, FTail.size() - FTailMax);
}

uint64_t THeadAndTail::Cut() const
{
    return FTotal - FHead.size() - std::min(FTail.size(), FTailMax);
}

std::string THeadAndTail::Text() const
{
    std::string tail = FTail.substr(FTail.size() - std::min(FTail.size(), FTailMax));
    const uint64_t cut = Cut();
    if (cut == 0)
        return FHead + tail;
    // The tail's first line is a piece of a line: it could read as a message it is not.
    if (size_t lf = tail.find('\n'); lf != std::string::npos)
        tail.erase(0, lf + 1);
    std::string text = FHead;
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text += "[... " + std::to_string(cut) + " bytes of output left out ...]\n";
    return text + tail;
}

namespace {

using TClock = std::chrono::steady_clock;

int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// True once the child has ended; it stays a zombie (its id, and so its group's, stays taken)
// until it is reaped.
bool HasEnded(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

int MsUntil(TClock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now());
    return int(std::max<int64_t>(0, left.count()));
}

// Reads what the program writes until it ends or `end` comes; true when it ended.
bool ReadUntilEnded(pid_t pid, int pidFd, int& outFd, THeadAndTail& output, TClock::time_point end)
{
    char chunk[64 * 1024];
    for (;;) {
        if (HasEnded(pid))
            return true;
        int wait = MsUntil(end);
        if (wait == 0)
            return false;
        if (pidFd < 0)
            wait = std::min(wait, 20); // no event for the end: look again soon
        pollfd fds[2] = {{outFd, POLLIN, 0}, {pidFd, POLLIN, 0}};
        if (poll(fds, pidFd < 0 ? 1 : 2, wait) < 0 && errno != EINTR)
            return HasEnded(pid);
        if (outFd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = read(outFd, chunk, sizeof chunk);
            if (n > 0) {
                output.Append(chunk, size_t(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                close(outFd);
                outFd = -1; // poll ignores it from now on
            }
        }
    }
}

// What is still in the pipe once the group is gone; a writer that left the group is not waited
// for past `end`.
void ReadRest(int outFd, THeadAndTail& output, TClock::time_point end)
{
    char chunk[64 * 1024];
    while (outFd >= 0) {
        pollfd fd{outFd, POLLIN, 0};
        const int ready = poll(&fd, 1, MsUntil(end));
        if (ready == 0)
            break;
        if (ready < 0 && errno == EINTR)
            continue;
        const ssize_t n = ready < 0 ? -1 : read(outFd, chunk, sizeof chunk);
        if (n > 0)
            output.Append(chunk, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
}

// The parent-death signal of the guard: this process is gone, and the program's group with it.
void EndGroup(int)
{
    kill(0, SIGKILL);
}

void SetHandler(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// The child of the fork, which never returns: it leads a session of its own, starts the program
// in it and ends as the program ends. A parent-death signal reaches only the child itself, so the
// child stays: should this process die, even by SIGKILL, it kills the whole group, so that
// nothing the program started goes on writing into this run's folders. It leaves the stop
// signals to the program, and holds none of this process's descriptors (and so none of its
// locks) while it waits. Only async-signal-safe calls.
[[noreturn]] void GuardProgram(pid_t parent, const std::string& program, char* const* argv,
                               const char* workDir, int outFd, int failureFd)
{
    setsid();
    const pid_t guard = getpid();
    SetHandler(SIGHUP, EndGroup);
    for (int s : {SIGINT, SIGTERM, SIGPIPE})
        SetHandler(s, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != parent)
        EndGroup(0);
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != guard)
            _exit(127);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            SetHandler(s, SIG_DFL);
        const int null = open("/dev/null", O_RDONLY);
        int error = 0;
        if (null < 0 || dup2(null, 0) < 0 || dup2(outFd, 1) < 0 || dup2(outFd, 2) < 0 ||
            chdir(workDir) != 0)
            error = errno;
        else
            execv(program.c_str(), argv);
        if (error == 0)
            error = errno;
        ssize_t written = write(failureFd, &error, sizeof error);
        (void)written;
        _exit(127);
    }
    if (child < 0) {
        const int error = errno;
        ssize_t written = write(failureFd, &error, sizeof error);
        (void)written;
        _exit(127);
    }
    close_range(0, ~0u, 0);
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            _exit(127);
    if (WIFEXITED(status))
        _exit(WEXITSTATUS(status));
    // Ended by a signal: the guard ends by the same one, for the status this process reads.
    const int signal = WTERMSIG(status);
    SetHandler(signal, SIG_DFL);
    kill(guard, signal);
    _exit(128 + signal);
}

} // namespace

TBoundedRun RunBounded(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workDir, const TBoundedRunLimits& limits)
{
    TBoundedRun run;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2], failure[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        run.Error = std::strerror(errno);
        return run;
    }
    if (pipe2(failure, O_CLOEXEC) != 0) {
        run.Error = std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return run;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        GuardProgram(parent, program, argv.data(), workDir.c_str(), out[1], failure[1]);
    close(out[1]);
    close(failure[1]);
    if (pid < 0) {
        run.Error = std::strerror(errno);
        close(out[0]);
        close(failure[0]);
        return run;
    }
    int error = 0;
    ssize_t got;
    while ((got = read(failure[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(failure[0]);
    if (got > 0) {
        waitpid(pid, nullptr, 0);
        close(out[0]);
        run.Error = std::strerror(error);
        return run;
    }
    // A stop signal from here on ends the program's group first (it runs in a session of its
    // own, where the terminal's Ctrl+C does not reach it).
    SetStoppedGroup(pid);

    THeadAndTail output(limits.HeadBytes, limits.TailBytes);
    int outFd = out[0];
    const int pidFd = OpenPidFd(pid);
    const auto start = TClock::now();
    bool ended = ReadUntilEnded(pid, pidFd, outFd, output,
                                start + std::chrono::milliseconds(limits.TimeoutMs));
    if (!ended) {
        killpg(pid, SIGTERM);
        ReadUntilEnded(pid, pidFd, outFd, output,
                       TClock::now() + std::chrono::milliseconds(limits.GraceMs));
    }
    // Whatever the program left running in its group ends with it (the zombie keeps the group's
    // id from being reused until it is reaped below).
    killpg(pid, SIGKILL);
    SetStoppedGroup(0);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pidFd >= 0)
        close(pidFd);
    ReadRest(outFd, output, TClock::now() + std::chrono::milliseconds(limits.GraceMs));
    if (outFd >= 0)
        close(outFd);

    run.Output = output.Text();
    run.OutputCut = output.Cut();
    if (!ended) {
        run.End = TBoundedRun::TimedOut;
    } else if (WIFEXITED(status)) {
        run.End = TBoundedRun::Exited;
        run.Code = WEXITSTATUS(status);
    } else {
        run.End = TBoundedRun::Signalled;
        run.Code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return run;
}

} // namespace tessaly

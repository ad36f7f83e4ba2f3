#include "index/uDumperRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace identifiers {

namespace {

using TClock = std::chrono::steady_clock;

int MsUntil(TClock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now());
    return int(std::max<int64_t>(0, left.count()));
}

std::string TooLong(const TDumperLimits& limits)
{
    return "it ran longer than " + std::to_string(limits.TimeoutMs) + " ms";
}

// True once the child has ended; it stays a zombie (its id, and so its group's, stays taken)
// until it is reaped.
bool HasEnded(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Reads until the end of the output, the deadline or the size limit; the reason it stopped
// early, empty when the output ended.
std::string ReadAll(int fd, std::string& output, const TDumperLimits& limits,
                    TClock::time_point end)
{
    char chunk[64 * 1024];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int wait = MsUntil(end);
        const int got = poll(&ready, 1, wait);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::strerror(errno);
        if (got == 0)
            return TooLong(limits);
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return std::strerror(errno);
        if (n == 0)
            return {};
        if (output.size() + size_t(n) > limits.MaxOutputBytes)
            return "its output passed " + std::to_string(limits.MaxOutputBytes) + " bytes";
        output.append(chunk, size_t(n));
    }
}

} // namespace

TDumperRun RunDumper(const std::string& program, const std::vector<std::string>& args,
                     const TDumperLimits& limits)
{
    TDumperRun run;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        run.Error = std::strerror(errno);
        return run;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec: other threads may hold any lock.
        setsid();
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaction(s, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0 && dup2(null, 0) >= 0 && dup2(out[1], 1) >= 0 && dup2(null, 2) >= 0)
            execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        run.Error = std::strerror(errno);
        close(out[0]);
        return run;
    }
    const auto end = TClock::now() + std::chrono::milliseconds(limits.TimeoutMs);
    std::string stopped = ReadAll(out[0], run.Output, limits, end);
    // A program may close its output before it ends: its status is awaited, within the time.
    while (stopped.empty() && !HasEnded(pid)) {
        if (MsUntil(end) == 0)
            stopped = TooLong(limits);
        else
            usleep(2000);
    }
    // The group goes whole: a script's children would otherwise keep running, unseen. The child
    // is not yet reaped, so its id (and its group's) cannot have been taken by another process.
    killpg(pid, SIGKILL);
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!stopped.empty()) {
        run.Error = stopped;
        run.Output.clear();
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        run.Error = "it could not be started";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        run.Error = "it ended with status " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        run.Error = "it was ended by signal " + std::to_string(WTERMSIG(status));
    } else {
        run.Finished = true;
    }
    return run;
}

} // namespace identifiers

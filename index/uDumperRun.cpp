#include "index/uDumperRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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
    // Spawned, not forked: a fork copies this process's page tables, which hold the dumps that
    // other threads are reading, and costs more than the dumper's own run. In a session of its
    // own, with the standard signal dispositions: when this process goes, the pipe closes and
    // the dumper's next write ends it.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attributes);
    sigset_t none, standard;
    sigemptyset(&none);
    sigemptyset(&standard);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&standard, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &standard);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    if (spawned != 0) {
        run.Error = "it could not be started: " + std::string(std::strerror(spawned));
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

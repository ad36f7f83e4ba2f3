#pragma once
// Starting a test's other process on two pipes, with plain descriptors and process ids: any
// thread may talk to it, and no library's event loop hides it from the thread checker.

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace test_process {

/// A child started by StartPiped: what is written to Input is its standard input; its output and
/// its errors both come out of Output.
struct TPipedChild {
    pid_t Pid = -1;
    int Input = -1;
    int Output = -1;
};

/// Starts the program `args[0]` with `args` and this process's environment; false, with nothing
/// left open, when it could not be started.
inline bool StartPiped(std::vector<std::string> args, TPipedChild& child)
{
    child = {};
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&child.Pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(input[1]);
        ::close(output[0]);
        child.Pid = -1;
        return false;
    }
    child.Input = input[1];
    child.Output = output[0];
    return true;
}

} // namespace test_process

#pragma once
// The other process of the edit-lock tests: lock_holder (uLockHolder.cpp) holding the edit lock of
// some files until it is told to let go, or killed. Plain descriptors and process ids, so that any
// thread may let it go (a test's save may wait for it on the main thread).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace lock_test {

class TLockHolderProcess {
public:
    TLockHolderProcess() = default;
    TLockHolderProcess(const TLockHolderProcess&) = delete;
    TLockHolderProcess& operator=(const TLockHolderProcess&) = delete;
    ~TLockHolderProcess() { Kill(); }

    /// Starts the holder (with this process's environment) and waits until it holds the locks of
    /// `files`; false, with what it printed in Err, when it could not take them.
    bool Start(const std::string& description, const std::vector<std::string>& files)
    {
        int input[2], output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_adddup2(&actions, output[1], 2);
        std::vector<std::string> args{TESSALY_LOCK_HOLDER, description};
        args.insert(args.end(), files.begin(), files.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned =
            ::posix_spawn(&FPid, TESSALY_LOCK_HOLDER, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        FInput = input[1];
        if (spawned != 0) {
            FPid = -1;
            ::close(output[0]);
            return false;
        }
        // Its first line says whether it holds them; anything else is why not.
        std::string text;
        char c;
        while (::read(output[0], &c, 1) == 1)
            if ((text += c) == "locked\n")
                break;
        if (text == "locked\n") {
            ::close(output[0]);
            return true;
        }
        ::close(output[0]);
        Err = text;
        Wait();
        return false;
    }
    long Pid() const { return long(FPid); }
    /// Lets go of the locks (its input ends) and waits for it to end.
    void Release()
    {
        CloseInput();
        Wait();
    }
    /// Ends it with SIGKILL, as a crash would.
    void Kill()
    {
        if (FPid > 0)
            ::kill(FPid, SIGKILL);
        Release();
    }

    std::string Err;

private:
    void CloseInput()
    {
        if (FInput >= 0)
            ::close(FInput);
        FInput = -1;
    }
    void Wait()
    {
        if (FPid > 0)
            ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

    pid_t FPid = -1;
    int FInput = -1;
};

} // namespace lock_test

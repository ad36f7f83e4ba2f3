#pragma once
// The other process of the edit-lock tests: lock_holder (uLockHolder.cpp) holding the edit lock of
// some files until it is told to let go, or killed. Plain descriptors and process ids, so that any
// thread may let it go (a test's save may wait for it on the main thread).

#include "uPipedChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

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
        std::vector<std::string> args{TESSALY_LOCK_HOLDER, description};
        args.insert(args.end(), files.begin(), files.end());
        test_process::TPipedChild child;
        if (!test_process::StartPiped(std::move(args), child))
            return false;
        FPid = child.Pid;
        FInput = child.Input;
        const int output = child.Output;
        // Its first line says whether it holds them; anything else is why not.
        std::string text;
        char c;
        while (::read(output, &c, 1) == 1)
            if ((text += c) == "locked\n")
                break;
        if (text == "locked\n") {
            ::close(output);
            return true;
        }
        ::close(output);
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

#pragma once
// index_refresher (uIndexRefresher.cpp) as a process of its own, with plain descriptors and
// process ids: no event loop of a library that the thread checker cannot see into.

#include "tests/platform/uPipedChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace index_test {

class TRefresherProcess {
public:
    TRefresherProcess() = default;
    TRefresherProcess(const TRefresherProcess&) = delete;
    TRefresherProcess& operator=(const TRefresherProcess&) = delete;
    ~TRefresherProcess()
    {
        Kill();
        Close(FOutput);
    }

    /// Starts `index_refresher DB FOLDER more...`, its output and errors on one pipe.
    bool Start(const std::string& db, const std::string& folder,
               const std::vector<std::string>& more)
    {
        std::vector<std::string> args{TESSALY_INDEX_REFRESHER, db, folder};
        args.insert(args.end(), more.begin(), more.end());
        test_process::TPipedChild child;
        const bool started = test_process::StartPiped(std::move(args), child);
        FPid = child.Pid;
        FInput = child.Input;
        FOutput = child.Output;
        return started;
    }

    void WriteLine(const std::string& line) const
    {
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t written = ::write(FInput, text.data(), text.size());
    }
    /// Its next line of output, without the line end; what is left when it ends first.
    std::string ReadLine() const
    {
        std::string line;
        char c;
        while (::read(FOutput, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    /// The rest of its output, once it has ended.
    std::string ReadAll() const
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(FOutput, buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        return text;
    }
    /// Waits for it to end: its exit status, or -1 when a signal ended it.
    int Wait()
    {
        Close(FInput);
        int status = 0;
        if (FPid > 0 && ::waitpid(FPid, &status, 0) == FPid) {
            FPid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        FPid = -1;
        return -1;
    }
    /// Ends it with SIGKILL, as a crash would, and waits for it.
    void Kill()
    {
        if (FPid > 0)
            ::kill(FPid, SIGKILL);
        Wait();
    }

private:
    static void Close(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    pid_t FPid = -1;
    int FInput = -1;
    int FOutput = -1;
};

} // namespace index_test

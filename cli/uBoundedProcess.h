#pragma once
// A program run under limits: in a session (and process group) of its own so that everything it
// starts can be ended with it, for a bounded time, with a bounded part of its output kept.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

/// The first and the last bytes of an output of any length: memory stays bounded however much
/// arrives.
class THeadAndTail {
public:
    THeadAndTail(size_t headBytes, size_t tailBytes) : FHeadMax(headBytes), FTailMax(tailBytes) {}
    void Append(const char* data, size_t size);
    /// All bytes seen so far.
    uint64_t Total() const { return FTotal; }
    /// The bytes between the head and the tail that were not kept.
    uint64_t Cut() const;
    /// The head, a line saying how much was left out (when anything was), and the tail.
    std::string Text() const;

private:
    size_t FHeadMax, FTailMax;
    std::string FHead, FTail; ///< FTail holds at most 2 * FTailMax, the last FTailMax kept
    uint64_t FTotal = 0;
};

struct TBoundedRunLimits {
    int TimeoutMs = 120 * 1000;
    int GraceMs = 2000; ///< between SIGTERM and SIGKILL at the time limit
    size_t HeadBytes = 64 * 1024, TailBytes = 64 * 1024;
};

struct TBoundedRun {
    enum TEnd { Exited, Signalled, TimedOut, NotStarted } End = NotStarted;
    int Code = 0;       ///< the exit status, or the signal that ended it
    std::string Error;  ///< why it did not start
    std::string Output; ///< stdout and stderr merged: THeadAndTail::Text()
    uint64_t OutputCut = 0;
};

/// Runs `program` (a path) with `args` in `workDir`, stdin from /dev/null, stdout and stderr into
/// one pipe. At the time limit its process group gets SIGTERM and, after the grace, SIGKILL; once
/// the program has ended, whatever it left running in its group is killed too. If this process
/// is interrupted meanwhile (SIGINT, SIGTERM, SIGHUP) or killed, even by SIGKILL, the program goes
/// with it, and so does everything in its group. Call it from the main thread.
TBoundedRun RunBounded(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workDir, const TBoundedRunLimits& limits);

} // namespace tessaly

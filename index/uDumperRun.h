#pragma once
// A run of a helper program whose whole output is read (the compiled-unit dumper), bounded in
// time and in output, safe to call from several threads at once.

#include <cstddef>
#include <string>
#include <vector>

namespace identifiers {

struct TDumperLimits {
    int TimeoutMs = 60 * 1000;         ///< the largest installed unit takes under 2 s
    size_t MaxOutputBytes = 256 << 20; ///< the largest installed unit's dump is about 150 MB
};

struct TDumperRun {
    bool Finished = false; ///< it ended by itself within the limits, with exit status 0
    std::string Output;    ///< its stdout (stderr is dropped), whole when Finished
    std::string Error;     ///< why it is not Finished: not started, a status, the limit passed
};

/// Runs `program` (a path, no shell) with `args`, stdin from /dev/null. In a session of its own:
/// at a limit, the program and whatever it started are killed and the run is not Finished.
TDumperRun RunDumper(const std::string& program, const std::vector<std::string>& args,
                     const TDumperLimits& limits = {});

} // namespace identifiers

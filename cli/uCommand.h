// The commands of the `tessaly` tool. Each command lives in a source file of its own and
// registers itself with a static TRegisterCommand; main only dispatches.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tessaly {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; ///< the command ran, but something could not be done
inline constexpr int kExitUsage = 2;   ///< the command line was wrong

struct TCommand {
    const char* Name;    ///< as typed: "uses"
    const char* Summary; ///< one line for `tessaly --help`
    const char* Usage;   ///< the full text of `tessaly NAME --help`
    /// Runs with the arguments after the command's name; writes results to out, messages to err.
    int (*Run)(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
};

/// Every registered command, sorted by name.
const std::vector<TCommand>& Commands();
void RegisterCommand(const TCommand& command);

struct TRegisterCommand {
    explicit TRegisterCommand(const TCommand& command) { RegisterCommand(command); }
};

} // namespace tessaly

#pragma once
// Reads a command's arguments one at a time: options ("--name", "--name=value" or "--name value",
// "-x"), "--" to end them, and everything else as operands in order.

#include <cstdio>
#include <string>
#include <vector>

namespace tessaly {

class TOptionReader {
public:
    explicit TOptionReader(const std::vector<std::string>& args) : FArgs(args) {}

    /// Moves to the next argument; false past the last. Operands are collected, not returned.
    bool NextOption();
    /// The option read (without its "=value"), as typed.
    const std::string& Option() const { return FOption; }
    /// Whether the option carried "=value".
    bool HasInlineValue() const { return FHasInlineValue; }
    /// The option's value: its "=value", or the next argument. False when there is none.
    bool TakeValue(std::string& value);

    const std::vector<std::string>& Operands() const { return FOperands; }

private:
    const std::vector<std::string>& FArgs;
    size_t FNext = 0;
    bool FOptionsEnded = false;
    std::string FOption, FInlineValue;
    bool FHasInlineValue = false;
    std::vector<std::string> FOperands;
};

/// Says what is wrong with the command line of `command`, then its usage's first lines (up to the
/// first blank line) and where the full help is, on `err`; the usage status.
int UsageError(std::FILE* err, const char* command, const char* usage, const std::string& message);

} // namespace tessaly

#include "cli/uCommand.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {
// A function-local list, so that registration from other files' static objects is safe.
std::vector<TCommand>& Registry()
{
    static std::vector<TCommand> commands;
    return commands;
}
} // namespace

const std::vector<TCommand>& Commands()
{
    return Registry();
}

void RegisterCommand(const TCommand& command)
{
    auto& commands = Registry();
    commands.push_back(command);
    std::sort(commands.begin(), commands.end(),
              [](const TCommand& a, const TCommand& b) { return std::strcmp(a.Name, b.Name) < 0; });
}

} // namespace tessaly

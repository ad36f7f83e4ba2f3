// `tessaly COMMAND ...`: the add-in's analysis and edits without a window.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/uCommand.h"
#include "cli/uScratchFolder.h"

namespace {

// The caller picks the stream: standard output when help was asked for, standard error after a
// wrong command line, so that a pipe never gets the usage text as results.
void PrintHelp(std::FILE* to)
{
    std::fputs("Usage: tessaly COMMAND [ARGS...]\n"
               "       tessaly COMMAND --help\n"
               "\n"
               "Commands:\n",
               to);
    // The summaries line up after the longest name.
    int width = 0;
    for (const tessaly::TCommand& c : tessaly::Commands())
        width = std::max(width, int(std::strlen(c.Name)));
    // `%-*s` takes `width` as an argument and pads on the right: with a longest name of 8 letters,
    // each summary starts after 2 + 8 + 2 = 12 characters.
    for (const tessaly::TCommand& c : tessaly::Commands())
        std::fprintf(to, "  %-*s  %s\n", width, c.Name, c.Summary);
    std::fputs("\n"
               "Exit status: 0 when the command did its work, 1 when something was refused,\n"
               "failed or not found, 2 for a wrong command line.\n",
               to);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintHelp(stderr);
        return tessaly::kExitUsage;
    }
    const std::string name = argv[1];
    // Only the first word counts here; in `tessaly add-unit --help` the flag is passed on to the
    // command.
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp(stdout);
        return tessaly::kExitOk;
    }
    for (const tessaly::TCommand& c : tessaly::Commands()) {
        if (name == c.Name) {
            // What runs killed before their end left in TMPDIR goes first.
            tessaly::SweepDeadScratchFolders();
            // Without further words both pointers are equal and `args` is empty.
            const std::vector<std::string> args(argv + 2, argv + argc);
            const int status = c.Run(args, stdout, stderr);
            // Output is buffered, so a full disk may show only at this flush; a failure the
            // command itself returned keeps its own status.
            if (std::fflush(stdout) != 0 && status == tessaly::kExitOk) {
                std::perror("tessaly: writing the output");
                return tessaly::kExitFailure;
            }
            return status;
        }
    }
    std::fprintf(stderr, "tessaly: unknown command '%s'\n", name.c_str());
    PrintHelp(stderr);
    return tessaly::kExitUsage;
}

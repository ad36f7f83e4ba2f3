// `tessaly lsp`: the language server, over standard input and output.
#include "cli/uCommand.h"

#include "lsp/uLspServer.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace tessaly {

namespace {

constexpr const char* kUsage =
    "Usage: tessaly lsp [--stdio]\n"
    "\n"
    "Runs a language server (the Language Server Protocol 3.17, JSON-RPC over standard input\n"
    "and output) that brings Lokset, Add Unit and Rename Unit to any editor that speaks it:\n"
    "units by name (workspace symbols), completion of unit names in uses, requires and\n"
    "contains lists, go to the unit of a uses entry, a warning on each entry that the search\n"
    "paths do not resolve, and quick fixes that add the unit an identifier needs. Logs go to\n"
    "standard error.\n"
    "\n"
    "Initialization options (and the \"tessaly\" section of the configuration):\n"
    "  project       the project or project group (default: the one group file at the\n"
    "                workspace's root, else the one project file there, else none)\n"
    "  libraryPath   folders separated by ';' (default: the workbench's setting)\n"
    "  browsingPath  folders separated by ';' (default: the workbench's setting)\n"
    "  extensions    what the unit search by name lists, as \".pas,.inc\" or an array\n"
    "                (default: Lokset's setting)\n"
    "\n"
    "Options:\n"
    "  --stdio       accepted for the editors that pass it; standard I/O is the only transport\n"
    "  -h, --help    show this help\n"
    "\n"
    "Exit status: 0 after shutdown and exit, 1 when the input ended or exit came without a\n"
    "shutdown, 2 for a wrong command line.\n";

int RunLsp(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    // Arguments are judged in order and the first that decides wins: "--stdio --help" prints the
    // help, while "--bad --help" is a usage error. The descriptors are left alone until all of
    // them have passed.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, out);
            return kExitOk;
        }
        if (arg != "--stdio") {
            std::fprintf(err, "tessaly lsp: unknown option '%s'\nTry 'tessaly lsp --help'.\n",
                         arg.c_str());
            return kExitUsage;
        }
    }
    // The protocol gets standard output to itself: anything else that would print there
    // (a library's stray message) goes to standard error with the logs.
    std::fflush(out);
    // The copy must be taken before dup2 replaces descriptor 1, since afterwards it is the way
    // left to reach the real standard output. The flush comes earlier still: text buffered in a
    // stream on descriptor 1 would otherwise come out on standard error.
    const int protocol = dup(1);
    // When dup fails, the short circuit leaves descriptor 1 as it was. The reason goes to standard
    // error, which neither call changes.
    if (protocol < 0 || dup2(2, 1) < 0) {
        std::perror("tessaly lsp: standard output");
        return kExitFailure;
    }
    // Requests are read from descriptor 0 and answers go to the saved copy, not to `out`, whose
    // descriptor may now lead to standard error. The server's result becomes the exit status of
    // the command.
    return lsp::RunLanguageServer(0, protocol, err);
}

// Constructed during static initialization, which is how the command gets known: nothing else here
// refers to RunLsp. It carries the same usage text that --help prints.
const TRegisterCommand kRegister({"lsp", "run the language server for editors (stdin/stdout)",
                                  kUsage, &RunLsp});

} // namespace

} // namespace tessaly

#pragma once
// `--verify` for the editing commands: the program is built with Free Pascal before and after
// the edit, and an edit that breaks a program that built is undone, every file put back.

#include "cli/uFpcBuild.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tessaly {

struct TVerifyOptions {
    bool Enabled = false;
    std::string FpcArgs = "-Mdelphi"; ///< the compiler's options, the mode among them
};

enum class TOptionTaken { No, Yes, Bad };

/// Takes `--verify`, `--fpc-args ARGS` or `--fpc-args=ARGS` at args[i], moving i past a value.
/// Bad (with the message in error) when --fpc-args has no value.
TOptionTaken TakeVerifyOption(const std::vector<std::string>& args, size_t& i,
                              TVerifyOptions& options, std::string& error);

/// The help lines of the two options, to be joined into a command's usage text.
#define TESSALY_VERIFY_HELP                                                                        \
  "  --verify      build the program with Free Pascal (fpc) before and after the edit,\n"          \
  "                into a temporary folder; when it built before and does not after,\n"            \
  "                every file is put back as it was (bytes, line ends, permissions),\n"            \
  "                the compiler's first error lines are printed and the exit status is 1\n"        \
  "  --fpc-args A  the compiler's options for --verify, one string split at blanks\n"              \
  "                (default: -Mdelphi)\n"

/// What a project builds: the program file of each project (of every project of a group), with
/// the unit search path the project names. Reads with a workbench core of its own: call it
/// while no other core exists. False with a message.
bool ProgramsOf(const std::string& projectPath, std::vector<TFpcTarget>& programs,
                std::string* error);

/// Runs `edit` (which prints its results to the stream it is given) with the check: refused
/// when fpc is not on the PATH; the `targets` built, the `files` (every file the edit may
/// write, delete or create) recorded, the edit run, the targets built again. When they built
/// before and do not after, every file is put back, the compiler's first error lines go to err
/// and the status is 1; what the edit printed is then dropped. When they did not build before,
/// the edit stands unchecked, with a note on err. `command` names the command in messages; with
/// json the check's findings are a record on out (cli/uEditReport.h).
int RunVerified(const char* command, const TVerifyOptions& options, bool json,
                const std::vector<TFpcTarget>& targets, const std::vector<std::string>& files,
                const std::function<int(std::FILE* out)>& edit, std::FILE* out, std::FILE* err);

} // namespace tessaly

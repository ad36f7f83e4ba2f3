#pragma once
// `--verify` for the editing commands: the program is built with Free Pascal as it is and as the
// edit would leave it, before any file is written, and an edit that breaks a program that built
// is not written at all.

#include "cli/uDryRun.h"
#include "cli/uFpcBuild.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tessaly {

struct TVerifyOptions {
    bool Enabled = false;
    std::string FpcArgs = "-Mdelphi"; ///< the compiler's options, the mode among them
    int FpcTimeoutSeconds = 120;      ///< for each run of the compiler
};

enum class TOptionTaken { No, Yes, Bad };

/// Takes `--verify`, `--fpc-args ARGS`, `--fpc-timeout SECONDS` (or either with `=`) at args[i],
/// moving i past a value. Bad (with the message in error) for a missing or wrong value.
TOptionTaken TakeVerifyOption(const std::vector<std::string>& args, size_t& i,
                              TVerifyOptions& options, std::string& error);

/// The help lines of the three options, to be joined into a command's usage text.
#define TESSALY_VERIFY_HELP                                                                        \
  "  --verify      build the program with Free Pascal (fpc) as it is and as the edit\n"            \
  "                would leave it, before any file is written (the edited files in a\n"            \
  "                temporary copy, the compiler's output in a temporary folder); when\n"           \
  "                it built before and does not after, no file is changed, the\n"                  \
  "                compiler's first error lines are printed and the exit status is 1\n"            \
  "  --fpc-args A  the compiler's options for --verify, one string split at blanks\n"              \
  "                (default: -Mdelphi)\n"                                                          \
  "  --fpc-timeout S\n"                                                                            \
  "                the seconds each run of the compiler may take for --verify\n"                   \
  "                (default: 120); then it is stopped with everything it started,\n"               \
  "                no file is changed and the exit status is 1\n"

/// What a project builds: the program file of each project (of every project of a group), with
/// the unit search path the project names. Reads with a workbench core of its own: call it
/// while no other core exists. False with a message.
bool ProgramsOf(const std::string& projectPath, std::vector<TFpcTarget>& programs,
                std::string* error);

/// Builds `targets` in a view of the file system (cli/uBuildView.h): as it is (apply false) or
/// as `changes` would leave it; the messages' paths are the real ones.
TFpcBuild BuildInView(const std::string& fpc, const std::vector<std::string>& args,
                      const TVerifyOptions& options, const std::vector<TFpcTarget>& targets,
                      const std::vector<TDryRunTree::TChange>& changes, bool apply);

/// Judges the changes an edit has worked out (on a private copy), before any is written: true
/// when they may be written.
using TBuildJudge = std::function<bool(const std::vector<TDryRunTree::TChange>& changes)>;

/// Runs `edit` (which prints its results to the stream it is given) with the check: refused
/// when fpc is not on the PATH. The edit hands its changes to the judge before it writes any,
/// and writes nothing when the judge says no. The judge builds the `targets` in a view of the
/// file system as it is and in one as the changes would leave it (cli/uBuildView.h): when they
/// built before and do not after, or the compiler gives no verdict (it cannot be started, runs
/// out of time), or a file to change was changed by someone else meanwhile, it says no, the
/// reason or the compiler's first error lines go to err, what the edit printed is dropped and
/// the status is 1. When they did not build before, the edit stands
/// unchecked, with a note on err; no changes are not built at all. `command` names the command
/// in messages; with json the check's findings are a record on out (cli/uEditReport.h).
int RunVerified(const char* command, const TVerifyOptions& options, bool json,
                const std::vector<TFpcTarget>& targets,
                const std::function<int(std::FILE* out, const TBuildJudge& judge)>& edit,
                std::FILE* out, std::FILE* err);

} // namespace tessaly

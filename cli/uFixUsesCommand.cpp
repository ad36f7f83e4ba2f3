// `tessaly fix-uses [FILE]`: the units a program misses, found from the compiler's errors and
// the identifier index, added round by round until it builds.
#include "cli/uCommand.h"
#include "cli/uDryRun.h"
#include "cli/uEditingHost.h"
#include "cli/uFixUsesRounds.h"
#include "cli/uOptionReader.h"
#include "cli/uProjectLock.h"
#include "cli/uVerifiedEdit.h"

#include "platform/uFileSystem.h"
#include "workbench/core/uFileIO.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaly {

namespace {

// Adds missing units to a program's uses clauses and reports what came of it. ParseArgs fills a
// TFixUsesArgs, RunFixUses takes the edit lock unless it is a dry run, and FixUses hands the
// options to RunFixUsesRounds, which builds and edits in memory only. The outcome it returns
// decides the rest: the lines to print, whether the changes are shown as a diff, written or
// dropped, and the exit status. Files on disk are touched only in WriteChanges, after
// ChangedMeanwhile has compared them with the text the rounds started from.
constexpr const char* kUsage =
    "Usage: tessaly fix-uses [--project P] [--library-path PATH] [--fpc-args ARGS]\n"
    "                        [--fpc-timeout S] [--dry-run] [FILE]\n"
    "\n"
    "Builds the program FILE (or the programs of the project P) with Free Pascal (fpc),\n"
    "a .lpr or .dpr with its project beside it (.lpi, .dproj) as that project, reads\n"
    "the compiler's errors on identifiers it does not know (Identifier not found \"X\",\n"
    "Unknown identifier \"X\", Forward type not resolved \"X\"), and adds the unit that\n"
    "declares each X, as `tessaly which X` lists it first, to the uses clause of the\n"
    "section where the error stands: in the program's clause, or in a unit of the program's\n"
    "own in its interface or implementation clause by the error's line. Then it builds\n"
    "again, and goes on while errors go away: it stops when the program builds, when a\n"
    "round adds nothing, or after 10 rounds. A unit that leaves errors where the identifier\n"
    "stands (one that declares it as something else) is taken out again, and the next unit\n"
    "that declares it is tried. An error in an include file is named, not mended: the unit\n"
    "belongs to the file that includes it. The builds run on a view of the changed files\n"
    "(the compiler's output in a temporary folder); the files are written at the end, only\n"
    "when the last build has no more errors than the first, and never when nothing was\n"
    "added. Prints one line for each unit added and why (uMain.pas:12:3: added Classes for\n"
    "TStringList), with the other units that declare the identifier, and one for each\n"
    "identifier that stays unknown; when it puts every file back, the units it tried and\n"
    "the errors of the files as they are.\n"
    "\n"
    "Every FILE:LINE:COL it prints, and every place in the compiler's lines it quotes, is a\n"
    "place in the file as it was before the run (the old side of the --dry-run diff): the\n"
    "lines of a uses clause it added above do not move it.\n"
    "\n"
    "The units are looked for where the compiler finds them: in the program's folder, the\n"
    "project's modules and folder and its unit folders, the library path (which the builds\n"
    "are given with -Fu), then the folders of the compiler's own configuration (its -Fu,\n"
    "the runtime library first); not in the browsing path.\n"
    "\n"
    "Options:\n"
    "  --project P          open the project (or project group) P first, as the\n"
    "                       workbench opens it; without FILE its programs are built\n"
    "  --library-path PATH  folders separated by ';' (default: the workbench's setting)\n"
    "  --fpc-args A         the compiler's options, one string split at blanks\n"
    "                       (default: -Mdelphi)\n"
    "  --fpc-timeout S      the seconds each run of the compiler may take (default: 120)\n"
    "  --dry-run            change nothing; print the changes as a unified diff\n"
    "  -h, --help           show this help\n"
    "\n" TESSALY_LOCK_HELP
    "Exit status: 0 when the program builds at the end, 1 when it does not (or cannot be\n"
    "built), 2 for a wrong command line.\n"
    "\n"
    "Examples:\n"
    "  tessaly fix-uses Demo.lpr\n"
    "  tessaly fix-uses --project Demo.lpi --dry-run\n"
    "  tessaly fix-uses --fpc-args '-Mobjfpc -Sh' --library-path lib main.pas\n";

int UsageError(std::FILE* err, const std::string& message)
{
    return tessaly::UsageError(err, "fix-uses", kUsage, message);
}

// What ParseArgs hands on. After it succeeds, File or Fix.Project is set, or both; File is empty
// when the project's own programs are to be built.
struct TFixUsesArgs {
    TFixUsesOptions Fix;
    bool DryRun = false;
    std::string File;
};

// Returns an exit status when the command ends here, which is the case for --help as well as for a
// wrong command line, and nullopt when the run should go on.
std::optional<int> ParseArgs(const std::vector<std::string>& args, TFixUsesArgs& a, std::FILE* out,
                             std::FILE* err)
{
    TOptionReader reader(args);
    // Collects the two compiler options with their defaults. They are copied to `a` after the
    // loop, so the defaults arrive there when neither option is given.
    TVerifyOptions verify;
    while (reader.NextOption()) {
        const std::string& option = reader.Option();
        if (option == "--project" || option == "--library-path") {
            std::string value;
            if (!reader.TakeValue(value))
                return UsageError(err, option + " needs a value");
            // Only the project must not be empty. An empty --library-path is a valid value: it
            // replaces the workbench's setting with no folders at all.
            if (option == "--project" && value.empty())
                return UsageError(err, "--project needs a project file");
            (option == "--project" ? a.Fix.Project : a.Fix.LibraryPath) = value;
        } else if (option == "--fpc-args" || option == "--fpc-timeout") {
            std::string value;
            if (!reader.TakeValue(value))
                return UsageError(err,
                                  option == "--fpc-args"
                                      ? "--fpc-args needs the compiler's options, such as "
                                        "-Mobjfpc"
                                      : "--fpc-timeout needs a number of seconds, such as 300");
            // TakeVerifyOption reads an argument list at an index, so the option and its value are
            // put back into that form. `--fpc-timeout=300` and `--fpc-timeout 300` thus both
            // arrive as the same two items.
            const std::vector<std::string> pair = {option, value};
            size_t i = 0;
            std::string why;
            if (TakeVerifyOption(pair, i, verify, why) == TOptionTaken::Bad)
                return UsageError(err, why);
        } else if (reader.HasInlineValue()) {
            return UsageError(err, "option '" + option + "' takes no value");
        } else if (option == "--help" || option == "-h") {
            std::fputs(kUsage, out);
            return kExitOk;
        } else if (option == "--dry-run") {
            a.DryRun = true;
        } else {
            return UsageError(err, "unknown option '" + option + "'");
        }
    }
    a.Fix.FpcArgs = verify.FpcArgs;
    a.Fix.FpcTimeoutSeconds = verify.FpcTimeoutSeconds;
    if (reader.Operands().size() > 1)
        return UsageError(err, "one program only");
    if (!reader.Operands().empty())
        a.File = reader.Operands().front();
    // An empty FILE operand counts as none. RunFixUses relies on this check when it dereferences
    // the project because File is empty.
    if (a.File.empty() && !a.Fix.Project)
        return UsageError(err, "no program given: name FILE or --project");
    return std::nullopt;
}

// The changes written, each file in place at once; false with the reason on err.
bool WriteChanges(const std::vector<TDryRunTree::TChange>& changes, std::FILE* err)
{
    // All changes go into a single call rather than one write per file, as the message below
    // speaks for the whole set.
    std::vector<workbench::TFileWrite> writes;
    for (const TDryRunTree::TChange& c : changes)
        writes.push_back({c.RealPath, c.After, {}});
    std::string error;
    if (!workbench::WriteFilesAtomically(writes, &error)) {
        std::fprintf(err, "tessaly fix-uses: %s; no file was changed\n", error.c_str());
        return false;
    }
    return true;
}

// A file changed by someone else while the rounds ran: written over, that change would be lost.
std::string ChangedMeanwhile(const std::vector<TDryRunTree::TChange>& changes)
{
    for (const TDryRunTree::TChange& c : changes) {
        std::string now, reason;
        // A file that can no longer be read counts as changed too. Before holds the bytes the
        // rounds first read, so the comparison is by content and not by time stamp.
        if (!platform::ReadRegularFile(c.RealPath, now, reason) || now != c.Before)
            return c.RealPath;
    }
    // Empty means that every file still has its first bytes; the caller tests for that.
    return {};
}

int FixUses(const TFixUsesArgs& a, std::FILE* out, std::FILE* err)
{
    // Nothing is on disk yet when this returns: the edits are in outcome.Changes, each with its
    // text before and after.
    const TFixUsesOutcome outcome = RunFixUsesRounds(a.Fix, a.File, err);
    if (outcome.Failed)
        return kExitFailure;
    // These lines may also name units that were tried or left out again, so they can appear
    // although no file changes.
    for (const std::string& line : outcome.Added)
        std::fprintf(out, "%s\n", line.c_str());
    for (const std::string& line : outcome.Unresolved)
        std::fprintf(out, "%s\n", line.c_str());

    const std::string shown = DisplayPath(outcome.Program);
    if (outcome.BuiltAtFirst) {
        std::fprintf(out, "%s builds; nothing to fix\n", shown.c_str());
        return kExitOk;
    }
    // Must be tested before Changes, which still holds the edits of a run that made things worse.
    // With 3 errors at first and 4 at the end nothing is written; with 3 and 3, or 3 and 1, the
    // changes are kept.
    if (outcome.Worse) {
        std::fprintf(err,
                     "tessaly fix-uses: with the units added the build had %zu errors, %zu "
                     "before: every file was left as it was\n",
                     outcome.LastErrors, outcome.FirstErrors);
    } else if (!outcome.Changes.empty()) {
        if (a.DryRun) {
            PrintDryRunChanges(outcome.Changes, out);
        } else {
            // One changed file stops the whole write, because the units were chosen by building
            // all the files together.
            if (const std::string changed = ChangedMeanwhile(outcome.Changes); !changed.empty()) {
                std::fprintf(err,
                             "tessaly fix-uses: %s was changed while the program was built; no "
                             "file was changed\n",
                             DisplayPath(changed).c_str());
                return kExitFailure;
            }
            if (!WriteChanges(outcome.Changes, err))
                return kExitFailure;
        }
    }
    // The last build included every change in the outcome, so its verdict holds for the files as
    // just written. In a dry run they are not written, hence "would build".
    if (outcome.Built) {
        std::fprintf(out, "%s %s\n", shown.c_str(), a.DryRun ? "would build" : "builds");
        return kExitOk;
    }
    // Also reached after a partial success: when 5 errors went down to 2, the files have been
    // written, the text says "yet" and the exit status is still 1.
    std::fprintf(err, "tessaly fix-uses: %s does not build%s:\n", shown.c_str(),
                 outcome.Changes.empty() || outcome.Worse ? "" : " yet");
    // After a worse result these are the first build's errors, matching the files left in place;
    // otherwise they are the last build's, with their places taken back to the text before the
    // run.
    for (const std::string& line : outcome.LastErrorLines)
        std::fprintf(err, "  %s\n", line.c_str());
    if (outcome.Changes.empty() || outcome.Worse)
        std::fprintf(err, "tessaly fix-uses: no file was changed\n");
    return kExitFailure;
}

int RunFixUses(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    TFixUsesArgs a;
    // A status is returned before the lock is taken, so --help and usage errors never wait for it
    // or fail on it.
    if (std::optional<int> status = ParseArgs(args, a, out, err))
        return *status;
    platform::TEditLock lock; // from the first build to the last write
    // A dry run writes no source file and so goes without the lock. Otherwise FILE is what gets
    // locked, or the project when no FILE was given.
    if (!a.DryRun && !LockForEdit("fix-uses", a.Fix.Project.value_or(""),
                                  a.File.empty() ? *a.Fix.Project : a.File, lock, err))
        return kExitFailure;
    return FixUses(a, out, err);
}

// Constructed during static initialisation, which is how the command becomes known without a
// direct call to RunFixUses.
const TRegisterCommand kRegister({"fix-uses",
                                  "add the units a program misses, from the compiler's errors",
                                  kUsage, &RunFixUses});

} // namespace

} // namespace tessaly

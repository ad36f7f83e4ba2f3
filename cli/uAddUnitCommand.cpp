// `tessaly add-unit FILE UNIT...`: the add-in's Add Unit on a file, run on the headless host;
// with `--for IDENT`, the unit that declares IDENT, as the identifier index answers.
#include "cli/uCommand.h"
#include "cli/uDryRun.h"
#include "cli/uEditReport.h"
#include "cli/uEditingHost.h"
#include "cli/uHeldOutput.h"
#include "cli/uIdentifierLookup.h"
#include "cli/uProjectLock.h"
#include "cli/uTerminal.h"
#include "cli/uVerifiedEdit.h"

#include "index/uInterfaceReader.h"

#include "editing/uAddUnitHelper.h"
#include "editing/uUsesSection.h"
#include "ide/uIDEHelpers.h"
#include "pascal/uUsesParser.h"
#include "platform/uSysUtils.h"
#include "workbench/core/uEditBuffer.h"
#include "workbench/core/uFileIO.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

namespace {

constexpr const char* kUsage =
    "Usage: tessaly add-unit [--section interface|implementation|program | --line N]\n"
    "                        [--project P] [--move|--no-move] [--dry-run] [--json]\n"
    "                        [--verify [--fpc-args ARGS] [--fpc-timeout S]]\n"
    "                        FILE UNIT...\n"
    "       tessaly add-unit [those options] [--library-path PATH] [--browsing-path PATH]\n"
    "                        --for IDENT [--for IDENT]... FILE [UNIT...]\n"
    "\n"
    "Adds each UNIT, in order, to a uses clause of the Pascal unit or program FILE, as the\n"
    "IDE's Add Unit command does: at the end of the clause's list, on the same line or, past\n"
    "the right margin (column 80), on a new one; or in a new clause right after the\n"
    "interface or implementation keyword or the program heading. Prints one line per unit:\n"
    "the clause it went to, or why it was not added. FILE is then saved in place, with its\n"
    "own line ends; a file that cannot be changed is left as it was.\n"
    "\n"
    "With --for, the unit added for each IDENT (after the UNITs) is the first that\n"
    "`tessaly which IDENT` lists: the best of the units that declare it, over the\n"
    "project's modules and folder, the library path, the browsing path and the\n"
    "project's unit folders. A unit the file already uses (or System) is said so, and\n"
    "so is an identifier the file declares itself; neither is an error.\n"
    "\n"
    "Options:\n"
    "  --section S   the clause: interface, implementation or program\n"
    "  --line N      the clause the IDE would choose for the cursor on line N: interface\n"
    "                before the implementation keyword, implementation from it on\n"
    "                (default: line 1; a .dpr or .lpr file always takes its program\n"
    "                clause)\n"
    "  --project P   open the project P first (.dpr, .dproj, .lpi, .lpk, .lpr, a group)\n"
    "  --move        move a unit that the implementation part uses to the interface part\n"
    "  --no-move     leave such a unit where it is (then it is not added)\n"
    "                Without either, the question is asked when stdin and stderr are a\n"
    "                terminal (y/n/c), and answered no otherwise.\n"
    "  --for IDENT   add the unit that declares IDENT (letter case ignored; Unit.Ident\n"
    "                as well); --library-path PATH and --browsing-path PATH, folders\n"
    "                separated by ';', replace the workbench's settings for the search\n"
    "  --dry-run     change nothing; print the change as a unified diff\n" TESSALY_VERIFY_HELP
    "  --json        print one JSON document instead of the lines:\n"
    "                {\"command\", \"status\", \"results\": [...]}, a record for each line\n"
    "                (\"kind\": added, moved, alreadyUsed, declaredHere, wouldChange with\n"
    "                its diff, verify), with the facts of the line as fields (\"for\": the\n"
    "                IDENT of --for; notDeclared for an IDENT no unit declares);\n"
    "                messages stay on stderr\n"
    "  -h, --help    show this help\n"
    "\n" TESSALY_LOCK_HELP
    "Exit status: 0 when every unit was added, 1 when one was refused or could not be\n"
    "added, or no unit declares an IDENT (the reason on stderr), 2 for a wrong command\n"
    "line.\n"
    "\n"
    "Examples:\n"
    "  tessaly add-unit Unit1.pas SysUtils Classes\n"
    "  tessaly add-unit --section implementation --dry-run src/Main.pas StrUtils\n"
    "  tessaly add-unit --line 40 --move Unit1.pas Math\n"
    "  tessaly add-unit --for TStringList --for IntToStr Unit1.pas\n";

// Ask means that neither option was given. AddUnits settles it only when the helper raises the
// question, so a run that never meets the case never prompts.
enum class TMoveAnswer { Ask, Move, Keep };

/// A unit to add, by name or for an identifier it declares.
struct TWantedUnit {
    std::string Unit;
    std::string For;           ///< the identifier of --for; empty for a UNIT given by name
    bool DeclaredHere = false; ///< the file itself declares For: nothing to add
};

struct TAddUnitArgs {
    std::optional<lokset::TUsesSection> Section;
    int32_t Line = 1;
    std::string Project;
    TMoveAnswer Move = TMoveAnswer::Ask;
    bool DryRun = false, Json = false;
    TVerifyOptions Verify;
    std::string File;
    std::vector<std::string> Units;
    std::vector<std::string> For;    ///< the identifiers of --for, in order
    TIndexPaths Paths;               ///< where they are looked for
    std::vector<TWantedUnit> Wanted; ///< the Units, then those found for For
};

// Returns the status so that the parser can report and leave in one return statement.
int UsageError(std::FILE* err, const std::string& message)
{
    std::fprintf(err, "tessaly add-unit: %s\nTry 'tessaly add-unit --help'.\n", message.c_str());
    return kExitUsage;
}

// Parses the command line; a status to return at once, or none to go on.
std::optional<int> ParseArgs(const std::vector<std::string>& args, TAddUnitArgs& a, std::FILE* out,
                             std::FILE* err)
{
    bool options = true, sectionGiven = false, lineGiven = false, moveGiven = false,
         keepGiven = false;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i], value;
        bool hasValue = false;
        if (options && arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            hasValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(args[i]);
        } else if (arg == "--") {
            options = false;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, out);
            return kExitOk;
        } else if (arg == "--section") {
            if (!takeValue())
                return UsageError(err,
                                  "--section needs a value: interface, implementation or program");
            if (value == "interface")
                a.Section = lokset::usInterface;
            else if (value == "implementation")
                a.Section = lokset::usImplementation;
            else if (value == "program")
                a.Section = lokset::usProgram;
            else
                return UsageError(err, "unknown section '" + value +
                                           "': interface, implementation or program");
            sectionGiven = true;
        } else if (arg == "--line") {
            if (!takeValue())
                return UsageError(err, "--line needs a line number");
            char* end = nullptr;
            long line = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || line < 1 || line > 0x7fffffffL)
                return UsageError(err, "'" + value + "' is not a line number");
            a.Line = int32_t(line);
            lineGiven = true;
        } else if (arg == "--project") {
            if (!takeValue() || value.empty())
                return UsageError(err, "--project needs a project file");
            a.Project = value;
            a.Paths.Project = value;
        } else if (arg == "--for") {
            if (!takeValue())
                return UsageError(err, "--for needs an identifier");
            if (!IsUnitName(value))
                return UsageError(err, "'" + value + "' is not an identifier");
            a.For.push_back(value);
        } else if (arg == "--library-path" || arg == "--browsing-path") {
            if (!takeValue())
                return UsageError(err, arg + " needs a value");
            (arg == "--library-path" ? a.Paths.LibraryPath : a.Paths.BrowsingPath) = value;
        } else if (arg == "--move" && !hasValue) {
            a.Move = TMoveAnswer::Move;
            moveGiven = true;
        } else if (arg == "--no-move" && !hasValue) {
            a.Move = TMoveAnswer::Keep;
            keepGiven = true;
        } else if (arg == "--dry-run" && !hasValue) {
            a.DryRun = true;
        } else if (arg == "--json" && !hasValue) {
            a.Json = true;
        } else if (std::string why; TakeVerifyOption(args, i, a.Verify, why) != TOptionTaken::No) {
            if (!why.empty())
                return UsageError(err, why);
        } else {
            return UsageError(err, "unknown option '" + args[i] + "'");
        }
    }
    if (sectionGiven && lineGiven)
        return UsageError(err, "--section and --line cannot be used together");
    if (moveGiven && keepGiven)
        return UsageError(err, "--move and --no-move cannot be used together");
    if (a.Verify.Enabled && a.DryRun)
        return UsageError(err, "--verify and --dry-run cannot be used together");
    if ((a.Paths.LibraryPath || a.Paths.BrowsingPath) && a.For.empty())
        return UsageError(err, "--library-path and --browsing-path serve --for only");
    if (positional.empty())
        return UsageError(err, "no file given");
    if (positional.size() < 2 && a.For.empty())
        return UsageError(err, "no unit given");
    a.File = positional.front();
    a.Units.assign(positional.begin() + 1, positional.end());
    for (const std::string& unit : a.Units) {
        if (!IsUnitName(unit))
            return UsageError(err, NotAUnitName(unit));
        a.Wanted.push_back({unit, {}});
    }
    return std::nullopt;
}

// What the interface part of `file` declares (nothing when it cannot be read: Add Unit says why).
std::vector<identifiers::TDeclaration> OwnDeclarations(const std::string& file)
{
    try {
        return identifiers::ReadSourceUnit(file, {}).Declarations;
    } catch (const std::exception&) {
        return {};
    }
}

// Whether `identifier` ("Ident", or "Unit.Ident" of the file's own unit) is one of `own`.
bool DeclaresItself(const std::vector<identifiers::TDeclaration>& own, const std::string& ownName,
                    const std::string& identifier)
{
    std::string name = identifier;
    const size_t dot = identifier.rfind('.');
    if (dot != std::string::npos && platform::SameText(identifier.substr(0, dot), ownName))
        name = identifier.substr(dot + 1);
    return std::any_of(own.begin(), own.end(), [&](const identifiers::TDeclaration& d) {
        return platform::SameText(d.Name, name);
    });
}

// Adds to `a.Wanted` the first unit that declares each identifier of --for; false when the
// index cannot be opened or no unit declares one (said on `err`, the others still wanted).
bool FindWantedUnits(TAddUnitArgs& a, std::FILE* results, std::FILE* err)
{
    if (a.For.empty())
        return true;
    const std::unique_ptr<identifiers::TIdentifierIndex> index =
        RefreshedIndex("add-unit", a.Paths, err, nullptr, &a.For);
    if (!index)
        return false;
    // A unit of the file's own name is the file, or a copy of it: it cannot use itself.
    const std::string ownName = std::filesystem::path(a.File).stem().string();
    const std::vector<identifiers::TDeclaration> own = OwnDeclarations(a.File);
    bool allFound = true;
    for (const std::string& identifier : a.For) {
        // The file's own declarations are seen whether or not it lies on the search paths.
        if (DeclaresItself(own, ownName, identifier)) {
            a.Wanted.push_back({ownName, identifier, true});
            continue;
        }
        const std::vector<identifiers::TFoundDeclaration> found = index->Find(identifier);
        if (found.empty()) {
            ReportNotDeclared(a.Json, results, err, "add-unit", identifier);
            allFound = false;
            continue;
        }
        const std::string& unit = found.front().UnitName;
        a.Wanted.push_back({unit, identifier, platform::SameText(unit, ownName)});
    }
    return allFound;
}

// Whether the file's text uses `unit` where the identifier it declares is seen from `section`:
// any clause of a program, the interface clause (or System, which every unit uses) for both
// parts, the implementation clause for its own part. A unit of the implementation clause wanted
// in the interface is not: Add Unit moves it.
bool AlreadyUsed(const std::string& text, const std::string& unit, lokset::TUsesSection section)
{
    if (platform::SameText(unit, "System"))
        return true;
    return lokset::UsedForSection(text, unit, section);
}

// The messages of a run on the user's own files need no paths mapped.
std::string AsIs(const std::string& text)
{
    return text;
}

// Adds the units to `file` (the user's file, or its copy in a dry run) and saves it. Messages
// name the file as the user knows it; `mapText` turns paths of a copy back into the user's. The
// lines on what was added reach `stdOut` only once the file is saved.
template <class TMapText>
int AddUnits(const TAddUnitArgs& a, const std::string& file, const std::string& project,
             TMapText mapText, std::FILE* stdOut, std::FILE* err)
{
    THeldOutput held;
    std::FILE* out = held.File(stdOut);
    const std::string shown = DisplayPath(a.File);
    bool moveAsked = false, offered = false;
    int moveAnswer = platform::IDNO;
    TEditingHost host([&](const std::string& text, const std::string& caption, unsigned flags) {
        unsigned buttons = flags & 0xF;
        if (buttons == platform::MB_YESNOCANCEL) { // move it from the implementation part?
            moveAsked = true;
            if (a.Move == TMoveAnswer::Move)
                moveAnswer = platform::IDYES;
            else if (a.Move == TMoveAnswer::Keep || !CanAskOnTerminal())
                moveAnswer = platform::IDNO;
            else
                moveAnswer = AskOnTerminal(text, true);
            return moveAnswer;
        }
        if (buttons == platform::MB_YESNO) { // copy the name to the clipboard? There is none.
            offered = true;
            return platform::IDNO;
        }
        std::fprintf(err, "%s: %s\n", caption.c_str(), text.c_str());
        return buttons == platform::MB_OK ? platform::IDOK : platform::IDCANCEL;
    });

    std::string error;
    if (!project.empty() && !host.Core.OpenProject(project, true, &error)) {
        std::fprintf(err, "tessaly add-unit: %s\n", mapText(error).c_str());
        return kExitFailure;
    }
    ota::TComPtr<ota::IOTAModule> module = host.Core.OpenFile(file, &error);
    if (!module) {
        std::fprintf(err, "tessaly add-unit: %s\n", mapText(error).c_str());
        return kExitFailure;
    }
    ota::TComPtr<ota::IOTASourceEditor> editor = lokset::GetCurrentSourceEditor();
    workbench::TEditBuffer* buffer = workbench::EditBufferOf(module.Get());
    if (!editor || !buffer || editor->GetFileName() != FullPath(file)) {
        std::fprintf(err, "tessaly add-unit: %s is not a Pascal source file\n", shown.c_str());
        return kExitFailure;
    }
    buffer->SetCursorPos({1, a.Line});

    bool allAdded = true;
    try {
        lokset::TAddUnitHelper helper(editor.Get());
        // A Lazarus program has the one clause of a .dpr, whatever the cursor says.
        const bool lazarusProgram = platform::SameText(platform::ExtractFileExt(file), ".lpr");
        lokset::TUsesSection section = a.Section        ? *a.Section
                                       : lazarusProgram ? lokset::usProgram
                                                        : helper.DefaultSection();
        for (const TWantedUnit& wanted : a.Wanted) {
            const std::string& unit = wanted.Unit;
            if (wanted.DeclaredHere) {
                ReportDeclaredHere(a.Json, out, shown, wanted.For);
                continue;
            }
            if (!wanted.For.empty() && AlreadyUsed(buffer->Text(), unit, section)) {
                ReportAlreadyUsed(a.Json, out, shown, unit, wanted.For);
                continue;
            }
            moveAsked = offered = false;
            const std::string before = buffer->Text();
            try {
                helper.AddUnit(unit, section);
            } catch (const lokset::EUsesClauseErrors& e) {
                std::fprintf(err, "%s: %s\n", shown.c_str(), e.what());
                allAdded = false;
                continue;
            } catch (const platform::EAbort&) {
                std::fprintf(err, "%s: cancelled; %s and the units after it were not added\n",
                             shown.c_str(), unit.c_str());
                allAdded = false;
                break;
            }
            if (offered) {
                std::fprintf(err, "cannot add %s to %s: errors in the uses clause\n", unit.c_str(),
                             shown.c_str());
                allAdded = false;
            } else if (moveAsked && moveAnswer != platform::IDYES) {
                std::fprintf(err, "%s: %s is already used in the implementation part; not moved\n",
                             shown.c_str(), unit.c_str());
                allAdded = false;
            } else if (buffer->Text() == before) {
                std::fprintf(err, "%s: %s was not added\n", shown.c_str(), unit.c_str());
                allAdded = false;
            } else if (moveAsked) {
                ReportMoved(a.Json, out, shown, unit, wanted.For);
            } else {
                const bool newClause = pascal::ListUsesClauses(buffer->Text()).size() >
                                       pascal::ListUsesClauses(before).size();
                ReportAdded(a.Json, out, shown, unit, lokset::UsesSectionName(section), newClause,
                            wanted.For);
            }
        }
    } catch (const std::exception& e) {
        // An unexpected error may leave a half-done change in the buffer: nothing is saved.
        std::fprintf(err, "tessaly add-unit: %s: %s; the file was not changed\n", shown.c_str(),
                     mapText(e.what()).c_str());
        return kExitFailure;
    }

    if (buffer->Modified() && !host.Core.SaveAll(&error)) {
        std::fprintf(err, "tessaly add-unit: %s; the file was not changed\n",
                     mapText(error).c_str());
        return kExitFailure;
    }
    held.Release(stdOut);
    return allAdded ? kExitOk : kExitFailure;
}

// A private copy of the files involved, for a run that is compared with them afterwards.
bool CopyFilesInvolved(const TAddUnitArgs& a, TDryRunTree& tree, std::FILE* err)
{
    std::string error;
    std::vector<std::string> files = UnitFiles(a.File);
    if (!a.Project.empty() && !ProjectFiles(a.Project, files, &error)) {
        std::fprintf(err, "tessaly add-unit: %s\n", error.c_str());
        return false;
    }
    for (const std::string& f : files)
        tree.AddFile(f);
    tree.AddFolder(std::filesystem::path(FullPath(a.File)).parent_path().string());
    if (!tree.Build(&error)) {
        std::fprintf(err, "tessaly add-unit: %s\n", error.c_str());
        return false;
    }
    return true;
}

int AddUnitsInCopy(const TAddUnitArgs& a, const TDryRunTree& tree, std::FILE* out, std::FILE* err)
{
    const int status = AddUnits(
        a, tree.ToCopy(FullPath(a.File)), a.Project.empty() ? "" : tree.ToCopy(FullPath(a.Project)),
        [&](const std::string& text) { return tree.MapText(text); }, out, err);
    std::fflush(err);
    return status;
}

// The edit worked out on a copy, checked by a build of the project (or of the file itself when
// no project is given) as the edit would leave it, and only then saved.
int AddUnitsVerified(const TAddUnitArgs& a, std::FILE* out, std::FILE* err)
{
    std::vector<TFpcTarget> programs;
    std::string error;
    if (!a.Project.empty() && !ProgramsOf(a.Project, programs, &error)) {
        std::fprintf(err, "tessaly add-unit: %s\n", error.c_str());
        return kExitFailure;
    }
    if (a.Project.empty())
        programs.push_back({FullPath(a.File), {}});
    auto edit = [&](std::FILE* verifiedOut, const TBuildJudge& judge) {
        TDryRunTree tree;
        if (!CopyFilesInvolved(a, tree, err))
            return kExitFailure;
        THeldOutput held;
        const int status = AddUnitsInCopy(a, tree, held.File(verifiedOut), err);
        const std::vector<TDryRunTree::TChange> changes = tree.Changes();
        if (!judge(changes))
            return kExitFailure;
        std::vector<workbench::TFileWrite> writes;
        for (const TDryRunTree::TChange& c : changes)
            if (c.Kind != TDryRunTree::TChange::Deleted)
                writes.push_back({c.RealPath, c.After, {}});
        if (!writes.empty() && !workbench::WriteFilesAtomically(writes, &error)) {
            std::fprintf(err, "tessaly add-unit: %s; the file was not changed\n", error.c_str());
            return kExitFailure;
        }
        held.Release(verifiedOut);
        return status;
    };
    return RunVerified("add-unit", a.Verify, a.Json, programs, edit, out, err);
}

int AddUnitsAsAsked(const TAddUnitArgs& a, std::FILE* out, std::FILE* err)
{
    if (!a.DryRun && a.Verify.Enabled)
        return AddUnitsVerified(a, out, err);
    if (!a.DryRun)
        return AddUnits(a, a.File, a.Project, AsIs, out, err);

    // The same run on a private copy of the files involved; the copy is compared afterwards.
    TDryRunTree tree;
    if (!CopyFilesInvolved(a, tree, err))
        return kExitFailure;
    const int status = AddUnitsInCopy(a, tree, out, err);
    ReportDryRun(a.Json, out, tree.Changes());
    return status;
}

int RunAddUnit(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    TAddUnitArgs a;
    if (std::optional<int> status = ParseArgs(args, a, out, err))
        return *status;
    TJsonReport report(a.Json);
    std::FILE* results = report.Out(out);
    // The index is asked before the lock is taken: a first run may read the trees for seconds.
    const bool allFound = FindWantedUnits(a, results, err);
    if (a.Wanted.empty())
        return report.Finish("add-unit", kExitFailure, out);
    platform::TEditLock lock; // from the plan to the last write (and the check's build)
    if (!a.DryRun && !LockForEdit("add-unit", a.Project, a.File, lock, err))
        return report.Finish("add-unit", kExitFailure, out);
    const int status = AddUnitsAsAsked(a, results, err);
    return report.Finish("add-unit", allFound ? status : kExitFailure, out);
}

// Nothing else here calls RunAddUnit; the constructor of this namespace-scope object hands it over
// at program start, together with the name, summary and help text.
const TRegisterCommand kRegister({"add-unit", "add units to a uses clause of a Pascal file", kUsage,
                                  &RunAddUnit});

} // namespace

} // namespace tessaly

#include "cli/uFixUsesRounds.h"

#include "cli/uEditingHost.h"
#include "cli/uFpcBuild.h"
#include "cli/uFpcMessages.h"
#include "cli/uIdentifierLookup.h"
#include "cli/uTextPlaces.h"
#include "cli/uUnitAdder.h"
#include "cli/uVerifiedEdit.h"

#include "index/uIdentifierIndex.h"
#include "platform/uFileSystem.h"
#include "platform/uSysUtils.h"
#include "workbench/core/uSettings.h"
#include "workbench/core/uWorkbenchCore.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace tessaly {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text)
{
    return platform::LowerCase(text);
}

std::string Joined(const std::vector<std::string>& names, const char* separator = ", ")
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : separator) + name;
    return text;
}

std::string FolderOf(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

// The identifier index over the program's scope, and the unit names of that scope (lower case,
// with their spelling), for an error that names a unit (`Classes.TList` unknown says
// "Classes").
struct TLookup {
    std::unique_ptr<identifiers::TIdentifierIndex> Index;
    std::map<std::string, std::string> UnitNames;
};

// The library path as the command line or the workbench gives it, its folders absolute; those
// that name a macro cannot be known without the IDE that sets them.
std::vector<std::string> LibraryFolders(const TFixUsesOptions& o)
{
    workbench::TCoreOptions environment;
    workbench::LoadEnvironmentOptions(environment);
    std::vector<std::string> folders;
    std::istringstream in(o.LibraryPath.value_or(environment.LibraryPath));
    for (std::string folder; std::getline(in, folder, ';');)
        if (!folder.empty() && folder.find('$') == std::string::npos)
            folders.push_back(FullPath(folder));
    return folders;
}

// The scope is what the compiler can reach: the program's folder first, as the compiler looks
// there first, the project's modules, folder and unit folders, the library path (given to the
// compiler as well), the compiler's own folders last; not the browsing path, whose units the
// compiler does not see.
bool OpenLookup(const TFixUsesOptions& o, const std::vector<TFpcTarget>& targets,
                const std::vector<std::string>& libraryFolders,
                const std::vector<std::string>& compilerFolders, TLookup& lookup, std::FILE* err)
{
    std::vector<std::string> folders;
    for (const TFpcTarget& t : targets)
        folders.push_back(FolderOf(t.Source));
    folders.insert(folders.end(), libraryFolders.begin(), libraryFolders.end());
    folders.insert(folders.end(), compilerFolders.begin(), compilerFolders.end());
    TIndexPaths paths;
    paths.Project = o.Project;
    paths.LibraryPath = Joined(folders, ";");
    paths.BrowsingPath = "";
    std::vector<identifiers::TUnitFile> units;
    lookup.Index = RefreshedIndex("fix-uses", paths, err, &units);
    for (const identifiers::TUnitFile& unit : units)
        lookup.UnitNames.emplace(Lower(unit.UnitName), unit.UnitName);
    return lookup.Index != nullptr;
}

// The units that may declare `identifier` for the file `path`, best first: those the index
// lists, else the unit of that name. Not the file's own unit, nor System (always used).
std::vector<std::string> DeclaringUnits(const TLookup& lookup, const std::string& identifier,
                                        const std::string& path)
{
    const std::string own = Lower(fs::path(path).stem().string());
    std::vector<std::string> units;
    std::set<std::string> seen = {own, "system"};
    for (const identifiers::TFoundDeclaration& found : lookup.Index->Find(identifier))
        if (seen.insert(Lower(found.UnitName)).second)
            units.push_back(found.UnitName);
    if (units.empty())
        if (auto unit = lookup.UnitNames.find(Lower(identifier));
            unit != lookup.UnitNames.end() && !seen.contains(unit->first))
            units.push_back(unit->second);
    return units;
}

// A file of text that other files include ({$I name.inc}): it has no uses clause of its own.
bool IsIncludeFile(const std::string& path)
{
    return platform::SameText(platform::ExtractFileExt(path), ".inc");
}

struct TAddition {
    std::string File;
    int32_t Line = 0, Column = 0;
    std::string Unit;
    std::vector<std::string> For;    ///< the identifiers it was added for
    std::vector<std::string> Others; ///< the other units that declare the first of them
    bool Moved = false;
    std::set<int32_t> Lines; ///< where the errors on them stood, in the file as it was
    bool Left = false;       ///< taken out again: it did not make their errors go
};

// The errors that count: the closing count of errors stands for none of them.
bool CountedError(const TFpcMessage& m)
{
    return m.Level == "Error" || (m.Level == "Fatal" && m.Text.rfind("There were ", 0) != 0);
}

std::string Place(const std::string& file, int32_t line, int32_t column)
{
    return DisplayPath(file) + ":" + std::to_string(line) + ":" + std::to_string(column);
}

class TRounds {
public:
    TRounds(const TFixUsesOptions& options, std::vector<TFpcTarget> targets,
            std::vector<std::string> ownFolders, std::vector<std::string> ownFiles,
            const TLookup& lookup)
        : FOptions(options), FTargets(std::move(targets)), FOwnFolders(std::move(ownFolders)),
          FOwnFiles(std::move(ownFiles)), FLookup(lookup)
    {
    }

    TFixUsesOutcome Run(const std::string& fpc, std::FILE* err);

private:
    std::vector<TDryRunTree::TChange> Changes() const;
    bool IsOwn(const std::string& path) const;
    // The file's bytes as the rounds have left them so far; false when it cannot be read.
    bool TextOf(const std::string& path, std::string& text);
    // The bytes of the file as the last build had them.
    const std::string& BuiltText(const std::string& path) const;
    // A place the last build reported, in the file as it was before the rounds: the one the
    // user has, and the dry run's diff shows.
    TTextPlace OriginalPlace(const std::string& path, int32_t line, int32_t column) const;
    std::string OriginalPlaceText(const std::string& path, int32_t line, int32_t column) const;
    // A line of the compiler's with its place taken back the same way.
    std::string InOriginal(const std::string& compilerLine) const;
    // The errors of a build by file, line in the file as it was, and text.
    std::set<std::string> ErrorKeys(const std::vector<TFpcMessage>& messages) const;
    // Takes out the additions from `first` on whose identifiers' errors stay, or whose lines
    // have errors that the build before did not: true when one was taken out.
    bool LeaveOutFailed(size_t first, const std::vector<TFpcMessage>& messages,
                        const std::set<std::string>& errorsBefore);
    // Adds a unit for the identifier of one error; true when a file changed.
    bool Resolve(const std::vector<TFpcMessage>& messages, const TFpcMessage& message,
                 const std::string& path, const std::string& identifier);
    std::vector<std::string> AdditionLines(const char* verb, bool left) const;
    // The identifiers `messages` still do not know; with `undeclaredOnly`, those that no unit
    // declares.
    std::vector<std::string> UnresolvedOf(const std::vector<TFpcMessage>& messages,
                                          bool undeclaredOnly) const;

    const TFixUsesOptions& FOptions;
    const std::vector<TFpcTarget> FTargets;
    const std::vector<std::string> FOwnFolders, FOwnFiles;
    const TLookup& FLookup;
    std::map<std::string, TDryRunTree::TChange> FFiles;  ///< by real path
    std::map<std::string, std::string> FBuilt;           ///< the last build's changed files
    mutable std::map<std::string, TPlaceMap> FBackMaps;  ///< from them to the files as they were
    std::map<std::string, std::set<std::string>> FTried; ///< file + identifier: units tried
    std::map<std::string, std::string> FWhyNot; ///< file + identifier: the first unit refused
    std::vector<TAddition> FAdditions;
};

std::vector<TDryRunTree::TChange> TRounds::Changes() const
{
    std::vector<TDryRunTree::TChange> changes;
    for (const auto& [path, change] : FFiles)
        if (change.After != change.Before)
            changes.push_back(change);
    return changes;
}

bool TRounds::IsOwn(const std::string& path) const
{
    if (std::find(FOwnFiles.begin(), FOwnFiles.end(), path) != FOwnFiles.end())
        return true;
    for (const std::string& folder : FOwnFolders)
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/')
            return true;
    return false;
}

const std::string& TRounds::BuiltText(const std::string& path) const
{
    if (auto built = FBuilt.find(path); built != FBuilt.end())
        return built->second;
    static const std::string kNone;
    auto known = FFiles.find(path);
    return known == FFiles.end() ? kNone : known->second.Before;
}

TTextPlace TRounds::OriginalPlace(const std::string& path, int32_t line, int32_t column) const
{
    auto known = FFiles.find(path);
    if (known == FFiles.end() || BuiltText(path) == known->second.Before)
        return {line, column};
    auto map = FBackMaps.find(path);
    if (map == FBackMaps.end())
        map = FBackMaps.emplace(path, TPlaceMap(BuiltText(path), known->second.Before)).first;
    return map->second.Map({line, column});
}

std::string TRounds::OriginalPlaceText(const std::string& path, int32_t line, int32_t column) const
{
    const TTextPlace place = OriginalPlace(path, line, column);
    return Place(path, place.Line, place.Column);
}

std::string TRounds::InOriginal(const std::string& compilerLine) const
{
    const std::vector<TFpcMessage> messages = PositionedMessages(compilerLine);
    if (messages.size() != 1)
        return compilerLine;
    const TFpcMessage& m = messages.front();
    const TTextPlace place =
        OriginalPlace(fs::path(m.File).lexically_normal().string(), m.Line, m.Column);
    const std::string column = m.Column == 0 ? "" : "," + std::to_string(place.Column);
    return m.File + "(" + std::to_string(place.Line) + column + ")" +
           compilerLine.substr(compilerLine.find(") " + m.Level + ": ") + 1);
}

bool TRounds::TextOf(const std::string& path, std::string& text)
{
    if (auto known = FFiles.find(path); known != FFiles.end()) {
        text = known->second.After;
        return true;
    }
    std::string reason;
    if (!platform::ReadRegularFile(path, text, reason))
        return false;
    FFiles.emplace(path, TDryRunTree::TChange{TDryRunTree::TChange::Changed, path, text, text});
    return true;
}

std::set<std::string> TRounds::ErrorKeys(const std::vector<TFpcMessage>& messages) const
{
    std::set<std::string> keys;
    for (const TFpcMessage& m : messages) {
        const std::string path = fs::path(m.File).lexically_normal().string();
        if (CountedError(m))
            keys.insert(path + "\n" + std::to_string(OriginalPlace(path, m.Line, 0).Line) + "\n" +
                        m.Text);
    }
    return keys;
}

bool TRounds::LeaveOutFailed(size_t first, const std::vector<TFpcMessage>& messages,
                             const std::set<std::string>& errorsBefore)
{
    std::set<std::string> files;
    for (size_t i = first; i < FAdditions.size(); ++i) {
        TAddition& a = FAdditions[i];
        for (const TFpcMessage& m : messages) {
            const std::string path = fs::path(m.File).lexically_normal().string();
            if (path != a.File || !CountedError(m))
                continue;
            const std::string identifier = UndeclaredIdentifier(m);
            const bool stays = std::any_of(a.For.begin(), a.For.end(), [&](const std::string& f) {
                return platform::SameText(f, identifier);
            });
            // A unit that declares the name as something else: the uses of it fail anew.
            const int32_t line = OriginalPlace(path, m.Line, 0).Line;
            const bool brought =
                identifier.empty() && a.Lines.contains(line) &&
                !errorsBefore.contains(path + "\n" + std::to_string(line) + "\n" + m.Text);
            if (stays || brought) {
                a.Left = true;
                files.insert(a.File);
                break;
            }
        }
    }
    // Each file again from its first bytes with the additions that stay, in their order.
    for (const std::string& path : files) {
        TDryRunTree::TChange& file = FFiles[path];
        std::string text = file.Before;
        for (const TAddition& a : FAdditions) {
            if (a.File != path || a.Left)
                continue;
            const int32_t line = TPlaceMap(file.Before, text).Map({a.Line, 1}).Line;
            const TUnitAdded added = AddUnitToText(path, text, a.Unit, line);
            if (added.Added)
                text = added.Text;
        }
        file.After = text;
    }
    return !files.empty();
}

bool TRounds::Resolve(const std::vector<TFpcMessage>& messages, const TFpcMessage& message,
                      const std::string& path, const std::string& identifier)
{
    // Where the identifier's errors stand in the file as it was, to judge the unit by.
    std::set<int32_t> lines;
    for (const TFpcMessage& m : messages)
        if (fs::path(m.File).lexically_normal().string() == path &&
            platform::SameText(UndeclaredIdentifier(m), identifier))
            lines.insert(OriginalPlace(path, m.Line, 0).Line);
    std::set<std::string>& tried = FTried[path + "\n" + Lower(identifier)];
    const std::vector<std::string> units = DeclaringUnits(FLookup, identifier, path);
    for (const std::string& unit : units) {
        if (!tried.insert(Lower(unit)).second)
            continue;
        std::string text;
        if (!TextOf(path, text))
            return false;
        // The error's line in the text as built, which an addition this round may have moved.
        const int32_t line = TPlaceMap(BuiltText(path), text).Map({message.Line, 1}).Line;
        const TUnitAdded added = AddUnitToText(path, text, unit, line);
        if (!added.Added) {
            // Added to this file for another identifier: it serves this one as well.
            auto same = std::find_if(FAdditions.begin(), FAdditions.end(), [&](const TAddition& a) {
                return a.File == path && !a.Left && platform::SameText(a.Unit, unit);
            });
            if (same != FAdditions.end()) {
                if (std::find(same->For.begin(), same->For.end(), identifier) == same->For.end())
                    same->For.push_back(identifier);
                same->Lines.insert(lines.begin(), lines.end());
                return false;
            }
            // Already used there, or a clause it cannot write: the next candidate.
            FWhyNot.emplace(path + "\n" + Lower(identifier), unit + ", not added: " + added.WhyNot);
            continue;
        }
        FFiles[path].After = added.Text;
        const TTextPlace place = OriginalPlace(path, message.Line, message.Column);
        TAddition addition{path, place.Line,  place.Column, unit, {identifier},
                           {},   added.Moved, lines,        false};
        for (const std::string& other : units)
            if (other != unit)
                addition.Others.push_back(other);
        FAdditions.push_back(std::move(addition));
        return true;
    }
    return false;
}

std::vector<std::string> TRounds::UnresolvedOf(const std::vector<TFpcMessage>& messages,
                                               bool undeclaredOnly) const
{
    std::vector<std::string> lines;
    std::set<std::string> seen;
    for (const TFpcMessage& m : messages) {
        const std::string identifier = UndeclaredIdentifier(m);
        const std::string path = fs::path(m.File).lexically_normal().string();
        if (identifier.empty() || !seen.insert(path + "\n" + Lower(identifier)).second)
            continue;
        const std::string place = OriginalPlaceText(path, m.Line, m.Column);
        auto tried = FTried.find(path + "\n" + Lower(identifier));
        const bool triedSome = tried != FTried.end() && !tried->second.empty();
        const std::vector<std::string> units =
            IsOwn(path) ? DeclaringUnits(FLookup, identifier, path) : std::vector<std::string>();
        if (!IsOwn(path))
            lines.push_back(place + ": " + identifier +
                            " is not known there; the file is not one of the program's own");
        else if (undeclaredOnly && !units.empty())
            continue;
        else if (IsIncludeFile(path) && !units.empty())
            lines.push_back(place + ": " + identifier + " is declared in " + units.front() +
                            ", not added: the error stands in an include file; add the unit to "
                            "the uses clause of the file that includes it");
        else if (!triedSome && !units.empty())
            lines.push_back(place + ": " + identifier + " is declared in " + units.front() +
                            ", not added: " + std::to_string(FOptions.MaxRounds) +
                            " rounds have run");
        else if (!triedSome)
            lines.push_back(place + ": no unit declares " + identifier);
        else if (auto why = FWhyNot.find(path + "\n" + Lower(identifier)); why != FWhyNot.end())
            lines.push_back(place + ": " + identifier + " is declared in " + why->second);
        else
            lines.push_back(place + ": " + identifier + " is still not known");
    }
    return lines;
}

TFixUsesOutcome TRounds::Run(const std::string& fpc, std::FILE* err)
{
    TFixUsesOutcome outcome;
    outcome.Program = FTargets.front().Source;
    TVerifyOptions verify;
    verify.FpcArgs = FOptions.FpcArgs;
    verify.FpcTimeoutSeconds = FOptions.FpcTimeoutSeconds;
    std::vector<std::string> args = SplitArgs(FOptions.FpcArgs);
    args.push_back("-vb"); // messages name files by their full paths

    TFpcBuild build;
    std::vector<TFpcMessage> messages;
    std::vector<std::string> firstErrorLines, firstUnknown;
    std::set<std::string> errorsBefore;
    size_t roundsAdditions = 0; // the first of the last round's additions
    // The last round's changes are built too: the outcome is that of the files as written.
    for (int round = 0;; ++round) {
        const std::vector<TDryRunTree::TChange> changes = Changes();
        build = BuildInView(fpc, args, verify, FTargets, changes, true);
        FBuilt.clear();
        FBackMaps.clear();
        for (const TDryRunTree::TChange& c : changes)
            FBuilt.emplace(c.RealPath, c.After);
        if (build.NoVerdict) {
            std::fprintf(
                err, "tessaly fix-uses: cannot build %s:\n",
                DisplayPath(build.Target.empty() ? outcome.Program : build.Target).c_str());
            for (const std::string& line : build.FirstErrors)
                std::fprintf(err, "  %s\n", line.c_str());
            std::fprintf(err, "tessaly fix-uses: no file was changed\n");
            outcome.Failed = true;
            return outcome;
        }
        messages = PositionedMessages(build.Output);
        if (round == 0) {
            outcome.BuiltAtFirst = build.Built;
            outcome.FirstErrors = ErrorCount(messages);
            firstErrorLines = build.FirstErrors;
            firstUnknown = UnresolvedOf(messages, true);
        }
        // A unit taken out again is built without before the rounds go on or end.
        const bool leftOut = LeaveOutFailed(roundsAdditions, messages, errorsBefore);
        errorsBefore = ErrorKeys(messages);
        roundsAdditions = FAdditions.size();
        if (leftOut)
            continue;
        if (build.Built || round >= FOptions.MaxRounds)
            break;
        bool changed = false;
        std::set<std::string> seen;
        for (const TFpcMessage& m : messages) {
            const std::string identifier = UndeclaredIdentifier(m);
            const std::string path = fs::path(m.File).lexically_normal().string();
            if (!identifier.empty() && seen.insert(path + "\n" + Lower(identifier)).second &&
                IsOwn(path) && !IsIncludeFile(path))
                changed = Resolve(messages, m, path, identifier) || changed;
        }
        if (!changed)
            break;
    }
    outcome.Built = build.Built;
    outcome.LastErrors = build.Built ? 0 : ErrorCount(messages);
    outcome.Worse = !build.Built && outcome.LastErrors > outcome.FirstErrors;
    outcome.Changes = Changes();
    // Put back, the files are as the first build had them: its errors are what stands.
    if (outcome.Worse) {
        outcome.LastErrorLines = firstErrorLines;
        outcome.Unresolved = firstUnknown;
        outcome.Added = AdditionLines("tried", false);
    } else {
        for (const std::string& line : build.FirstErrors)
            outcome.LastErrorLines.push_back(InOriginal(line));
        if (!build.Built)
            outcome.Unresolved = UnresolvedOf(messages, false);
        outcome.Added = AdditionLines("added", false);
    }
    for (const std::string& line : AdditionLines("left out", true))
        outcome.Added.push_back(line);
    return outcome;
}

std::vector<std::string> TRounds::AdditionLines(const char* verb, bool left) const
{
    std::vector<std::string> lines;
    for (const TAddition& a : FAdditions) {
        if (a.Left != left)
            continue;
        std::string line =
            Place(a.File, a.Line, a.Column) + ": " + verb + " " + a.Unit + " for " + Joined(a.For);
        if (left) {
            lines.push_back(line + ": the errors where " + a.For.front() + " stands did not go");
            continue;
        }
        if (a.Moved)
            line += " (moved from the implementation part)";
        if (!a.Others.empty()) {
            // The best few: past them the line would list half the library.
            constexpr size_t kShown = 5;
            std::vector<std::string> shown(a.Others.begin(),
                                           a.Others.begin() +
                                               std::ptrdiff_t(std::min(kShown, a.Others.size())));
            line += "; " + a.For.front() + " is also declared in " + Joined(shown);
            if (a.Others.size() > kShown)
                line += " and " + std::to_string(a.Others.size() - kShown) + " more units";
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

namespace {

// A program file is built as the workbench opens it: a Lazarus program as the .lpi beside it
// (its unit folders and modules), a .dpr as its .dproj; one with no project beside it as itself.
TFixUsesOptions WithProjectOf(TFixUsesOptions options, const std::string& file)
{
    const std::string ext = platform::ExtractFileExt(file);
    if (options.Project || file.empty() ||
        (!platform::SameText(ext, ".lpr") && !platform::SameText(ext, ".dpr")))
        return options;
    std::vector<TFpcTarget> programs;
    std::string error;
    if (ProgramsOf(file, programs, &error) && !programs.empty())
        options.Project = file;
    return options;
}

} // namespace

TFixUsesOutcome RunFixUsesRounds(const TFixUsesOptions& given, const std::string& file,
                                 std::FILE* err)
{
    const TFixUsesOptions options = WithProjectOf(given, file);
    TFixUsesOutcome failed;
    failed.Failed = true;
    const std::string fpc = FindFpc();
    if (fpc.empty()) {
        std::fprintf(err, "tessaly fix-uses: the Free Pascal compiler (fpc) is not on the PATH; "
                          "nothing was changed\n");
        return failed;
    }
    std::vector<TFpcTarget> targets;
    std::vector<std::string> ownFiles, ownFolders;
    std::string error;
    if (options.Project) {
        if (!ProgramsOf(*options.Project, targets, &error) ||
            !ProjectFiles(*options.Project, ownFiles, &error)) {
            std::fprintf(err, "tessaly fix-uses: %s\n", error.c_str());
            return failed;
        }
        ownFolders.push_back(FolderOf(FullPath(*options.Project)));
    }
    if (!file.empty()) {
        const std::vector<std::string> unitPaths =
            targets.empty() ? std::vector<std::string>() : targets.front().UnitPaths;
        targets = {{FullPath(file), unitPaths}};
    }
    if (targets.empty()) {
        std::fprintf(err, "tessaly fix-uses: there is no program to build\n");
        return failed;
    }
    for (const TFpcTarget& t : targets) {
        std::string bytes, reason;
        if (!platform::ReadRegularFile(t.Source, bytes, reason)) {
            std::fprintf(err, "tessaly fix-uses: cannot read %s: %s\n",
                         DisplayPath(t.Source).c_str(), reason.c_str());
            return failed;
        }
        ownFolders.push_back(FolderOf(t.Source));
    }
    const std::vector<std::string> libraryFolders = LibraryFolders(options);
    for (TFpcTarget& t : targets)
        t.UnitPaths.insert(t.UnitPaths.end(), libraryFolders.begin(), libraryFolders.end());
    TLookup lookup;
    if (!OpenLookup(options, targets, libraryFolders,
                    FpcUnitFolders(fpc, SplitArgs(options.FpcArgs)), lookup, err))
        return failed;
    TRounds rounds(options, std::move(targets), std::move(ownFolders), std::move(ownFiles), lookup);
    return rounds.Run(fpc, err);
}

} // namespace tessaly

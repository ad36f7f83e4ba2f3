#pragma once
// What the two editing commands share: the workbench core as the headless host of the add-in's
// editing code, the paths they print, and the report of a dry run.

#include "uDryRun.h"

#include "platform/uDialogs.h"
#include "workbench/core/uWorkbenchCore.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

/// A workbench core installed as the contract's services, with the user-interaction seams taken
/// over for its lifetime: message boxes go to the handler the command gives, the clipboard refuses
/// (a command line has none), and the previous handlers return when the host is destroyed.
/// One host at a time, on the main thread.
class TEditingHost {
public:
    explicit TEditingHost(platform::TMessageBoxHandler questions);
    ~TEditingHost();
    TEditingHost(const TEditingHost&) = delete;
    TEditingHost& operator=(const TEditingHost&) = delete;

    workbench::TWorkbenchCore Core;

private:
    platform::TMessageBoxHandler FOldQuestions;
    platform::TClipboardHandler FOldClipboard;
};

/// An identifier, or identifiers joined by dots, none of them a reserved word.
bool IsUnitName(std::string_view name);

/// Why `name` is no unit name, for the command line's usage errors.
std::string NotAUnitName(const std::string& name);

/// The absolute, cleaned form of a path given on the command line.
std::string FullPath(const std::string& path);

/// How a path is shown: relative to the current folder when it lies inside it, else absolute.
std::string DisplayPath(const std::string& path);

/// The files a project involves, by absolute path: the project file, its sources, the files of its
/// entries, and beside every unit its form file and compiled unit when they exist. `unitFiles`,
/// when given, gets those of them that belong to the units alone (sources and compiled units,
/// not forms, nor any file that is also a project's own) in place of `files`, which then gets the
/// others. Read with a core of its own, so call it while no other core exists. False with a
/// message.
bool ProjectFiles(const std::string& projectPath, std::vector<std::string>& files,
                  std::string* error, std::vector<std::string>* unitFiles = nullptr);
/// ProjectFiles of the project `core` has open as `projectPath`.
void ProjectFilesOf(workbench::TWorkbenchCore& core, const std::string& projectPath,
                    std::vector<std::string>& files, std::vector<std::string>* unitFiles = nullptr);

/// The files of a unit: itself, and its form file (.dfm, .lfm) and compiled unit (.dcu) when they
/// exist.
std::vector<std::string> UnitFiles(const std::string& unitPath);

/// Free Pascal's compiled forms of a unit (.ppu, .o, named in any case) that exist beside it and in
/// the unit output folder of each Lazarus project or package among `projectFiles`.
std::vector<std::string> CompiledUnitFiles(const std::string& unitPath,
                                           const std::vector<std::string>& projectFiles);

/// The unified diff of a changed or created file (created ones from /dev/null), named `shown`.
std::string ChangeDiff(const TDryRunTree::TChange& change, const std::string& shown);
/// The report of a dry run's changes: the diff of each changed or created file, then
/// "would delete PATH" for each deleted one.
void PrintDryRunChanges(const std::vector<TDryRunTree::TChange>& changes, std::FILE* out);

} // namespace tessaly

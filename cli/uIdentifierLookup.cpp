/*
 * Gives a command an identifier index brought up to date for its project and paths. RefreshedIndex
 * first has ScopeOf work out the units and includes through a short-lived workbench core, then
 * opens the database, or a temporary one if that fails, and refreshes it against that scope.
 * Problems are written to err under the command's name, and a null result means that no index
 * could be had.
 */
#include "uIdentifierLookup.h"

#include "search/uIndexScope.h"
#include "search/uSearchEngine.h"
#include "workbench/core/uSettings.h"
#include "workbench/core/uWorkbenchCore.h"

#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

namespace tessaly {

namespace {

// A database of this run only, for when the cache folder cannot hold one: the answer can still
// be given, it is only not kept.
std::unique_ptr<identifiers::TIdentifierIndex>
TemporaryIndex(const char* command, const std::string& why, std::FILE* err,
               const std::function<void(const std::string&)>& notes)
{
    std::fprintf(err, "tessaly %s: note: %s; the index is kept for this run only\n", command,
                 why.c_str());
    return std::make_unique<identifiers::TIdentifierIndex>(":memory:", notes);
}

// The scope as the workbench sees it with the command's paths: the project opened as it opens it.
bool ScopeOf(const char* command, const TIndexPaths& paths, lokset::TIndexScope& scope,
             std::FILE* err)
{
    const workbench::TCoreOptions options = workbench::EnvironmentOptions(
        lokset::RootDirOfApplication(), paths.LibraryPath, paths.BrowsingPath);
    // Local to this function, so the core is gone before the index is opened.
    workbench::TWorkbenchCore core(options);
    core.InstallAsBorlandIDEServices();
    std::string error;
    // Without a project nothing is opened, and the scope comes from the environment options and
    // the paths given.
    if (paths.Project && !core.OpenFile(*paths.Project, &error)) {
        std::fprintf(err, "tessaly %s: %s\n", command,
                     error.empty() ? ("cannot open " + *paths.Project).c_str() : error.c_str());
        return false;
    }
    // Must be taken before CloseAll, while the project is still open; the compiler folders and the
    // scope are both worked out from this snapshot.
    const lokset::TSearchSnapshot ide = lokset::TSearchSnapshot::Take();
    core.CloseAll();
    std::string note;
    const std::vector<std::string> compilerFolders = lokset::CompilerFoldersOf(ide, note);
    if (!note.empty())
        std::fprintf(err, "tessaly %s: note: %s\n", command, note.c_str());
    scope = lokset::IndexScopeOf(ide, lokset::RootDirOfApplication(), {}, compilerFolders);
    return true;
}

} // namespace

std::unique_ptr<identifiers::TIdentifierIndex>
RefreshedIndex(const char* command, const TIndexPaths& paths, std::FILE* err,
               std::vector<identifiers::TUnitFile>* units, const std::vector<std::string>* askedFor)
{
    try {
        lokset::TIndexScope scope;
        if (!ScopeOf(command, paths, scope, err))
            return nullptr;
        // Captures the two pointers by value, so the callback does not depend on this function's
        // frame; what they point to must last as long as the callback is used.
        const auto notes = [command, err](const std::string& note) {
            std::fprintf(err, "tessaly %s: %s\n", command, note.c_str());
        };
        std::unique_ptr<identifiers::TIdentifierIndex> index;
        // Only a runtime_error from opening the database leads to the temporary index; other
        // exceptions go to the outer handler.
        try {
            index = std::make_unique<identifiers::TIdentifierIndex>(
                identifiers::DefaultDatabasePath(), notes);
        } catch (const std::runtime_error& e) {
            index = TemporaryIndex(command, e.what(), err, notes);
        }
        // Has to come before Refresh, so that the restriction is in place when the units are read.
        // A null askedFor sets none.
        if (askedFor)
            index->LoadOnlyFor(*askedFor);
        const identifiers::TRefreshStats stats = index->Refresh(scope.Units, scope.Includes);
        if (stats.CompiledReaderMissing)
            std::fprintf(err,
                         "tessaly %s: note: ppudump (Free Pascal's utilities) is not installed: "
                         "the compiled units without a source are known by name only\n",
                         command);
        // Moved out only after Refresh has used the units; when the function fails, the caller's
        // vector is left as it was.
        if (units)
            *units = std::move(scope.Units);
        return index;
    } catch (const std::exception& e) {
        // Also takes what ScopeOf, the temporary index or Refresh throws, so the caller has only
        // null to check for.
        std::fprintf(err, "tessaly %s: %s\n", command, e.what());
        return nullptr;
    }
}

} // namespace tessaly

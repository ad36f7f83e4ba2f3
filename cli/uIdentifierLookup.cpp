#include "uIdentifierLookup.h"

#include "cli/uFpcBuild.h"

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

bool Blank(const std::string& path)
{
    return path.find_first_not_of("; \t") == std::string::npos;
}

// The folders where fpc finds units, as a library path; empty without fpc.
std::string CompilerLibraryPath()
{
    const std::string fpc = FindFpc();
    if (fpc.empty())
        return {};
    std::string path;
    for (const std::string& folder : FpcUnitFolders(fpc, {}))
        if (folder.find(';') == std::string::npos)
            path += (path.empty() ? "" : ";") + folder;
    return path;
}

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
    workbench::TCoreOptions options = workbench::EnvironmentOptions(
        lokset::RootDirOfApplication(), paths.LibraryPath, paths.BrowsingPath);
    // Out of the box nothing is configured: the compiler's own folders are where the units a
    // program uses are (fix-uses builds with them too). A project brings folders of its own.
    if (!paths.Project && Blank(options.LibraryPath) && Blank(options.BrowsingPath))
        options.LibraryPath = CompilerLibraryPath();

    workbench::TWorkbenchCore core(options);
    core.InstallAsBorlandIDEServices();
    std::string error;
    if (paths.Project && !core.OpenFile(*paths.Project, &error)) {
        std::fprintf(err, "tessaly %s: %s\n", command,
                     error.empty() ? ("cannot open " + *paths.Project).c_str() : error.c_str());
        return false;
    }
    const lokset::TSearchSnapshot ide = lokset::TSearchSnapshot::Take();
    core.CloseAll();
    scope = lokset::IndexScopeOf(ide);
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
        const auto notes = [command, err](const std::string& note) {
            std::fprintf(err, "tessaly %s: %s\n", command, note.c_str());
        };
        std::unique_ptr<identifiers::TIdentifierIndex> index;
        try {
            index = std::make_unique<identifiers::TIdentifierIndex>(
                identifiers::DefaultDatabasePath(), notes);
        } catch (const std::runtime_error& e) {
            index = TemporaryIndex(command, e.what(), err, notes);
        }
        if (askedFor)
            index->LoadOnlyFor(*askedFor);
        const identifiers::TRefreshStats stats = index->Refresh(scope.Units, scope.Includes);
        if (stats.CompiledReaderMissing)
            std::fprintf(err,
                         "tessaly %s: note: ppudump (Free Pascal's utilities) is not installed: "
                         "the compiled units without a source are known by name only\n",
                         command);
        if (units)
            *units = std::move(scope.Units);
        return index;
    } catch (const std::exception& e) {
        std::fprintf(err, "tessaly %s: %s\n", command, e.what());
        return nullptr;
    }
}

} // namespace tessaly

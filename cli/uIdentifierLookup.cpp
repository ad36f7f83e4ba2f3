#include "uIdentifierLookup.h"

#include "search/uIndexScope.h"
#include "search/uSearchEngine.h"
#include "workbench/core/uSettings.h"
#include "workbench/core/uWorkbenchCore.h"

#include <exception>
#include <utility>

namespace tessaly {

namespace {

// The scope as the workbench sees it with the command's paths: the project opened as it opens it.
bool ScopeOf(const char* command, const TIndexPaths& paths, lokset::TIndexScope& scope,
             std::FILE* err)
{
    workbench::TCoreOptions options;
    options.BdsRoot = lokset::RootDirOfApplication();
    workbench::LoadEnvironmentOptions(options);
    if (paths.LibraryPath)
        options.LibraryPath = *paths.LibraryPath;
    if (paths.BrowsingPath)
        options.BrowsingPath = *paths.BrowsingPath;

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
               std::vector<identifiers::TUnitFile>* units)
{
    try {
        lokset::TIndexScope scope;
        if (!ScopeOf(command, paths, scope, err))
            return nullptr;
        auto index = std::make_unique<identifiers::TIdentifierIndex>(
            identifiers::DefaultDatabasePath(), [command, err](const std::string& note) {
                std::fprintf(err, "tessaly %s: %s\n", command, note.c_str());
            });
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

#pragma once
// The server's view of the user's work: the workspace folder, the project, the paths and the
// extensions it searches (from the initialization options and the configuration, else the
// workbench's settings), and the two searches run on them: Lokset's (the files by name) and Add
// Unit's (the units by name). Configure runs on the server's worker thread, which alone uses a
// workbench core; the searches are read from any thread.

#include "uLspIndex.h"
#include "uLspSearch.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lsp {

/// What the client may set; none leaves the default.
struct TLspSettings {
    std::optional<std::string> Project;
    std::optional<std::string> LibraryPath, BrowsingPath;
    std::optional<std::string> Extensions; ///< comma text, with the dots: ".pas,.inc"
};

/// Reads `project`, `libraryPath`, `browsingPath` and `extensions` (a comma text or an array)
/// from the initialization options or a configuration (also under a "tessaly" key); what is
/// absent stays as it is in `settings`.
void ReadSettings(const QJsonObject& options, TLspSettings& settings);

/// What `options` holds that ReadSettings cannot take (a path given as a number, extensions as
/// numbers...), one line each, naming the option; none when every option is of its type.
std::vector<std::string> SettingsProblems(const QJsonObject& options);

/// The project a workspace folder stands for when none is set: its one group file, else its one
/// project file (a .dpr beside its .dproj, an .lpr beside its .lpi counted once, as the
/// project file), else none; `why` says which was taken, or why none was.
std::string DefaultProject(const std::string& root, std::string& why);

class TLspWorkspace {
public:
    using TLog = std::function<void(const std::string&)>;
    /// `searchDone` is called (on a search's thread) when a search has ended, `indexReady` (on
    /// the index's thread) with the summary of its refresh.
    TLspWorkspace(TLog log, std::function<void()> searchDone, TLog indexReady);
    ~TLspWorkspace();

    /// Takes the workspace folder (empty: none) and settings, finds the project, asks the
    /// workbench core for what the searches need and starts them afresh. Worker thread.
    void Configure(const std::string& root, const TLspSettings& settings);
    /// The settings as last configured.
    TLspSettings Settings() const;
    /// The project in use (absolute), or empty. Any thread.
    std::string Project() const;
    std::string Root() const;
    /// The library and browsing path in use.
    std::string LibraryPath() const;
    std::string BrowsingPath() const;

    /// The searches, or none before Configure. Any thread; the search lives as long as the
    /// pointer, even when a new configuration replaces it.
    std::shared_ptr<TBackgroundSearch> Files() const;
    std::shared_ptr<TBackgroundSearch> Units() const;
    /// The units that declare `identifier`, best first (the identifier index's answer); none
    /// while the index is not ready. Any thread.
    std::vector<std::string> DeclaringUnits(const std::string& identifier) const;
    /// The identifier index, or none before Configure (or when no database opens). Any thread.
    std::shared_ptr<TLspIndex> Index() const;

private:
    TLog FLog;
    std::function<void()> FSearchDone;
    TLog FIndexReady;
    mutable std::mutex FLock;
    std::string FRoot, FProject, FLibraryPath, FBrowsingPath;
    TLspSettings FSettings;
    std::shared_ptr<TBackgroundSearch> FFiles, FUnits;
    std::shared_ptr<TLspIndex> FIndex;
};

} // namespace lsp

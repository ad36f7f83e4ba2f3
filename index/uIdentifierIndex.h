#pragma once
// The identifier index: which units on a project's search paths declare an identifier. The
// caller (the command line, the add-in, the language server) gives the units in the order the
// Add Unit search lists them; the index brings what it knows of each file up to date in the
// shared database, reading only the files that changed (in parallel), and answers from it.

#include "index/uDeclaration.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace identifiers {

/// One unit file to index, in search order: the first unit that declares an identifier is the
/// best answer.
struct TUnitFile {
    std::string Path;     ///< the file (a `.pas`, `.pp`, `.ppu` or `.dcu`)
    std::string UnitName; ///< the name the search lists it under (the file name's stem)
};

/// One answer: a declaration and the unit it belongs to.
struct TFoundDeclaration {
    std::string UnitName;     ///< as the unit's heading spells it (the search's name when none)
    std::string UnitFile;     ///< the unit's file, as given in TUnitFile::Path
    TDeclaration Declaration; ///< its File filled in: the unit's file or the include file
};

/// An identifier and its declarations, as FindWithPrefix lists them.
struct TIdentifierDeclarations {
    std::string Name;                            ///< as the best unit writes it
    std::vector<TFoundDeclaration> Declarations; ///< as Find gives them for Name
};

/// What a refresh did, for the command line's notes and the benchmarks.
struct TRefreshStats {
    size_t Units = 0;                   ///< files looked at
    size_t Read = 0;                    ///< files read again (new or changed)
    size_t Removed = 0;                 ///< rows dropped for files that are gone
    bool CompiledReaderMissing = false; ///< compiled units listed by name only
    bool Rebuilt = false;               ///< the database did not open cleanly and was rebuilt
};

/// The default database: $XDG_CACHE_HOME/tessaly/identifiers-vN.sqlite (~/.cache when unset),
/// N the schema's version, so that builds of other versions sharing the cache each keep their
/// own database and leave the others' alone (identifiers.sqlite is the earlier builds').
std::string DefaultDatabasePath();

/// Threads: Refresh may be called from any thread, one call at a time (a second waits for the
/// first). Find and IdentifiersWithPrefix may be called from any other thread at the same time
/// as a Refresh: without waiting for it to end, they answer from what the index holds (before the
/// first Refresh: nothing; during one: the units of the new scope as far as they are known, each
/// unit whole, the old rows of a changed unit until its new ones are written). Several processes
/// may refresh the same database at once.
/// FindWithPrefix answers as they do, from any thread; PreparePrefixLookups waits for a Refresh.
class TIdentifierIndex {
public:
    /// Opens (creating when needed) the database at `databasePath`. A database that is corrupt,
    /// of another schema version or not a database is moved aside and rebuilt, with one line on
    /// `notes` (stderr for the command line). Throws std::runtime_error when no database can be
    /// opened at all (an unwritable cache folder).
    explicit TIdentifierIndex(std::string databasePath = DefaultDatabasePath(),
                              std::function<void(const std::string&)> notes = {});
    ~TIdentifierIndex();
    TIdentifierIndex(const TIdentifierIndex&) = delete;
    TIdentifierIndex& operator=(const TIdentifierIndex&) = delete;

    /// Makes `units` the index's scope and brings their rows up to date: stats every file, reads
    /// the new and changed ones (and those whose include files changed) on up to `threads` threads.
    /// `cancelled` is polled between files, on the calling thread; a cancelled refresh keeps
    /// what it finished. A database found damaged on the way is moved aside and rebuilt (one
    /// note); throws std::runtime_error naming the database when it cannot be written (a full
    /// disk, another writer holding it beyond the busy timeout).
    TRefreshStats Refresh(const std::vector<TUnitFile>& units, const TIncludeSearch& includes,
                          unsigned threads = 0, std::function<bool()> cancelled = {});

    /// For a process that asks for known identifiers only (the command line's `which`): from the
    /// next Refresh on, the declarations the database holds are loaded only for the units that
    /// may declare one of `identifiers` (as Find takes them), not for every unit. Find then
    /// answers for those identifiers only, and IdentifiersWithPrefix from the units loaded.
    void LoadOnlyFor(const std::vector<std::string>& identifiers);

    /// The declarations of `identifier` (letter case ignored; "Unit.Ident" restricts to that
    /// unit) among the scope's units, best first: in the scope's order, each unit's in the
    /// order written. From FindWithPrefix's table while it is up to date.
    std::vector<TFoundDeclaration> Find(const std::string& identifier) const;

    /// The distinct identifiers of the scope that begin with `prefix` (letter case ignored),
    /// sorted case-insensitively, at most `limit` of them.
    std::vector<std::string> IdentifiersWithPrefix(const std::string& prefix,
                                                   size_t limit = SIZE_MAX) const;

    /// The first `maxIdentifiers` identifiers that IdentifiersWithPrefix lists for `prefix`,
    /// each with what Find gives for it, in one lookup: from a table of the scope's names in
    /// order, made at the first call after the scope changed (PreparePrefixLookups makes it
    /// ahead); while a refresh changes the scope, a lookup per identifier.
    std::vector<TIdentifierDeclarations> FindWithPrefix(const std::string& prefix,
                                                        size_t maxIdentifiers) const;

    /// Makes FindWithPrefix's table for the scope as it is, unless it is made already: for the
    /// thread that refreshes, after a Refresh, so that no lookup waits for it. Waits for a
    /// running Refresh to end.
    void PreparePrefixLookups();

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

} // namespace identifiers

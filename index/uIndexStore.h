#pragma once
// The identifier index's database: one SQLite file shared by every process of the user, WAL mode
// so that readers never wait for a writer. Each unit file is stored with the stamp it was read
// at and the stamps of the include files it read, so that anything that does not match is read
// again; a database that is damaged, of another schema or not a database is moved aside (with its
// -wal and -shm) and started anew, never trusted.
//
// One TIndexStore is one write connection: use it from one thread at a time.

#include "index/uDeclaration.h"
#include "index/uFileStamp.h"
#include "index/uLogCarrier.h"
#include "index/uSqlite.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace identifiers {

/// The schema's version, kept in `PRAGMA user_version`: raise it with every change of the tables.
constexpr int64_t IndexSchemaVersion = 3;

/// What the database holds of a file, to tell whether it must be read again.
struct TStoredFile {
    int64_t Id = 0;
    TFileStamp Stamp;
    std::string UnitName;   ///< as the heading spells it; empty when unknown
    bool NamesOnly = false; ///< its declarations could not be read
    std::vector<std::pair<std::string, TFileStamp>> Includes;
    /// The FolderSets entry of the folders its include lookups looked in; 0 for none.
    int64_t FolderSet = 0;
    /// The IncludeSearchPrint it was read with; 0 when it looked for no include file.
    int64_t Search = 0;
    /// The filter of its declarations' names (uNameFilter.h), as stored: not yet checked. Only
    /// from Files(true).
    std::string NameFilter;
};

/// A set of folders with their stamps, as stored: empty for none.
struct TPackedFolders {
    std::string Packed;
    int64_t Hash = 0;
};
/// Packs the folders (in path order, each once) on the reading threads, so that the one writer
/// only compares them.
TPackedFolders PackFolders(std::vector<std::pair<std::string, TFileStamp>> folders);
/// PackFolders of folders already in path order, each once.
TPackedFolders
PackSortedFolders(const std::vector<std::pair<std::string_view, TFileStamp>>& folders);

/// A unit as just read, to be stored.
struct TUnitRecord {
    std::string Path;
    TFileStamp Stamp;                      ///< taken before the file was read
    TUnitDeclarations Unit;                ///< its Declarations are not stored: Packed holds them
    std::vector<TFileStamp> IncludeStamps; ///< one per Unit.Includes
    std::string Packed;                    ///< PackDeclarations of Unit's declarations
    std::string NameFilter;                ///< NameFilterOf Unit's declarations
    int64_t Search = 0; ///< IncludeSearchPrint of the search it was read with, 0 for none
    /// PackFolders of the folders its include lookups looked in (shared by the units whose
    /// lookups looked in the same ones); null for none.
    std::shared_ptr<const TPackedFolders> LookedIn;
};

/// A print of the include search (its folders in order): a unit whose include files were looked
/// for under one print is read again under another, as another file may be found. Never 0.
int64_t IncludeSearchPrint(const TIncludeSearch& search);

class TIndexStore {
public:
    using TNotes = std::function<void(const std::string&)>;

    /// Makes the missing folders of `path` (0700) and opens or creates the database there,
    /// moving a damaged one aside. Throws std::runtime_error naming the file when no database can
    /// be opened at all.
    TIndexStore(std::string path, TNotes notes);
    ~TIndexStore();

    const std::string& Path() const { return FPath; }
    /// True once the database was moved aside and started anew by this object.
    bool Rebuilt() const { return FRebuilt; }

    /// A read transaction: what Files and Declarations give while it lasts is one state of the
    /// database, whatever other processes write meanwhile. End it before writing.
    std::unique_ptr<TSqliteTransaction> Reading();
    /// Every file the database knows, by path; with their name filters when `withNameFilters`.
    std::unordered_map<std::string, TStoredFile> Files(bool withNameFilters = false);
    /// The sets of folders that include lookups looked in, with their stamps then, by id.
    std::unordered_map<int64_t, std::vector<std::pair<std::string, TFileStamp>>> FolderSets();
    /// Replaces the rows of each unit, all in one transaction; gives each unit's file id, in
    /// order. Several processes may write the same unit: the last write wins, never doubled.
    std::vector<int64_t> Write(const std::vector<TUnitRecord>& units);
    /// The packed declarations of a file (uPackedDeclarations.h), as stored: not yet checked.
    std::string Declarations(int64_t fileId);
    /// Drops the files' rows in one transaction.
    void Remove(const std::vector<int64_t>& fileIds);

    /// Moves the database aside (with a line on the notes naming `reason`) and starts an empty
    /// one. For damage found after opening (SQLITE_CORRUPT on use).
    void Rebuild(const std::string& reason);
    /// Opens the database anew when its file was replaced (another process rebuilt it); true
    /// when it did.
    bool ReopenIfReplaced();

    /// While on, the log of what Write commits is carried over into the database file on a
    /// thread of its own, not inside the commits (for a refresh that writes much while other
    /// threads read). Stays off where it cannot be had (a database in memory).
    void CarryLogAside(bool on);

private:
    struct TStatements;
    void Open();
    void Close();
    void CloseKeepingItSound();
    void MoveAside(const std::string& reason);
    int64_t FolderSetOf(const TPackedFolders& folders,
                        std::unordered_map<int64_t, int64_t>& knownIds);

    std::string FPath;
    TNotes FNotes;
    std::unique_ptr<TSqliteDb> FDb;
    std::unique_ptr<TStatements> FStatements;
    std::unique_ptr<TLogCarrier> FLogCarrier;
    bool FRebuilt = false;
    std::pair<uint64_t, uint64_t> FIdentity; ///< the database file's device and inode
};

} // namespace identifiers

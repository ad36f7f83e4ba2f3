#include "index/uIndexStore.h"

#include "platform/uFilePaths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace identifiers {

namespace {

// The tables, in the one place they are written. Paths are BLOBs: they are bytes, not text.
// A unit's declarations are one packed block (uPackedDeclarations.h), in a table of their own: a
// row per identifier would make the writes of a cold index of the Free Pascal and Lazarus trees
// (half a million identifiers) cost many times the reading; the lookups scan the blocks in
// memory. Apart from the files rows, the blocks do not weigh on the scan of every file that each
// refresh makes, nor are they read for a unit whose name filter (files.names, uNameFilter.h)
// rules out the names a process asks for.
// includes.seq is the place a declaration's include field refers to. files.search is the print of
// the include search its include files were looked up with, files.folder_set the folders they
// were looked for in, with their stamps then: one row for the many units whose lookups looked in
// the same folders (every unit with an include file not found looks in the whole search).
constexpr const char* SchemaSql = R"(
CREATE TABLE files(
  id INTEGER PRIMARY KEY,
  path BLOB NOT NULL UNIQUE,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  unit_name TEXT NOT NULL,
  names_only INTEGER NOT NULL,
  search INTEGER NOT NULL,
  folder_set INTEGER NOT NULL,
  names BLOB NOT NULL);
CREATE TABLE decls(
  file_id INTEGER PRIMARY KEY,
  block BLOB NOT NULL);
CREATE TABLE includes(
  file_id INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  path BLOB NOT NULL,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  PRIMARY KEY(file_id, seq)) WITHOUT ROWID;
CREATE TABLE folder_sets(
  id INTEGER PRIMARY KEY,
  hash INTEGER NOT NULL,
  folders BLOB NOT NULL);
CREATE INDEX folder_sets_hash ON folder_sets(hash);
CREATE INDEX files_folder_set ON files(folder_set);
)";
// A set of folders with their stamps as one blob, in path order: each path, a NUL (no path holds
// one), then the size and the time as 8 bytes each.
std::string PackedFolders(std::vector<std::pair<std::string, TFileStamp>> folders)
{
    auto byPath = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::sort(folders.begin(), folders.end(), byPath);
    folders.erase(std::unique(folders.begin(), folders.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  folders.end());
    std::string packed;
    for (const auto& [path, stamp] : folders) {
        packed += path;
        packed += '\0';
        packed.append(reinterpret_cast<const char*>(&stamp.Size), sizeof stamp.Size);
        packed.append(reinterpret_cast<const char*>(&stamp.MTimeNs), sizeof stamp.MTimeNs);
    }
    return packed;
}

// The folders of PackedFolders; throws ESqlite for a blob it did not write.
std::vector<std::pair<std::string, TFileStamp>> UnpackedFolders(std::string_view packed)
{
    std::vector<std::pair<std::string, TFileStamp>> folders;
    constexpr size_t StampBytes = 2 * sizeof(int64_t);
    for (size_t at = 0; at < packed.size();) {
        const size_t end = packed.find('\0', at);
        if (end == std::string_view::npos || packed.size() - end - 1 < StampBytes)
            throw ESqlite(SQLITE_CORRUPT, "a stored set of folders cannot be read");
        TFileStamp stamp;
        std::memcpy(&stamp.Size, packed.data() + end + 1, sizeof stamp.Size);
        std::memcpy(&stamp.MTimeNs, packed.data() + end + 1 + sizeof stamp.Size,
                    sizeof stamp.MTimeNs);
        folders.emplace_back(std::string(packed.substr(at, end - at)), stamp);
        at = end + 1 + StampBytes;
    }
    return folders;
}

int64_t HashOf(std::string_view bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<int64_t>(hash >> 1);
}

constexpr int BusyTimeoutMs = 10000;

// Makes the missing folders of `dir`, private to the user: the index lists what they work on.
void MakeFolders(const std::string& dir)
{
    if (dir.empty() || dir == "/")
        return;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0)
        return;
    MakeFolders(platform::ExtractFileDir(dir));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error(dir + ": cannot make the index's folder: " + std::strerror(errno));
}

// Held while a database is checked, moved aside or created, so that two processes never both
// move aside the same damaged file (the second would move the first one's new database). The
// file, beside the database, holds the stamp of the database file as last found sound. A
// database in memory has none: no other process sees it, and nothing may be left on disk.
class TOpenLock {
public:
    explicit TOpenLock(const std::string& dbPath)
        : FFd(dbPath == ":memory:"
                  ? -1
                  : ::open((dbPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (FFd >= 0)
            while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~TOpenLock()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TOpenLock(const TOpenLock&) = delete;
    TOpenLock& operator=(const TOpenLock&) = delete;

    std::string Content() const
    {
        char buffer[64];
        const ssize_t n = FFd >= 0 ? ::pread(FFd, buffer, sizeof buffer, 0) : -1;
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }
    void SetContent(const std::string& text) const
    {
        if (FFd >= 0 && ::ftruncate(FFd, 0) == 0) [[maybe_unused]]
            const ssize_t n = ::pwrite(FFd, text.data(), text.size(), 0);
    }

private:
    int FFd;
};

std::string StampText(const TFileStamp& stamp)
{
    return std::to_string(stamp.Size) + " " + std::to_string(stamp.MTimeNs);
}

std::pair<uint64_t, uint64_t> IdentityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string QueryText(TSqliteDb& db, const char* sql)
{
    TSqliteStatement statement(db.Handle(), sql);
    return statement.Step() ? std::string(statement.Text(0)) : std::string();
}

void Configure(TSqliteDb& db)
{
    sqlite3_busy_timeout(db.Handle(), BusyTimeoutMs);
    // A cache: a commit need not reach the disk before the next one starts; WAL keeps every
    // commit whole across a kill of the process.
    db.Exec("PRAGMA synchronous=NORMAL");
}

} // namespace

struct TIndexStore::TStatements {
    explicit TStatements(sqlite3* db)
        : UpsertFile(db, "INSERT INTO files(path, size, mtime_ns, unit_name, names_only, search, "
                         "folder_set, names) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                         "ON CONFLICT(path) DO UPDATE SET size = excluded.size, "
                         "mtime_ns = excluded.mtime_ns, unit_name = excluded.unit_name, "
                         "names_only = excluded.names_only, search = excluded.search, "
                         "folder_set = excluded.folder_set, names = excluded.names RETURNING id"),
          UpsertDecls(db, "INSERT OR REPLACE INTO decls(file_id, block) VALUES(?1, ?2)"),
          SelectDecls(db, "SELECT block FROM decls WHERE file_id = ?1"),
          DeleteDecls(db, "DELETE FROM decls WHERE file_id = ?1"),
          DeleteIncludes(db, "DELETE FROM includes WHERE file_id = ?1"),
          DeleteFile(db, "DELETE FROM files WHERE id = ?1"),
          InsertInclude(db, "INSERT INTO includes(file_id, seq, path, size, mtime_ns) "
                            "VALUES(?1, ?2, ?3, ?4, ?5)"),
          SelectFiles(db, "SELECT id, path, size, mtime_ns, unit_name, names_only, search, "
                          "folder_set FROM files"),
          SelectFilesWithNames(db, "SELECT id, path, size, mtime_ns, unit_name, names_only, "
                                   "search, folder_set, names FROM files"),
          SelectIncludes(db, "SELECT file_id, path, size, mtime_ns FROM includes"),
          FindFolderSet(db, "SELECT id, folders FROM folder_sets WHERE hash = ?1"),
          InsertFolderSet(db, "INSERT INTO folder_sets(hash, folders) VALUES(?1, ?2) RETURNING id"),
          SelectFolderSets(db, "SELECT id, folders FROM folder_sets"),
          DeleteUnusedFolderSets(db, "DELETE FROM folder_sets WHERE NOT EXISTS "
                                     "(SELECT 1 FROM files WHERE folder_set = folder_sets.id)")
    {
    }
    TSqliteStatement UpsertFile, UpsertDecls, SelectDecls, DeleteDecls, DeleteIncludes, DeleteFile,
        InsertInclude, SelectFiles, SelectFilesWithNames, SelectIncludes, FindFolderSet,
        InsertFolderSet, SelectFolderSets, DeleteUnusedFolderSets;
};

TIndexStore::TIndexStore(std::string path, TNotes notes)
    : FPath(std::move(path)), FNotes(std::move(notes))
{
    MakeFolders(platform::ExtractFileDir(platform::ExpandFileName(FPath)));
    Open();
}

TIndexStore::~TIndexStore()
{
    CloseKeepingItSound();
}

// The last connection to close carries the log over into the database file (after writes, ours
// or another process's), which changes the file's stamp: the next open would check every page
// again. A file found sound is as sound after SQLite's own copy, so the stamp it was found sound
// at follows the file, unless the file had changed otherwise since (then the next open checks).
void TIndexStore::CloseKeepingItSound()
{
    if (!FDb)
        return;
    const TOpenLock lock(FPath);
    const std::string before = StampText(StampOf(FPath));
    const bool sound = lock.Content() == before;
    Close();
    const std::string after = StampText(StampOf(FPath));
    if (sound && after != before)
        lock.SetContent(after);
}

void TIndexStore::Close()
{
    FLogCarrier.reset();
    FStatements.reset();
    FDb.reset();
}

void TIndexStore::CarryLogAside(bool on)
{
    if (!on || !FDb || FPath == ":memory:") {
        FLogCarrier.reset();
        return;
    }
    if (FLogCarrier)
        return;
    try {
        FLogCarrier = std::make_unique<TLogCarrier>(*FDb, FPath);
    } catch (const ESqlite&) {
        // The commits carry the log over themselves, as they do without it.
    }
}

namespace {

// Why the open database cannot be used as the index; empty when it can. Nothing is written to a
// database before it is found to be the index's, so that one moved aside is moved as it was.
// Creates the tables in a new, empty database. The pages are checked only with `check`: the
// check reads the whole file, and a file found sound that has not changed since need not be
// read again.
std::string ProblemOf(TSqliteDb& db, bool check)
{
    const int64_t version = db.QueryInt("PRAGMA user_version");
    if (version == 0 && db.QueryInt("SELECT count(*) FROM sqlite_master") == 0) {
        QueryText(db, "PRAGMA journal_mode=WAL");
        TSqliteTransaction create(db);
        db.Exec(SchemaSql);
        db.Exec(("PRAGMA user_version = " + std::to_string(IndexSchemaVersion)).c_str());
        create.Commit();
        return {};
    }
    if (version != IndexSchemaVersion)
        return "its schema version is " + std::to_string(version) + ", not " +
               std::to_string(IndexSchemaVersion);
    if (!check)
        return {};
    const std::string result = QueryText(db, "PRAGMA quick_check");
    if (result != "ok")
        return "it is damaged (" + result + ")";
    return {};
}

std::string ReasonOf(const ESqlite& error)
{
    return error.Code() == SQLITE_NOTADB ? std::string("it is not a database")
                                         : "it is damaged (" + std::string(error.what()) + ")";
}

} // namespace

void TIndexStore::Open()
{
    const TOpenLock lock(FPath);
    // Twice at most: a damaged database is moved aside once, and the new one must open.
    for (int attempt = 0;; ++attempt) {
        std::string problem;
        // The database file changes only when its log is carried over into it (after writes):
        // a warm run that writes nothing skips the check of every page.
        const std::string stamp = StampText(StampOf(FPath));
        const bool check = lock.Content() != stamp;
        try {
            // One thread at a time uses the connection (the refresh's).
            FDb = std::make_unique<TSqliteDb>(FPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                         SQLITE_OPEN_NOMUTEX);
            Configure(*FDb);
            problem = ProblemOf(*FDb, check);
            if (problem.empty()) {
                try {
                    FStatements = std::make_unique<TStatements>(FDb->Handle());
                } catch (const ESqlite& error) {
                    if (error.Damaged())
                        throw;
                    problem = "its tables are not the index's (" + std::string(error.what()) + ")";
                }
            }
            if (problem.empty()) {
                QueryText(*FDb, "PRAGMA journal_mode=WAL");
                FIdentity = IdentityOf(FPath);
                if (check && StampText(StampOf(FPath)) == stamp)
                    lock.SetContent(stamp);
                return;
            }
        } catch (const ESqlite& error) {
            if (!error.Damaged() || attempt > 0)
                throw std::runtime_error(FPath +
                                         ": cannot open the identifier index: " + error.what());
            problem = ReasonOf(error);
        }
        Close();
        if (attempt > 0)
            throw std::runtime_error(FPath + ": cannot open the identifier index: " + problem);
        MoveAside(problem);
    }
}

void TIndexStore::MoveAside(const std::string& reason)
{
    // One copy is kept, the latest: each is as large as the index, and a damage that comes
    // back must not fill the disk with them.
    const std::string target = FPath + ".bad";
    const bool replaced = Exists(target);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string from = FPath + suffix;
        const std::string to = target + suffix;
        if (Exists(from)) {
            if (::rename(from.c_str(), to.c_str()) != 0)
                throw std::runtime_error(
                    FPath + ": cannot move the identifier index aside: " + std::strerror(errno));
        } else {
            ::unlink(to.c_str()); // the earlier copy's, which belongs to no copy now
        }
    }
    FRebuilt = true;
    if (FNotes)
        FNotes(FPath + ": " + reason + "; moved aside to " + target +
               (replaced ? " in place of the earlier copy" : "") + " and rebuilt");
}

void TIndexStore::Rebuild(const std::string& reason)
{
    Close();
    {
        const TOpenLock lock(FPath);
        // Another process may have found the damage first and put a new database in its place.
        if (IdentityOf(FPath) == FIdentity)
            MoveAside(reason);
    }
    Open();
}

bool TIndexStore::ReopenIfReplaced()
{
    if (IdentityOf(FPath) == FIdentity)
        return false;
    Close();
    Open();
    return true;
}

int64_t IncludeSearchPrint(const TIncludeSearch& search)
{
    // FNV-1a over the folders, each list and each folder ended by a byte no path holds.
    uint64_t hash = 14695981039346656037ull;
    auto add = [&](const std::string& text, char end) {
        for (const char c : text)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        hash = (hash ^ static_cast<unsigned char>(end)) * 1099511628211ull;
    };
    for (const std::string& dir : search.IncludePath)
        add(dir, '\0');
    add({}, '\1');
    for (const std::string& dir : search.UnitDirs)
        add(dir, '\0');
    const int64_t print = static_cast<int64_t>(hash >> 1);
    return print == 0 ? 1 : print;
}

std::unique_ptr<TSqliteTransaction> TIndexStore::Reading()
{
    return std::make_unique<TSqliteTransaction>(*FDb, TSqliteTransaction::TMode::Read);
}

std::unordered_map<std::string, TStoredFile> TIndexStore::Files(bool withNameFilters)
{
    std::unordered_map<std::string, TStoredFile> files;
    std::unordered_map<int64_t, TStoredFile*> byId;
    TSqliteStatement& selectFiles =
        (withNameFilters ? FStatements->SelectFilesWithNames : FStatements->SelectFiles).Reset();
    while (selectFiles.Step()) {
        TStoredFile& file = files[std::string(selectFiles.Blob(1))];
        file.Id = selectFiles.Int(0);
        file.Stamp = {selectFiles.Int(2), selectFiles.Int(3)};
        file.UnitName = selectFiles.Text(4);
        file.NamesOnly = selectFiles.Int(5) != 0;
        file.Search = selectFiles.Int(6);
        file.FolderSet = selectFiles.Int(7);
        if (withNameFilters)
            file.NameFilter = selectFiles.Blob(8);
        byId[file.Id] = &file;
    }
    TSqliteStatement& selectIncludes = FStatements->SelectIncludes.Reset();
    while (selectIncludes.Step()) {
        const auto found = byId.find(selectIncludes.Int(0));
        if (found != byId.end())
            found->second->Includes.emplace_back(
                std::string(selectIncludes.Blob(1)),
                TFileStamp{selectIncludes.Int(2), selectIncludes.Int(3)});
    }
    return files;
}

std::unordered_map<int64_t, std::vector<std::pair<std::string, TFileStamp>>>
TIndexStore::FolderSets()
{
    std::unordered_map<int64_t, std::vector<std::pair<std::string, TFileStamp>>> sets;
    TSqliteStatement& select = FStatements->SelectFolderSets.Reset();
    while (select.Step())
        sets[select.Int(0)] = UnpackedFolders(select.Blob(1));
    return sets;
}

TPackedFolders PackFolders(std::vector<std::pair<std::string, TFileStamp>> folders)
{
    TPackedFolders packed;
    if (folders.empty())
        return packed;
    packed.Packed = PackedFolders(std::move(folders));
    packed.Hash = HashOf(packed.Packed);
    return packed;
}

TPackedFolders
PackSortedFolders(const std::vector<std::pair<std::string_view, TFileStamp>>& folders)
{
    TPackedFolders packed;
    if (folders.empty())
        return packed;
    size_t bytes = 0;
    for (const auto& folder : folders)
        bytes += folder.first.size() + 1 + 2 * sizeof(int64_t);
    packed.Packed.reserve(bytes);
    for (const auto& [path, stamp] : folders) {
        packed.Packed += path;
        packed.Packed += '\0';
        packed.Packed.append(reinterpret_cast<const char*>(&stamp.Size), sizeof stamp.Size);
        packed.Packed.append(reinterpret_cast<const char*>(&stamp.MTimeNs), sizeof stamp.MTimeNs);
    }
    packed.Hash = HashOf(packed.Packed);
    return packed;
}

// The id of the stored set of `folders`, stored now if it is new. `knownIds` holds the sets of
// the transaction already looked up, by hash, so that the many units of one set compare it once.
int64_t TIndexStore::FolderSetOf(const TPackedFolders& folders,
                                 std::unordered_map<int64_t, int64_t>& knownIds)
{
    if (folders.Packed.empty())
        return 0;
    const std::string& packed = folders.Packed;
    const int64_t hash = folders.Hash;
    if (const auto known = knownIds.find(hash); known != knownIds.end())
        return known->second;
    TSqliteStatement& find = FStatements->FindFolderSet.Reset().Bind(1, hash);
    while (find.Step())
        if (find.Blob(1) == packed) {
            const int64_t id = find.Int(0);
            find.Reset();
            knownIds.emplace(hash, id);
            return id;
        }
    find.Reset();
    TSqliteStatement& insert = FStatements->InsertFolderSet.Reset().Bind(1, hash);
    insert.BindBlob(2, packed);
    if (!insert.Step())
        throw ESqlite(SQLITE_ERROR, "no id for a set of folders");
    const int64_t id = insert.Int(0);
    insert.Reset();
    knownIds.emplace(hash, id);
    return id;
}

std::vector<int64_t> TIndexStore::Write(const std::vector<TUnitRecord>& units)
{
    TStatements& s = *FStatements;
    std::vector<int64_t> ids;
    ids.reserve(units.size());
    TSqliteTransaction transaction(*FDb);
    std::unordered_map<int64_t, int64_t> folderSetIds;
    for (const TUnitRecord& unit : units) {
        const int64_t folderSet = unit.LookedIn ? FolderSetOf(*unit.LookedIn, folderSetIds) : 0;
        TSqliteStatement& upsert = s.UpsertFile.Reset();
        upsert.BindBlob(1, unit.Path).Bind(2, unit.Stamp.Size).Bind(3, unit.Stamp.MTimeNs);
        upsert.BindText(4, unit.Unit.UnitName).Bind(5, unit.Unit.NamesOnly ? 1 : 0);
        upsert.Bind(6, unit.Search).Bind(7, folderSet).BindBlob(8, unit.NameFilter);
        if (!upsert.Step())
            throw ESqlite(SQLITE_ERROR, "no id for " + unit.Path);
        const int64_t id = upsert.Int(0);
        upsert.Reset();
        ids.push_back(id);
        s.UpsertDecls.Reset().Bind(1, id).BindBlob(2, unit.Packed).Run();
        s.DeleteIncludes.Reset().Bind(1, id).Run();
        for (size_t i = 0; i < unit.Unit.Includes.size(); ++i) {
            TSqliteStatement& insert = s.InsertInclude.Reset();
            insert.Bind(1, id).Bind(2, static_cast<int64_t>(i)).BindBlob(3, unit.Unit.Includes[i]);
            insert.Bind(4, unit.IncludeStamps[i].Size).Bind(5, unit.IncludeStamps[i].MTimeNs).Run();
        }
    }
    s.DeleteUnusedFolderSets.Reset().Run();
    transaction.Commit();
    if (FLogCarrier)
        FLogCarrier->Committed();
    return ids;
}

std::string TIndexStore::Declarations(int64_t fileId)
{
    TSqliteStatement& select = FStatements->SelectDecls.Reset().Bind(1, fileId);
    std::string packed = select.Step() ? std::string(select.Blob(0)) : std::string();
    select.Reset();
    return packed;
}

void TIndexStore::Remove(const std::vector<int64_t>& fileIds)
{
    if (fileIds.empty())
        return;
    TStatements& s = *FStatements;
    TSqliteTransaction transaction(*FDb);
    for (const int64_t id : fileIds) {
        s.DeleteDecls.Reset().Bind(1, id).Run();
        s.DeleteIncludes.Reset().Bind(1, id).Run();
        s.DeleteFile.Reset().Bind(1, id).Run();
    }
    s.DeleteUnusedFolderSets.Reset().Run();
    transaction.Commit();
}

} // namespace identifiers

#pragma once
// SQLite's C interface as owning objects: a connection, its prepared statements and a write
// transaction. Every failure is an ESqlite with SQLite's result code, so that the index can tell
// a damaged database (corrupt, not a database) from a busy or unopenable one.

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace identifiers {

class ESqlite : public std::runtime_error {
public:
    ESqlite(int code, const std::string& message);
    /// The primary result code (SQLITE_CORRUPT, SQLITE_BUSY, ...).
    int Code() const { return FCode; }
    /// The file is damaged or is no database: it must be moved aside, never trusted.
    bool Damaged() const { return FCode == SQLITE_CORRUPT || FCode == SQLITE_NOTADB; }

private:
    int FCode;
};

/// One prepared statement of a connection; used by one thread at a time.
class TSqliteStatement {
public:
    TSqliteStatement() = default;
    TSqliteStatement(sqlite3* db, const char* sql);
    ~TSqliteStatement();
    TSqliteStatement(TSqliteStatement&& other) noexcept;
    TSqliteStatement& operator=(TSqliteStatement&& other) noexcept;
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    /// Ends the previous use and clears the bindings: call before binding anew.
    TSqliteStatement& Reset();
    TSqliteStatement& Bind(int index, int64_t value);
    TSqliteStatement& BindText(int index, std::string_view text);
    TSqliteStatement& BindBlob(int index, std::string_view bytes);
    /// True while there is a row to read; false when done.
    bool Step();
    /// Steps to the end (for statements that return no rows).
    void Run();

    int64_t Int(int column) const;
    std::string_view Text(int column) const;
    std::string_view Blob(int column) const;

private:
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FStmt = nullptr;
};

/// A connection. Closed by the destructor, statements first (they must not outlive it).
class TSqliteDb {
public:
    /// Opens `path` with sqlite3_open_v2's `flags`; throws ESqlite when it cannot.
    TSqliteDb(const std::string& path, int flags);
    ~TSqliteDb();
    TSqliteDb(const TSqliteDb&) = delete;
    TSqliteDb& operator=(const TSqliteDb&) = delete;

    /// Runs one or more statements that return no rows.
    void Exec(const char* sql);
    /// The first column of the first row of `sql` (0 when there is none).
    int64_t QueryInt(const char* sql);
    sqlite3* Handle() const { return FDb; }

private:
    sqlite3* FDb = nullptr;
};

/// A transaction to Commit; rolled back when left without a commit. One to write takes the
/// write lock at once (BEGIN IMMEDIATE), waiting out other writers through the busy timeout; one
/// to read sees one snapshot of the database from its first read to its end.
class TSqliteTransaction {
public:
    enum class TMode { Write, Read };
    explicit TSqliteTransaction(TSqliteDb& db, TMode mode = TMode::Write);
    ~TSqliteTransaction();
    TSqliteTransaction(const TSqliteTransaction&) = delete;
    TSqliteTransaction& operator=(const TSqliteTransaction&) = delete;
    void Commit();

private:
    TSqliteDb& FDb;
    bool FOpen = true;
};

} // namespace identifiers

/*
 * Wraps SQLite's C handles in objects that release them and turn error codes into ESqlite. A
 * statement is prepared once, then bound, stepped and read, with Reset before the next round. A
 * transaction rolls back on destruction unless Commit succeeded.
 */
#include "index/uSqlite.h"

#include <utility>

namespace identifiers {

namespace {

[[noreturn]] void Fail(sqlite3* db, int code)
{
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    // The low byte is the primary result code: an extended 266 becomes 10.
    throw ESqlite(code & 0xff, message);
}

} // namespace

ESqlite::ESqlite(int code, const std::string& message) : std::runtime_error(message), FCode(code) {}

TSqliteStatement::TSqliteStatement(sqlite3* db, const char* sql) : FDb(db)
{
    // The persistent flag tells SQLite that the statement will be kept and reused. If this fails
    // no statement is made, so throwing from the constructor leaks nothing.
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &FStmt, nullptr);
    if (rc != SQLITE_OK)
        Fail(db, rc);
}

TSqliteStatement::~TSqliteStatement()
{
    sqlite3_finalize(FStmt);
}

// The source is left with null handles, and finalizing a null statement does nothing, so the
// handle is released once.
TSqliteStatement::TSqliteStatement(TSqliteStatement&& other) noexcept
    : FDb(std::exchange(other.FDb, nullptr)), FStmt(std::exchange(other.FStmt, nullptr))
{
}

TSqliteStatement& TSqliteStatement::operator=(TSqliteStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(FStmt);
        FDb = std::exchange(other.FDb, nullptr);
        FStmt = std::exchange(other.FStmt, nullptr);
    }
    return *this;
}

TSqliteStatement& TSqliteStatement::Reset()
{
    // The error of a previous step was reported by Step already.
    sqlite3_reset(FStmt);
    // sqlite3_reset keeps the bound values; without this, a parameter not bound again would carry
    // the last round's value instead of NULL.
    sqlite3_clear_bindings(FStmt);
    return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int index, int64_t value)
{
    const int rc = sqlite3_bind_int64(FStmt, index, value);
    if (rc != SQLITE_OK)
        Fail(FDb, rc);
    return *this;
}

TSqliteStatement& TSqliteStatement::BindText(int index, std::string_view text)
{
    // Parameters are numbered from 1, while result columns start at 0. SQLITE_TRANSIENT makes
    // SQLite copy the bytes, so the caller's may go after the call.
    const int rc =
        sqlite3_bind_text64(FStmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        Fail(FDb, rc);
    return *this;
}

TSqliteStatement& TSqliteStatement::BindBlob(int index, std::string_view bytes)
{
    // A zero-length blob must still be a blob, not NULL: give SQLite a valid pointer.
    const int rc = sqlite3_bind_blob64(FStmt, index, bytes.empty() ? "" : bytes.data(),
                                       bytes.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        Fail(FDb, rc);
    return *this;
}

bool TSqliteStatement::Step()
{
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Ends the failed run before throwing, so the statement can be used again.
    sqlite3_reset(FStmt);
    Fail(FDb, rc);
}

void TSqliteStatement::Run()
{
    while (Step()) {
    }
}

int64_t TSqliteStatement::Int(int column) const
{
    return sqlite3_column_int64(FStmt, column);
}

std::string_view TSqliteStatement::Text(int column) const
{
    // The text is fetched before its size because fetching may convert the value and change its
    // length. The view lasts only until the statement is stepped, reset or finalized.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column));
    return text == nullptr
               ? std::string_view()
               : std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(FStmt, column)));
}

std::string_view TSqliteStatement::Blob(int column) const
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(FStmt, column));
    return bytes == nullptr
               ? std::string_view()
               : std::string_view(bytes, static_cast<size_t>(sqlite3_column_bytes(FStmt, column)));
}

TSqliteDb::TSqliteDb(const std::string& path, int flags)
{
    const int rc = sqlite3_open_v2(path.c_str(), &FDb, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle, and the destructor won't run after a throw here.
        // The message is copied into the error before closing, as it belongs to the handle.
        const ESqlite error(rc & 0xff, FDb != nullptr ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc));
        sqlite3_close_v2(FDb);
        throw error;
    }
    sqlite3_extended_result_codes(FDb, 0);
}

TSqliteDb::~TSqliteDb()
{
    sqlite3_close_v2(FDb);
}

void TSqliteDb::Exec(const char* sql)
{
    const int rc = sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        Fail(FDb, rc);
}

int64_t TSqliteDb::QueryInt(const char* sql)
{
    TSqliteStatement statement(FDb, sql);
    // No row gives 0, and so does a NULL.
    return statement.Step() ? statement.Int(0) : 0;
}

TSqliteTransaction::TSqliteTransaction(TSqliteDb& db, TMode mode) : FDb(db)
{
    // IMMEDIATE takes the write lock now, so a competing writer shows up here and not midway
    // through the work.
    FDb.Exec(mode == TMode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

TSqliteTransaction::~TSqliteTransaction()
{
    // Calls SQLite directly and ignores the result, because Exec would throw from a destructor.
    if (FOpen)
        sqlite3_exec(FDb.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void TSqliteTransaction::Commit()
{
    FDb.Exec("COMMIT");
    // Cleared only once COMMIT has succeeded; if it throws, the destructor still rolls back.
    FOpen = false;
}

} // namespace identifiers

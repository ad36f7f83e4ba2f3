// The log carrier: while it lives, the writer's commits leave the log to it; when it goes, the
// writer carries its log over itself again, and nothing written is lost either way.
#include "index/uLogCarrier.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>

namespace {

using identifiers::TLogCarrier;
using identifiers::TSqliteDb;
using identifiers::TSqliteStatement;
using identifiers::TSqliteTransaction;

constexpr int Flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

TEST(LogCarrier, TakesTheWritersCheckpointsWhileItLivesAndLosesNothing)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/db.sqlite";
    TSqliteDb writer(path, Flags);
    writer.QueryInt("PRAGMA journal_mode=WAL");
    writer.Exec("CREATE TABLE rows(id INTEGER PRIMARY KEY, bytes BLOB NOT NULL)");
    ASSERT_EQ(writer.QueryInt("PRAGMA wal_autocheckpoint"), 1000);
    const std::string bytes(64 * 1024, 'x'); // 16 pages a row: the log outgrows 1000 pages
    constexpr int Batches = 20, RowsPerBatch = 8;
    {
        TLogCarrier carrier(writer, path);
        EXPECT_EQ(writer.QueryInt("PRAGMA wal_autocheckpoint"), 0);
        for (int batch = 0; batch < Batches; ++batch) {
            TSqliteTransaction transaction(writer);
            for (int row = 0; row < RowsPerBatch; ++row) {
                TSqliteStatement insert(writer.Handle(), "INSERT INTO rows(bytes) VALUES(?1)");
                insert.BindBlob(1, bytes).Run();
            }
            transaction.Commit();
            carrier.Committed();
        }
    }
    EXPECT_EQ(writer.QueryInt("PRAGMA wal_autocheckpoint"), 1000);
    TSqliteDb reader(path, SQLITE_OPEN_READONLY);
    EXPECT_EQ(reader.QueryInt("SELECT count(*) FROM rows WHERE length(bytes) = 65536"),
              Batches * RowsPerBatch);
    TSqliteStatement check(reader.Handle(), "PRAGMA integrity_check");
    ASSERT_TRUE(check.Step());
    EXPECT_EQ(check.Text(0), "ok");
}

} // namespace

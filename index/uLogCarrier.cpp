#include "index/uLogCarrier.h"

namespace identifiers {

namespace {
// SQLite's own default, given back to the writer when done.
constexpr const char* WriterCheckpoints = "PRAGMA wal_autocheckpoint=1000";
} // namespace

TLogCarrier::TLogCarrier(TSqliteDb& writer, const std::string& path)
    : FWriter(writer),
      FDb(std::make_unique<TSqliteDb>(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX))
{
    // As durable as the writer's own checkpoints: the log is synced before the database is
    // written, and the database after.
    FDb->Exec("PRAGMA synchronous=NORMAL");
    FWriter.Exec("PRAGMA wal_autocheckpoint=0");
    FThread = std::thread([this] { Run(); });
}

TLogCarrier::~TLogCarrier()
{
    {
        const std::lock_guard<std::mutex> guard(FLock);
        FStop = true;
    }
    FWake.notify_one();
    FThread.join();
    try {
        FWriter.Exec(WriterCheckpoints);
    } catch (const ESqlite&) {
        // The connection is failing: its next use says so.
    }
}

void TLogCarrier::Committed()
{
    {
        const std::lock_guard<std::mutex> guard(FLock);
        FPending = true;
    }
    FWake.notify_one();
}

void TLogCarrier::Run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(FLock);
            FWake.wait(guard, [&] { return FPending || FStop; });
            if (FStop)
                return;
            FPending = false;
        }
        // A passive checkpoint waits for no one: what readers or another checkpoint hold back
        // is carried over by a later one (or the writer's, once given back).
        int logFrames = 0, carried = 0;
        sqlite3_wal_checkpoint_v2(FDb->Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames,
                                  &carried);
    }
}

} // namespace identifiers

#pragma once
// Carries a database's write-ahead log over into the database file on a thread and connection
// of its own while a writer writes a lot (a cold index: tens of megabytes): each of the writer's
// commits then only appends to the log, and the copying and syncing of the checkpoints runs
// beside the writer instead of inside its commits. The writer's own checkpoints are switched off
// meanwhile and switched back on after, so that the log never waits for this object to be
// carried over.

#include "index/uSqlite.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace identifiers {

class TLogCarrier {
public:
    /// `writer` is the connection that writes; `path` the database's file, opened anew here.
    /// Throws ESqlite when the database cannot be opened.
    TLogCarrier(TSqliteDb& writer, const std::string& path);
    /// Stops (after the checkpoint in progress) and gives the writer its checkpoints back.
    ~TLogCarrier();
    TLogCarrier(const TLogCarrier&) = delete;
    TLogCarrier& operator=(const TLogCarrier&) = delete;

    /// The writer committed: what the log holds is to be carried over.
    void Committed();

private:
    void Run();

    TSqliteDb& FWriter;
    std::unique_ptr<TSqliteDb> FDb;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FPending = false, FStop = false;
    std::thread FThread;
};

} // namespace identifiers

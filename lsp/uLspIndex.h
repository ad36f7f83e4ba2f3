#pragma once
// The identifier index as the language server keeps it: brought up to date in the background
// for the project's units (the index's scope of the Add Unit search), and asked from any thread
// while that goes on, answering from what it holds so far.

#include "index/uIdentifierIndex.h"
#include "search/uSearchEngine.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace lsp {

class TLspIndex {
public:
    /// Opens the per-user database and starts a refresh for the IDE's answers `ide` on a thread
    /// of its own, with the compiler's folders after them when `configured` (the answers before
    /// the server added folders of its own) names no library nor browsing path. Throws when no
    /// database can be opened.
    /// `ready` gets the refresh's summary line on its thread when it has ended. The refresh
    /// starts once `gate(stop)` returns (the server's own walks first, so that the first queries
    /// do not share the disk with it); `gate` polls `stop`.
    TLspIndex(const lokset::TSearchSnapshot& ide, const lokset::TSearchSnapshot& configured,
              std::function<void(const std::string&)> log,
              std::function<void(const std::string&)> ready,
              std::function<void(const std::function<bool()>&)> gate = {});
    /// Stops the refresh (what it finished is kept) and waits for its thread.
    ~TLspIndex();
    TLspIndex(const TLspIndex&) = delete;
    TLspIndex& operator=(const TLspIndex&) = delete;

    /// True once the refresh has ended.
    bool Ready() const { return FReady; }
    /// The declarations of `identifier`, best first. Any thread. Answers are kept until the
    /// refresh ends (a query typed on asks for the same names again).
    std::vector<identifiers::TFoundDeclaration> Find(const std::string& identifier) const;
    /// The identifiers that begin with `prefix`, at most `limit`, each with its declarations
    /// best first. Any thread.
    std::vector<identifiers::TIdentifierDeclarations> WithPrefix(const std::string& prefix,
                                                                 size_t limit) const;

private:
    std::function<void(const std::string&)> FLog, FOnReady;
    identifiers::TIdentifierIndex FIndex;
    mutable std::mutex FCacheLock;
    mutable std::unordered_map<std::string, std::vector<identifiers::TFoundDeclaration>> FCache;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FReady{false};
    std::thread FThread; // last: it starts once everything else is there
};

} // namespace lsp

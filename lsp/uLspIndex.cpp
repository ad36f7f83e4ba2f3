/*
 * Refreshes the identifier index once on a background thread while other threads query it. The
 * thread passes the gate, works out the scope, refreshes FIndex, then sets FReady and reports a
 * summary. Name lookups are kept in FCache once FReady is set; prefix lookups go straight to
 * FIndex. The destructor ends the work through FStop, and a run cut short that way reports no
 * summary.
 */
#include "uLspIndex.h"

#include "search/uIndexScope.h"

#include <exception>

namespace lsp {

namespace {

// The most names whose answers are kept.
constexpr size_t kCachedNames = 20000;

} // namespace

TLspIndex::TLspIndex(const lokset::TSearchSnapshot& ide, const lokset::TSearchSnapshot& configured,
                     std::function<void(const std::string&)> log,
                     std::function<void(const std::string&)> ready,
                     std::function<void(const std::function<bool()>&)> gate)
    : FLog(std::move(log)), FOnReady(std::move(ready)),
      FIndex(identifiers::DefaultDatabasePath(), FLog), FThread([this, ide, configured, gate] {
          std::string summary;
          try {
              const auto stop = [this] { return FStop.load(); };
              if (gate)
                  gate(stop);
              // A stopped gate returns just like a finished one, so the flag is read again here.
              if (FStop)
                  return;
              std::string note;
              const std::vector<std::string> compilerFolders =
                  lokset::CompilerFoldersOf(configured, note);
              const lokset::TIndexScope scope =
                  lokset::IndexScopeOf(ide, lokset::RootDirOfApplication(), stop, compilerFolders);
              const identifiers::TRefreshStats stats =
                  FIndex.Refresh(scope.Units, scope.Includes, 0, stop);
              if (FStop)
                  return;
              // The table that prefix lookups answer from, made before the first query needs it.
              FIndex.PreparePrefixLookups();
              summary = "identifier index: " + std::to_string(stats.Units) + " units, " +
                        std::to_string(stats.Read) + " read" +
                        (stats.CompiledReaderMissing ? "; compiled units by name only (no ppudump)"
                                                     : "") +
                        (note.empty() ? "" : "; " + note);
          } catch (const std::exception& e) {
              // A failed refresh ends like a finished one: the error becomes the summary and
              // FReady is still set.
              summary = std::string("identifier index: ") + e.what();
          }
          FLog(summary);
          {
              // Answers given while the refresh ran may have changed with it.
              std::lock_guard lock(FCacheLock);
              FCache.clear();
              FReady = true;
          }
          // Called outside FCacheLock, so `ready` may call Find. It must not destroy this object,
          // whose destructor would join the very thread it runs on.
          if (FOnReady)
              FOnReady(summary);
      })
{
}

TLspIndex::~TLspIndex()
{
    // Set before the join, which otherwise waits for the whole refresh.
    FStop = true;
    FThread.join();
}

std::vector<identifiers::TFoundDeclaration> TLspIndex::Find(const std::string& identifier) const
{
    // Kept once the refresh has ended, by the name as asked (letter case ignored).
    std::string key = identifier;
    // Only ASCII letters are folded: "TForm" and "tform" share the key "TFORM".
    for (char& c : key)
        c = c >= 'a' && c <= 'z' ? char(c - 32) : c;
    {
        std::lock_guard lock(FCacheLock);
        if (const auto found = FCache.find(key); found != FCache.end())
            return found->second;
    }
    // Looked up without the lock, so a slow query does not hold up cached answers. Two threads may
    // ask for the same name; emplace then keeps the first answer stored.
    std::vector<identifiers::TFoundDeclaration> declarations = FIndex.Find(identifier);
    std::lock_guard lock(FCacheLock);
    if (FReady) {
        // A full cache is emptied whole, with no record of which names were used last.
        if (FCache.size() >= kCachedNames)
            FCache.clear();
        FCache.emplace(std::move(key), declarations);
    }
    return declarations;
}

std::vector<identifiers::TIdentifierDeclarations> TLspIndex::WithPrefix(const std::string& prefix,
                                                                        size_t limit) const
{
    return FIndex.FindWithPrefix(prefix, limit);
}

} // namespace lsp

#include "uLspIndex.h"

#include "search/uIndexScope.h"

#include <exception>

namespace lsp {

TLspIndex::TLspIndex(const lokset::TSearchSnapshot& ide,
                     std::function<void(const std::string&)> log,
                     std::function<void(const std::string&)> ready)
    : FLog(std::move(log)), FOnReady(std::move(ready)),
      FIndex(identifiers::DefaultDatabasePath(), FLog), FThread([this, ide] {
          std::string summary;
          try {
              const auto stop = [this] { return FStop.load(); };
              const lokset::TIndexScope scope =
                  lokset::IndexScopeOf(ide, lokset::RootDirOfApplication(), stop);
              const identifiers::TRefreshStats stats =
                  FIndex.Refresh(scope.Units, scope.Includes, 0, stop);
              if (FStop)
                  return;
              summary =
                  "identifier index: " + std::to_string(stats.Units) + " units, " +
                  std::to_string(stats.Read) + " read" +
                  (stats.CompiledReaderMissing ? "; compiled units by name only (no ppudump)" : "");
          } catch (const std::exception& e) {
              summary = std::string("identifier index: ") + e.what();
          }
          FLog(summary);
          FReady = true;
          if (FOnReady)
              FOnReady(summary);
      })
{
}

TLspIndex::~TLspIndex()
{
    FStop = true;
    FThread.join();
}

std::vector<identifiers::TFoundDeclaration> TLspIndex::Find(const std::string& identifier) const
{
    return FIndex.Find(identifier);
}

std::vector<std::string> TLspIndex::WithPrefix(const std::string& prefix, size_t limit) const
{
    return FIndex.IdentifiersWithPrefix(prefix, limit);
}

} // namespace lsp

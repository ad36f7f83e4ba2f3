#include "index/uIdentifierIndex.h"

#include "index/uCompiledUnitReader.h"
#include "index/uCompiledUnitSources.h"
#include "index/uIncludeLookups.h"
#include "index/uIndexStore.h"
#include "index/uInterfaceReader.h"
#include "index/uNameFilter.h"
#include "index/uPackedDeclarations.h"
#include "index/uScopeTable.h"
#include "index/uSortedNames.h"
#include "platform/uOrderedWork.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace identifiers {

namespace {

// A batch of read units is written in one transaction: large enough that cold indexing is not
// bound by commits, small enough that other processes' writers and the lookups see progress.
constexpr size_t BatchFiles = 256;

enum class TReadAs { Source, Compiled, NameOnly };

TReadAs ReadAsOf(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return TReadAs::NameOnly;
    const std::string ext = UpperName(std::string_view(path).substr(dot));
    if (ext == ".PAS" || ext == ".PP")
        return TReadAs::Source;
    if (ext == ".PPU")
        return TReadAs::Compiled;
    return TReadAs::NameOnly;
}

std::string ReasonOf(const ESqlite& error)
{
    return error.Code() == SQLITE_NOTADB ? std::string("it is not a database")
                                         : "it is damaged (" + std::string(error.what()) + ")";
}

// An operator's "name" is its symbols (`:=`, `*`): no one asks for it, and listed among the
// names it only crowds out those that can be typed.
// The bytes a name may begin with (1) and go on with (2): ASCII letters by their codes
// (std::isalpha asks the locale for every byte), `_`, digits after the first, and any byte of a
// character beyond ASCII.
constexpr std::array<uint8_t, 256> MakeNameBytes()
{
    std::array<uint8_t, 256> bytes{};
    for (int c = 0; c < 256; ++c) {
        const bool letter =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
        bytes[size_t(c)] = letter ? 3 : c >= '0' && c <= '9' ? 2 : 0;
    }
    return bytes;
}
constexpr std::array<uint8_t, 256> kNameBytes = MakeNameBytes();

bool IsIdentifierName(const std::string& name)
{
    if (name.empty() || (kNameBytes[static_cast<unsigned char>(name[0])] & 1) == 0)
        return false;
    for (const char c : name)
        if (kNameBytes[static_cast<unsigned char>(c)] == 0)
            return false;
    return true;
}

// Reads one unit file as its kind asks and packs what it declares.
void ReadUnit(TUnitRecord& record, TIncludeLookups& lookups, int64_t searchPrint)
{
    try {
        switch (ReadAsOf(record.Path)) {
        case TReadAs::Source:
            record.Unit = ReadSourceUnit(record.Path, lookups, record.LookedIn);
            break;
        case TReadAs::Compiled:
            record.Unit = ReadCompiledUnit(record.Path);
            PlaceInSources(record.Unit, record.Path, lookups.Search());
            break;
        case TReadAs::NameOnly: record.Unit.NamesOnly = true; break;
        }
    } catch (const std::exception&) {
        record.Unit = TUnitDeclarations();
        record.Unit.NamesOnly = true;
        record.LookedIn = nullptr;
    }
    std::erase_if(record.Unit.Declarations,
                  [](const TDeclaration& d) { return !IsIdentifierName(d.Name); });
    // A declaration written in a file the reader did not list is listed with the includes: a
    // change of it must bring the unit back too.
    std::vector<std::string>& files = record.Unit.Includes;
    std::vector<int32_t> places;
    places.reserve(record.Unit.Declarations.size());
    // Declarations of one file mostly follow each other: the last file's place is tried first.
    int32_t last = -1;
    for (const TDeclaration& decl : record.Unit.Declarations) {
        if (decl.File.empty()) {
            places.push_back(-1);
            continue;
        }
        if (last < 0 || files[size_t(last)] != decl.File) {
            const auto at = std::find(files.begin(), files.end(), decl.File);
            last = static_cast<int32_t>(at - files.begin());
            if (at == files.end())
                files.push_back(decl.File);
        }
        places.push_back(last);
    }
    // The reader stamps the files before it reads them; the ones added here are stamped now.
    record.IncludeStamps = std::move(record.Unit.IncludeStamps);
    if (record.IncludeStamps.size() > files.size())
        record.IncludeStamps.clear();
    for (size_t i = record.IncludeStamps.size(); i < files.size(); ++i)
        record.IncludeStamps.push_back(StampOf(files[i]));
    if (!record.Unit.LookedIn.empty())
        record.LookedIn =
            std::make_shared<const TPackedFolders>(PackFolders(std::move(record.Unit.LookedIn)));
    // A compiled unit keeps its sources' places under another search: placing it again would
    // mean dumping it again. The folders it looked in still bring it back when a source appears.
    record.Search =
        !record.LookedIn || ReadAsOf(record.Path) == TReadAs::Compiled ? 0 : searchPrint;
    record.Packed = PackDeclarations(record.Unit.Declarations, places);
    record.NameFilter = NameFilterOf(record.Unit.Declarations);
    record.Unit.Declarations = {};
}

// The stamps of the files, looked at on up to `threads` threads.
std::vector<TFileStamp> StampsOf(const std::vector<const std::string*>& paths, unsigned threads,
                                 TFileStamp (*stampOf)(const std::string&) = StampOf)
{
    constexpr size_t Chunk = 512;
    std::vector<TFileStamp> stamps(paths.size());
    platform::RunInOrder((paths.size() + Chunk - 1) / Chunk, threads,
                         [&](size_t chunk) {
                             for (size_t i = chunk * Chunk;
                                  i < std::min(paths.size(), (chunk + 1) * Chunk); ++i)
                                 stamps[i] = stampOf(*paths[i]);
                         },
                         [](size_t) {});
    return stamps;
}

// How a stored row was read besides its unit file's stamp: a row read again by another process
// for a change of its include files or of the folders their lookups looked in differs in this.
// Never 0.
int64_t RowPrintOf(const TStoredFile& file)
{
    uint64_t hash = 14695981039346656037ull;
    auto add = [&](int64_t value) {
        for (int shift = 0; shift < 64; shift += 8)
            hash = (hash ^ ((static_cast<uint64_t>(value) >> shift) & 0xff)) * 1099511628211ull;
    };
    add(file.Search);
    add(file.FolderSet);
    for (const auto& [path, stamp] : file.Includes) {
        for (const char c : path)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        add(stamp.Size);
        add(stamp.MTimeNs);
    }
    return static_cast<int64_t>(hash | 1);
}

} // namespace

std::string DefaultDatabasePath()
{
    std::string cache;
    // A relative XDG_CACHE_HOME is to be ignored, as the base-directory rules say.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        cache = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* user = ::getpwuid(::getuid());
            home = user != nullptr ? user->pw_dir : "/tmp";
        }
        cache = std::string(home) + "/.cache";
    }
    // A build that found another version's database under its own name would move it aside
    // each run, and the other build would move the new one aside again.
    return cache + "/tessaly/identifiers-v" + std::to_string(IndexSchemaVersion) + ".sqlite";
}

struct TIdentifierIndex::TImpl {
    TImpl(std::string path, std::function<void(const std::string&)> notes)
        : Store(std::move(path), std::move(notes)), RebuiltUnreported(Store.Rebuilt())
    {
    }

    TRefreshStats RefreshOnce(const std::vector<TUnitFile>& units, const TIncludeSearch& includes,
                              unsigned threads, const std::function<bool()>& cancelled);
    void LoadStored(std::vector<TScopeUnit>& scope,
                    const std::unordered_map<std::string, TStoredFile>& stored,
                    const std::unordered_map<std::string_view, const TScopeUnit*>& previous);

    // Whether the stored declarations of `file` must be loaded: those of every unit, unless
    // the lookups are limited to known names and its filter rules them all out.
    // Throws ESqlite for a filter that cannot be read.
    bool MustLoad(const std::string& path, const TStoredFile& file) const;

    // Refresh's own: one refresh at a time, the only user of the database connection.
    std::mutex RefreshLock;
    TIndexStore Store;
    bool RebuiltUnreported;
    // The NameHash of each name the lookups are limited to (LoadOnlyFor); none: no limit.
    std::optional<std::vector<uint64_t>> Wanted;

    // The lookups' table. Refresh replaces it, or one unit of it, under the lock; it reads it
    // without the lock, as nothing else writes it.
    mutable std::mutex LookupLock;
    TScopeTable Scope;
    // Counts the changes of Scope that change an answer, under the lock.
    uint64_t ScopeChanges = 0;
    // The scope's names in order, as Scope was at the change SortedAt; null until made.
    std::unique_ptr<const TSortedNames> Sorted;
    uint64_t SortedAt = 0;

    bool SortedCurrent() const { return Sorted && SortedAt == ScopeChanges; }
    // The declarations named `upperName`, from Sorted while it is current; the caller holds
    // LookupLock.
    std::vector<TFoundDeclaration> FindName(const std::string& upperName) const;
    // Makes Sorted for Scope as it is; the caller holds RefreshLock, so that Scope stays as it is.
    void MakeSortedNames();
    // Makes `scope` the lookups' table, counted a change unless every unit in it answers as the
    // same unit at the same place did.
    void ReplaceScope(std::vector<TScopeUnit> scope);
};

bool TIdentifierIndex::TImpl::MustLoad(const std::string& path, const TStoredFile& file) const
{
    if (!Wanted)
        return true;
    if (!TNameFilter::Valid(file.NameFilter))
        throw ESqlite(SQLITE_CORRUPT, "the names stored for " + path + " cannot be read");
    const TNameFilter filter(file.NameFilter);
    return std::any_of(Wanted->begin(), Wanted->end(),
                       [&](uint64_t hash) { return filter.MayHold(hash); });
}

std::vector<TFoundDeclaration> TIdentifierIndex::TImpl::FindName(const std::string& upperName) const
{
    if (!SortedCurrent() || upperName.empty())
        return Scope.Find(upperName);
    // The name itself, when declared, is the least of those that begin with it.
    std::vector<TIdentifierDeclarations> least = Sorted->Find(Scope, upperName, 1);
    if (least.empty() || least[0].Name.size() != upperName.size())
        return {};
    return std::move(least[0].Declarations);
}

void TIdentifierIndex::TImpl::MakeSortedNames()
{
    uint64_t at = 0;
    {
        const std::lock_guard<std::mutex> guard(LookupLock);
        if (SortedCurrent())
            return;
        at = ScopeChanges;
    }
    // Only Refresh writes Scope, and the caller keeps it out: no lock needed to read it.
    auto sorted = std::make_unique<const TSortedNames>(Scope);
    const std::lock_guard<std::mutex> guard(LookupLock);
    std::swap(Sorted, sorted);
    SortedAt = at;
}

void TIdentifierIndex::TImpl::ReplaceScope(std::vector<TScopeUnit> scope)
{
    const auto sameAnswers = [](const TScopeUnit& a, const TScopeUnit& b) {
        return a.Path == b.Path && a.SearchName == b.SearchName && a.HeadingName == b.HeadingName &&
               a.Block == b.Block && a.Includes == b.Includes;
    };
    const std::lock_guard<std::mutex> guard(LookupLock);
    bool same = scope.size() == Scope.Size();
    for (size_t i = 0; same && i < scope.size(); ++i)
        same = sameAnswers(scope[i], Scope[i]);
    Scope = TScopeTable(std::move(scope));
    if (!same)
        ++ScopeChanges;
}

// Fills in what the database holds for each unit of `scope`: its row, its heading's name, its
// include files and its declarations (those of `previous`, the last table, where they are the
// same row as read at the same stamp; none where MustLoad says they are not needed). Throws
// ESqlite for declarations that cannot be read.
void TIdentifierIndex::TImpl::LoadStored(
    std::vector<TScopeUnit>& scope, const std::unordered_map<std::string, TStoredFile>& stored,
    const std::unordered_map<std::string_view, const TScopeUnit*>& previous)
{
    for (TScopeUnit& unit : scope) {
        const auto known = stored.find(unit.Path);
        if (known == stored.end())
            continue;
        const TStoredFile& file = known->second;
        unit.FileId = file.Id;
        unit.Stamp = file.Stamp;
        unit.HeadingName = file.UnitName;
        unit.RowPrint = RowPrintOf(file);
        for (const auto& include : file.Includes)
            unit.Includes.push_back(include.first);
        const auto last = previous.find(unit.Path);
        if (last != previous.end() && last->second->FileId == file.Id &&
            last->second->Stamp == file.Stamp && last->second->RowPrint == unit.RowPrint &&
            last->second->Block) {
            unit.Block = last->second->Block;
            continue;
        }
        if (!MustLoad(unit.Path, file))
            continue;
        std::string packed = Store.Declarations(file.Id);
        if (!TPackedDeclarations::Valid(packed, unit.Includes.size()))
            throw ESqlite(SQLITE_CORRUPT,
                          "the declarations stored for " + unit.Path + " cannot be read");
        unit.Block = std::make_shared<const TUnitBlock>(std::move(packed));
    }
}

TIdentifierIndex::TIdentifierIndex(std::string databasePath,
                                   std::function<void(const std::string&)> notes)
    : F(std::make_unique<TImpl>(std::move(databasePath), std::move(notes)))
{
}

TIdentifierIndex::~TIdentifierIndex() = default;

TRefreshStats TIdentifierIndex::Refresh(const std::vector<TUnitFile>& units,
                                        const TIncludeSearch& includes, unsigned threads,
                                        std::function<bool()> cancelled)
{
    const std::lock_guard<std::mutex> guard(F->RefreshLock);
    bool rebuilt = std::exchange(F->RebuiltUnreported, false);
    for (int attempt = 0;; ++attempt) {
        try {
            F->Store.ReopenIfReplaced();
            TRefreshStats stats = F->RefreshOnce(units, includes, threads, cancelled);
            stats.Rebuilt = rebuilt;
            return stats;
        } catch (const ESqlite& error) {
            if (!error.Damaged() || attempt > 0)
                throw std::runtime_error(F->Store.Path() + ": " + error.what());
            F->Store.Rebuild(ReasonOf(error));
            rebuilt = true;
        }
    }
}

TRefreshStats TIdentifierIndex::TImpl::RefreshOnce(const std::vector<TUnitFile>& units,
                                                   const TIncludeSearch& includes, unsigned threads,
                                                   const std::function<bool()>& cancelled)
{
    TRefreshStats stats;
    // The files and their declarations as one state of the database: another process may be
    // writing units meanwhile.
    auto reading = Store.Reading();
    const std::unordered_map<std::string, TStoredFile> stored = Store.Files(Wanted.has_value());
    const bool compiledReader = CompiledUnitReaderAvailable();
    const int64_t searchPrint = IncludeSearchPrint(includes);
    ForgetFolderStamps();

    // What the last table holds stays shared where the database still has it the same.
    std::unordered_map<std::string_view, const TScopeUnit*> previous;
    for (size_t i = 0; i < Scope.Size(); ++i)
        previous.emplace(Scope[i].Path, &Scope[i]);

    std::vector<TScopeUnit> scope;
    std::unordered_set<std::string_view> inScope;
    for (const TUnitFile& unit : units)
        if (inScope.insert(unit.Path).second)
            scope.push_back({unit.Path, unit.UnitName, {}, nullptr, {}, 0, {}});
    inScope.clear();
    for (const TScopeUnit& unit : scope)
        inScope.insert(unit.Path);
    stats.Units = scope.size();

    // Every unit file and every include file they read (each once: include files are shared by
    // many units), and the files of other scopes, looked at on the refresh's threads while this
    // one loads the declarations the database holds for the scope.
    const unsigned workers = threads == 0 ? platform::ProcessorCount() : threads;
    std::vector<const std::string*> paths;
    for (const TScopeUnit& unit : scope)
        paths.push_back(&unit.Path);
    std::unordered_map<std::string_view, TFileStamp> includeStamps;
    // The sets of folders that the scope's include lookups looked in, each folder looked at once.
    const auto folderSets = Store.FolderSets();
    std::unordered_set<int64_t> scopeSets;
    for (const TScopeUnit& unit : scope)
        if (const auto known = stored.find(unit.Path); known != stored.end())
            scopeSets.insert(known->second.FolderSet);
    std::unordered_map<std::string_view, TFileStamp> folderStamps;
    std::vector<const std::string*> folders;
    for (const auto& [id, set] : folderSets)
        if (scopeSets.count(id) != 0)
            for (const auto& folder : set)
                if (folderStamps.emplace(folder.first, TFileStamp()).second)
                    folders.push_back(&folder.first);
    for (const TScopeUnit& unit : scope)
        if (const auto known = stored.find(unit.Path); known != stored.end())
            for (const auto& include : known->second.Includes)
                if (includeStamps.emplace(include.first, TFileStamp()).second)
                    paths.push_back(&include.first);
    const size_t othersAt = paths.size();
    std::vector<int64_t> otherIds;
    for (const auto& [path, file] : stored)
        if (inScope.count(path) == 0) {
            paths.push_back(&path);
            otherIds.push_back(file.Id);
        }
    std::vector<TFileStamp> looked, lookedFolders;
    std::thread looking([&] {
        looked = StampsOf(paths, workers);
        lookedFolders = StampsOf(folders, workers, FolderStampOf);
    });
    try {
        LoadStored(scope, stored, previous);
    } catch (...) {
        looking.join();
        throw;
    }
    looking.join();
    for (size_t i = scope.size(); i < othersAt; ++i)
        includeStamps[*paths[i]] = looked[i];
    for (size_t i = 0; i < folders.size(); ++i)
        folderStamps[*folders[i]] = lookedFolders[i];
    auto includeUnchanged = [&](const std::pair<std::string, TFileStamp>& include) {
        return includeStamps[include.first] == include.second;
    };
    std::unordered_set<int64_t> changedSets;
    for (const auto& [id, set] : folderSets)
        if (scopeSets.count(id) != 0)
            for (const auto& folder : set)
                if (folderStamps[folder.first] != folder.second) {
                    changedSets.insert(id);
                    break;
                }

    std::vector<uint32_t> toRead;
    std::vector<int64_t> gone;
    for (uint32_t i = 0; i < scope.size(); ++i) {
        TScopeUnit& unit = scope[i];
        const TReadAs readAs = ReadAsOf(unit.Path);
        if (readAs == TReadAs::Compiled && !compiledReader)
            stats.CompiledReaderMissing = true;
        if (looked[i].Size < 0) {
            if (unit.FileId != 0)
                gone.push_back(unit.FileId);
            unit = TScopeUnit{unit.Path, unit.SearchName, {}, nullptr, {}, 0, {}};
            continue;
        }
        if (unit.FileId != 0) {
            const TStoredFile& file = stored.at(unit.Path);
            // A unit known by name only is tried again while a reader could do better.
            const bool readable =
                file.NamesOnly &&
                (readAs == TReadAs::Source || (readAs == TReadAs::Compiled && compiledReader));
            // Its include files are found again as they were only while the search is the
            // same and no file has appeared where the lookups looked.
            const bool sameSearch = file.Search == 0 || file.Search == searchPrint;
            const bool foldersUnchanged =
                file.FolderSet == 0 ||
                (folderSets.count(file.FolderSet) != 0 && changedSets.count(file.FolderSet) == 0);
            if (file.Stamp == looked[i] && !readable && sameSearch && foldersUnchanged &&
                std::all_of(file.Includes.begin(), file.Includes.end(), includeUnchanged))
                continue;
        }
        toRead.push_back(i);
    }
    // The files of other scopes are dropped once they are gone.
    for (size_t i = othersAt; i < paths.size(); ++i)
        if (looked[i].Size < 0)
            gone.push_back(otherIds[i - othersAt]);
    reading->Commit();
    Store.Remove(gone);
    stats.Removed = gone.size();

    std::vector<TUnitRecord> records(toRead.size());
    for (size_t k = 0; k < toRead.size(); ++k) {
        records[k].Path = scope[toRead[k]].Path;
        records[k].Stamp = looked[toRead[k]];
    }
    // What the database held answers at once; the files read below join as they are written.
    ReplaceScope(std::move(scope));

    // Made only when something is read: a warm refresh reads nothing.
    std::optional<TIncludeLookups> lookups;
    if (!toRead.empty())
        lookups.emplace(includes);
    std::vector<char> done(toRead.size(), 0);
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::vector<TUnitRecord> batch;
    std::vector<uint32_t> batchPositions;
    auto flush = [&] {
        if (batch.empty())
            return;
        const std::vector<int64_t> ids = Store.Write(batch);
        {
            const std::lock_guard<std::mutex> guard(LookupLock);
            ++ScopeChanges;
            for (size_t b = 0; b < ids.size(); ++b) {
                TScopeUnit& unit = Scope[batchPositions[b]];
                TUnitRecord& record = batch[b];
                unit.FileId = ids[b];
                unit.Stamp = record.Stamp;
                unit.RowPrint = 0; // its folder set's id is the database's
                unit.HeadingName = std::move(record.Unit.UnitName);
                unit.Includes = std::move(record.Unit.Includes);
                unit.Block = std::make_shared<const TUnitBlock>(std::move(record.Packed));
            }
        }
        stats.Read += batch.size();
        batch.clear();
        batchPositions.clear();
    };
    auto work = [&](size_t k) {
        if (stop.load())
            return;
        ReadUnit(records[k], *lookups, searchPrint);
        done[k] = 1;
    };
    auto deliver = [&](size_t k) {
        if (stop.load() || done[k] == 0)
            return;
        if (cancelled && cancelled()) {
            stop = true;
            return;
        }
        batch.push_back(std::move(records[k]));
        batchPositions.push_back(toRead[k]);
        if (batch.size() >= BatchFiles) {
            try {
                flush();
            } catch (...) {
                failure = std::current_exception();
                stop = true;
            }
        }
    };
    // The readers keep their threads busy; the log of many batches is carried over beside them
    // (on one worker too: the checkpoints' writes and syncs would otherwise stall the reading).
    struct TLogAside {
        TIndexStore& Store;
        ~TLogAside() { Store.CarryLogAside(false); }
    } logAside{Store};
    Store.CarryLogAside(toRead.size() > 2 * BatchFiles);
    platform::RunInOrder(toRead.size(), workers, work, deliver);
    if (failure)
        std::rethrow_exception(failure);
    flush();
    return stats;
}

void TIdentifierIndex::LoadOnlyFor(const std::vector<std::string>& identifiers)
{
    const std::lock_guard<std::mutex> guard(F->RefreshLock);
    std::vector<uint64_t> hashes;
    // The names Find looks for: the whole text, and for "Unit.Ident" the part after the dot.
    for (const std::string& identifier : identifiers) {
        hashes.push_back(NameHash(identifier));
        const size_t dot = identifier.rfind('.');
        if (dot != std::string::npos && dot != 0 && dot + 1 != identifier.size())
            hashes.push_back(NameHash(std::string_view(identifier).substr(dot + 1)));
    }
    F->Wanted = std::move(hashes);
}

std::vector<TFoundDeclaration> TIdentifierIndex::Find(const std::string& identifier) const
{
    const std::lock_guard<std::mutex> guard(F->LookupLock);
    std::vector<TFoundDeclaration> found = F->FindName(UpperName(identifier));
    const size_t dot = identifier.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == identifier.size())
        return found;
    std::vector<TFoundDeclaration> inUnit =
        F->Scope.Find(UpperName(identifier.substr(dot + 1)), UpperName(identifier.substr(0, dot)));
    if (found.empty())
        return inUnit;
    // Both readings answered: merge them in the scope's order, which Find keeps for each.
    found.insert(found.end(), std::make_move_iterator(inUnit.begin()),
                 std::make_move_iterator(inUnit.end()));
    std::vector<std::string_view> order;
    for (size_t i = 0; i < F->Scope.Size(); ++i)
        order.push_back(F->Scope[i].Path);
    std::stable_sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
        return std::find(order.begin(), order.end(), a.UnitFile) <
               std::find(order.begin(), order.end(), b.UnitFile);
    });
    return found;
}

std::vector<std::string> TIdentifierIndex::IdentifiersWithPrefix(const std::string& prefix,
                                                                 size_t limit) const
{
    if (limit == 0)
        return {};
    const std::lock_guard<std::mutex> guard(F->LookupLock);
    return F->Scope.NamesWithPrefix(UpperName(prefix), limit);
}

std::vector<TIdentifierDeclarations> TIdentifierIndex::FindWithPrefix(const std::string& prefix,
                                                                      size_t maxIdentifiers) const
{
    if (maxIdentifiers == 0)
        return {};
    const std::string upperPrefix = UpperName(prefix);
    {
        const std::lock_guard<std::mutex> guard(F->LookupLock);
        if (F->SortedCurrent())
            return F->Sorted->Find(F->Scope, upperPrefix, maxIdentifiers);
    }
    std::unique_lock<std::mutex> refreshing(F->RefreshLock, std::try_to_lock);
    if (refreshing.owns_lock()) {
        // No refresh changes the scope while the lock is held: the table is made for the scope
        // as it is now.
        F->MakeSortedNames();
        const std::lock_guard<std::mutex> guard(F->LookupLock);
        return F->Sorted->Find(F->Scope, upperPrefix, maxIdentifiers);
    }
    // A refresh is changing the scope: a table made now would be out of date at its next batch
    // of units.
    const std::lock_guard<std::mutex> guard(F->LookupLock);
    if (F->SortedCurrent())
        return F->Sorted->Find(F->Scope, upperPrefix, maxIdentifiers);
    std::vector<TIdentifierDeclarations> found;
    for (std::string& name : F->Scope.NamesWithPrefix(upperPrefix, maxIdentifiers)) {
        std::vector<TFoundDeclaration> declarations = F->Scope.Find(UpperName(name));
        found.push_back({std::move(name), std::move(declarations)});
    }
    return found;
}

void TIdentifierIndex::PreparePrefixLookups()
{
    const std::lock_guard<std::mutex> guard(F->RefreshLock);
    F->MakeSortedNames();
}

} // namespace identifiers

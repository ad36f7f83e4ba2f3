// The identifier index over every unit source (.pas, .pp) of the Free Pascal and Lazarus trees,
// each against a floor measured in the same run:
// - a cold index (an empty database, every file read with its includes, on 1 and 4 threads)
//   against reading and lexing the same bytes (the units and the include files they read) once
//   on as many threads; budget 1.5x;
// - a warm refresh with nothing changed (opening the database, statting every unit and include
//   file, one lookup) against statting every indexed file on one thread; budget 3x (`tessaly
//   which` adds the start of a process to both). And the same with one file changed (read
//   again); both also as `which` loads the index, only the units that may declare the name;
// - the source reader alone, on one thread: the interface parts of every unit with their
//   include files, against reading and lexing the same files whole;
// - a keystroke of the Find Declaring Unit dialog (an exact lookup and a prefix of 50 names;
//   and the dialog's whole list, the declarations of 21 identifiers that begin with the text,
//   in one lookup) over every identifier of both trees; budget 2 ms, whatever the floor; and
//   the making of the table of names that the one lookup answers from, once per refresh;
// - the memory the index takes for the trees' scope (with that table), against the database's
//   size; budget 2x.
// The counter "x_floor" is the time (or the bytes) divided by the floor's median; "db_bytes" is
// the database's size for both trees.
#include <benchmark/benchmark.h>

#include "uBenchFloor.h"
#include "uSourceTrees.h"

#include "index/uIdentifierIndex.h"
#include "index/uIncludeLookups.h"
#include "index/uInterfaceReader.h"
#include "pascal/uPasParser.h"
#include "platform/uOrderedWork.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using identifiers::TIdentifierIndex;

using benchutil::ReportAgainstFloor;
using benchutil::ReportFloor;
using benchutil::TimeIterations;

// --- The trees --------------------------------------------------------------------------------

struct TTrees {
    std::vector<identifiers::TUnitFile> Units;
    identifiers::TIncludeSearch Includes;
    /// Every file a cold index reads: the units and the include files they read.
    std::vector<std::string> FilesRead;
    QTemporaryDir Cache;
    std::string DbPath;
    /// A copy of a unit of the trees among the units, the one the warm benchmark changes (the
    /// installed trees stay as they are).
    std::string Changing;
    int64_t DbBytes = 0;
};

void RemoveDatabase(const std::string& path)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((path + suffix).c_str());
}

// The units of both trees in path order, their folders as the unit search folders, and a first
// cold index in the benchmark's own cache, from which the include files read are known.
TTrees& Trees()
{
    static TTrees trees = [] {
        TTrees t;
        benchutil::TSourceTrees found =
            benchutil::FindSourceTrees({TESSALY_FPC_SOURCE_ROOT, TESSALY_LAZARUS_SOURCE_ROOT});
        t.Units = std::move(found.Units);
        t.Includes = std::move(found.Includes);
        t.DbPath = t.Cache.path().toStdString() + "/identifiers.sqlite";
        if (!t.Units.empty()) {
            t.Changing = t.Cache.path().toStdString() + "/Changing.pas";
            fs::copy_file(t.Units[t.Units.size() / 2].Path, t.Changing);
            t.Units.push_back({t.Changing, "Changing"});
        }
        TIdentifierIndex index(t.DbPath);
        index.Refresh(t.Units, t.Includes, 4);
        std::set<std::string> read;
        for (const auto& unit : t.Units)
            read.insert(unit.Path);
        // The include files, as the database lists them.
        sqlite3* db = nullptr;
        sqlite3_stmt* includes = nullptr;
        sqlite3_open_v2(t.DbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(db, "SELECT DISTINCT path FROM includes", -1, &includes, nullptr);
        while (sqlite3_step(includes) == SQLITE_ROW)
            read.emplace(static_cast<const char*>(sqlite3_column_blob(includes, 0)),
                         size_t(sqlite3_column_bytes(includes, 0)));
        sqlite3_finalize(includes);
        sqlite3_close(db);
        t.FilesRead.assign(read.begin(), read.end());
        t.DbBytes = int64_t(fs::file_size(t.DbPath));
        std::fprintf(stderr, "trees: %zu units, %zu files read, database %lld bytes\n",
                     t.Units.size(), t.FilesRead.size(), static_cast<long long>(t.DbBytes));
        return t;
    }();
    return trees;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// --- Cold -------------------------------------------------------------------------------------

void BM_Cold_Floor(benchmark::State& state)
{
    const TTrees& t = Trees();
    const unsigned threads = unsigned(state.range(0));
    std::vector<size_t> tokens(t.FilesRead.size());
    const double seconds = TimeIterations(state, [&] {
        platform::RunInOrder(
            t.FilesRead.size(), threads,
            [&](size_t i) {
                const std::string text = ReadFile(t.FilesRead[i]);
                pascal::TmPasParser lexer;
                lexer.SetSource(text.c_str());
                size_t n = 0;
                do {
                    lexer.NextToken();
                    ++n;
                } while (lexer.Token().Kind != pascal::tkNull);
                tokens[i] = n;
            },
            [](size_t) {});
    });
    benchmark::DoNotOptimize(tokens.data());
    ReportFloor("cold/" + std::to_string(threads), seconds);
}

void BM_Cold(benchmark::State& state)
{
    TTrees& t = Trees();
    const unsigned threads = unsigned(state.range(0));
    QTemporaryDir cache;
    const std::string db = cache.path().toStdString() + "/identifiers.sqlite";
    const double seconds = TimeIterations(
        state,
        [&] {
            TIdentifierIndex index(db);
            benchmark::DoNotOptimize(index.Refresh(t.Units, t.Includes, threads).Read);
        },
        [&] { RemoveDatabase(db); });
    ReportAgainstFloor(state, "cold/" + std::to_string(threads), seconds);
    state.counters["db_bytes"] = double(fs::file_size(db));
    state.counters["units"] = double(t.Units.size());
}

// --- The source reader alone ---------------------------------------------------------------

// The floor of the source reader: every file it reads (the units and their include files)
// read and lexed whole, on one thread.
void BM_LexBothTrees(benchmark::State& state)
{
    const TTrees& t = Trees();
    size_t tokens = 0;
    const double seconds = TimeIterations(state, [&] {
        pascal::TmPasParser lexer;
        for (const std::string& path : t.FilesRead) {
            const std::string text = ReadFile(path);
            lexer.SetSource(text.c_str());
            do {
                lexer.NextToken();
                ++tokens;
            } while (lexer.Token().Kind != pascal::tkNull);
        }
    });
    benchmark::DoNotOptimize(tokens);
    ReportFloor("read", seconds);
}

// The interface parts of every unit of both trees, with their include files, on one thread,
// the include lookups shared by the units as a refresh shares them.
void BM_ReadInterfacesOfBothTrees(benchmark::State& state)
{
    const TTrees& t = Trees();
    size_t declarations = 0;
    const double seconds = TimeIterations(state, [&] {
        declarations = 0;
        identifiers::ForgetFolderStamps();
        identifiers::TIncludeLookups lookups(t.Includes);
        std::shared_ptr<const identifiers::TPackedFolders> lookedIn;
        for (const identifiers::TUnitFile& unit : t.Units)
            declarations +=
                identifiers::ReadSourceUnit(unit.Path, lookups, lookedIn).Declarations.size();
    });
    ReportAgainstFloor(state, "read", seconds);
    state.counters["declarations"] = double(declarations);
}

// --- Warm -------------------------------------------------------------------------------------

void BM_Warm_Floor(benchmark::State& state)
{
    const TTrees& t = Trees();
    const double seconds = TimeIterations(state, [&] {
        struct stat st {};
        int64_t sum = 0;
        for (const std::string& path : t.FilesRead)
            if (::stat(path.c_str(), &st) == 0)
                sum += st.st_size;
        benchmark::DoNotOptimize(sum);
    });
    ReportFloor("warm", seconds);
}

// Argument 0: nothing changed; 1: one unit changed (its time stamp), read again; 2 and 3: the
// same, the index loading only the units that may declare the name asked, as `which` does.
void BM_Warm(benchmark::State& state)
{
    TTrees& t = Trees();
    const std::string& changed = t.Changing;
    const bool oneChanged = state.range(0) % 2 == 1;
    const bool onlyAsked = state.range(0) >= 2;
    int64_t touch = 0;
    size_t read = 0;
    const double seconds = TimeIterations(
        state,
        [&] {
            TIdentifierIndex index(t.DbPath);
            if (onlyAsked)
                index.LoadOnlyFor({"TStringList"});
            read = index.Refresh(t.Units, t.Includes, 4).Read;
            benchmark::DoNotOptimize(index.Find("TStringList").size());
        },
        [&] {
            if (!oneChanged)
                return;
            const timespec times[2] = {{0, UTIME_OMIT}, {1700000000 + ++touch, 0}};
            ::utimensat(AT_FDCWD, changed.c_str(), times, 0);
        });
    ReportAgainstFloor(state, "warm", seconds);
    state.counters["read"] = double(read);
}

// --- A keystroke and the memory ---------------------------------------------------------------

// Argument 0: the exact lookup of "TStringList"; 1: the first 50 names beginning with "TStr";
// 2: the first 50 beginning with "T" (most of the trees' types).
void BM_Keystroke(benchmark::State& state)
{
    TTrees& t = Trees();
    TIdentifierIndex index(t.DbPath);
    index.Refresh(t.Units, t.Includes, 4);
    index.PreparePrefixLookups();
    // The dialog's list: the declarations of 20 identifiers besides the text itself.
    const auto declarationsWithPrefix = [&](const char* prefix) {
        size_t rows = 0;
        for (const auto& identifier : index.FindWithPrefix(prefix, 21))
            rows += identifier.Declarations.size();
        return rows;
    };
    size_t answers = 0;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: answers = index.Find("TStringList").size(); break;
        case 1: answers = index.IdentifiersWithPrefix("TStr", 50).size(); break;
        case 2: answers = index.IdentifiersWithPrefix("T", 50).size(); break;
        case 3: answers = declarationsWithPrefix("TStringList"); break;
        case 4: answers = declarationsWithPrefix("TStr"); break;
        default: answers = declarationsWithPrefix("T"); break;
        }
        benchmark::DoNotOptimize(answers);
    }
    state.counters["answers"] = double(answers);
}

void BM_PreparePrefixLookups(benchmark::State& state)
{
    TTrees& t = Trees();
    TIdentifierIndex index(t.DbPath);
    index.Refresh(t.Units, t.Includes, 4);
    std::vector<identifiers::TUnitFile> units = t.Units;
    for (auto _ : state) {
        state.PauseTiming();
        // The same units again, in another order: a new scope, whose table is made anew.
        std::reverse(units.begin(), units.end());
        index.Refresh(units, t.Includes, 4);
        state.ResumeTiming();
        index.PreparePrefixLookups();
    }
}

void BM_Memory(benchmark::State& state)
{
    TTrees& t = Trees();
    size_t grown = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        TIdentifierIndex index(t.DbPath);
        index.Refresh(t.Units, t.Includes, 4);
        index.PreparePrefixLookups();
        grown = mallinfo2().uordblks - before;
    }
    state.counters["bytes"] = double(grown);
    state.counters["x_floor"] = double(grown) / double(t.DbBytes);
}

BENCHMARK(BM_Cold_Floor)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cold)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexBothTrees)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadInterfacesOfBothTrees)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Warm_Floor)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Warm)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreparePrefixLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The identifier index over the installed compiled units (every .ppu of the Free Pascal units,
// read through ppudump) cold, on 4 threads, against the floor of running `ppudump -Fj` on each
// unit once, its output read whole, on as many threads, measured in the same run; budget 1.5x.
// The counter "x_floor" is the time divided by the floor's median; "db_bytes" is the database's
// size for the installed units.
#include <benchmark/benchmark.h>

#include "index/uCompiledUnitReader.h"
#include "index/uDumperRun.h"
#include "index/uIdentifierIndex.h"
#include "platform/uOrderedWork.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// The floor, the reader and the index all run on this many threads, so that their ratio compares
// equal parallelism.
constexpr unsigned kThreads = 4;

// An unset or absent units root gives an empty list, which the benchmarks turn into a skip.
std::vector<identifiers::TUnitFile> InstalledUnits()
{
    std::vector<identifiers::TUnitFile> units;
    const std::string root = TESSALY_FPC_UNITS_ROOT;
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec))
        return units;
    for (const auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file() && e.path().extension() == ".ppu")
            units.push_back({e.path().string(), e.path().stem().string()});
    // Directory iteration has no specified order; sorting by path gives each unit the same index,
    // and so the same place in the work, in every run.
    std::sort(units.begin(), units.end(),
              [](const auto& a, const auto& b) { return a.Path < b.Path; });
    return units;
}

const std::vector<identifiers::TUnitFile>& Units()
{
    static const std::vector<identifiers::TUnitFile> units = InstalledUnits();
    return units;
}

// One entry for each floor iteration, kept across benchmarks: the floor fills it and the other two
// divide by its median. It stays empty when the floor was filtered out or skipped.
std::vector<double>& FloorSeconds()
{
    static std::vector<double> seconds;
    return seconds;
}

// Takes a copy because it sorts. The list must not be empty, which callers check first: {3, 1, 2}
// gives 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// True when the benchmark cannot run, with the error already set; the caller must then return
// before its loop. The first call also walks the units folder, which keeps that walk out of the
// timings.
bool Skipped(benchmark::State& state)
{
    if (Units().empty()) {
        state.SkipWithError("the Free Pascal units are not installed");
        return true;
    }
    if (!identifiers::CompiledUnitReaderAvailable()) {
        state.SkipWithError("ppudump is not on the PATH");
        return true;
    }
    return false;
}

void BM_CompiledCold_Floor(benchmark::State& state)
{
    if (Skipped(state))
        return;
    const std::string dumper = QStandardPaths::findExecutable("ppudump").toStdString();
    // One slot per unit, so the threads write their results without a lock.
    std::vector<size_t> bytes(Units().size());
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        platform::RunInOrder(
            Units().size(), kThreads,
            [&](size_t i) {
                bytes[i] = identifiers::RunDumper(dumper, {"-Fj", Units()[i].Path}).Output.size();
            },
            [](size_t) {});
        const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(seconds);
        FloorSeconds().push_back(seconds);
    }
    benchmark::DoNotOptimize(bytes.data());
    state.counters["units"] = double(Units().size());
}

// The reader alone, without the database: what of the index's time is the reading.
void BM_CompiledRead(benchmark::State& state)
{
    if (Skipped(state))
        return;
    std::vector<size_t> rows(Units().size());
    double total = 0;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        platform::RunInOrder(
            Units().size(), kThreads,
            [&](size_t i) {
                rows[i] = identifiers::ReadCompiledUnit(Units()[i].Path).Declarations.size();
            },
            [](size_t) {});
        const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    benchmark::DoNotOptimize(rows.data());
    // Mean time over median floor: 6 s in 3 iterations against a median of 1.6 s gives 2 / 1.6 =
    // 1.25.
    if (!FloorSeconds().empty())
        state.counters["x_floor"] = total / double(state.iterations()) / Median(FloorSeconds());
}

void BM_CompiledCold(benchmark::State& state)
{
    if (Skipped(state))
        return;
    QTemporaryDir cache;
    const std::string db = cache.path().toStdString() + "/identifiers.sqlite";
    double total = 0;
    for (auto _ : state) {
        // Untimed. SQLite's side files go with the database, so each iteration starts from
        // nothing; on the first pass there is nothing to remove and the failure is ignored.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::remove((db + suffix).c_str());
        const TClock::time_point start = TClock::now();
        {
            // The inner scope destroys the index before the clock is read, so closing it counts in
            // the time.
            identifiers::TIdentifierIndex index(db);
            benchmark::DoNotOptimize(index.Refresh(Units(), {}, kThreads).Read);
        }
        const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (FloorSeconds().empty())
        state.SetLabel("floor not run");
    else
        state.counters["x_floor"] = total / double(state.iterations()) / Median(FloorSeconds());
    state.counters["db_bytes"] = double(fs::file_size(db));
}

} // namespace

// Benchmarks run in the order registered, so the floor stands first to have its samples ready for
// the two below.
BENCHMARK(BM_CompiledCold_Floor)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompiledRead)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompiledCold)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

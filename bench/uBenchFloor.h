#pragma once
// Timing a benchmark against its floor: the floor records its seconds per iteration under a key,
// and the benchmark measured against it reports its own figure as a multiple of the floor's median.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace benchutil {

using TClock = std::chrono::steady_clock;

/// The floors' figures by name, one per repetition, for the benchmarks measured against them.
inline std::map<std::string, std::vector<double>>& FloorFigures()
{
    static std::map<std::string, std::vector<double>> figures;
    return figures;
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// Records a floor's figure (seconds per iteration, or bytes) under `key`.
inline void ReportFloor(const std::string& key, double figure)
{
    FloorFigures()[key].push_back(figure);
}

/// Gives the figure as a multiple of the median of the floor recorded under `key`.
inline void ReportAgainstFloor(benchmark::State& state, const std::string& key, double figure)
{
    const auto floor = FloorFigures().find(key);
    if (floor == FloorFigures().end()) {
        state.SetLabel("floor not run");
        return;
    }
    const double median = Median(floor->second);
    if (median > 0)
        state.counters["x_floor"] = figure / median;
}

/// Runs `work` once per iteration under manual timing, `prepare` untimed before each; the mean
/// seconds per iteration.
template <class TWork, class TPrepare>
double TimeIterations(benchmark::State& state, TWork&& work, TPrepare&& prepare)
{
    double total = 0;
    for (auto _ : state) {
        prepare();
        const TClock::time_point start = TClock::now();
        work();
        const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    return total / double(state.iterations());
}

template <class TWork>
double TimeIterations(benchmark::State& state, TWork&& work)
{
    return TimeIterations(state, work, [] {});
}

} // namespace benchutil

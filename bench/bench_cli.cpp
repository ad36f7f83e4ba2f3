// `tessaly rename-unit` as a whole process on a generated program of 8,000 units, each using the
// two before it, against the floor of reading every file of the program once (the platform's
// own reader, in this process). The rename and the floor take turns in every iteration, so that
// both meet the same caches; the counter "x_floor" is the rename's time divided by the floor's.
// Each iteration renames the unit in the middle back and forth.
#include <benchmark/benchmark.h>

#include "uBenchProcess.h"

#include "platform/uFileSystem.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int cUnits = 8000;

// The program in a temporary folder: Big.dpr and U0.pas .. U7999.pas.
struct TProgram {
    QTemporaryDir Dir;
    std::vector<std::string> Files;

    std::string Path(const std::string& name) const
    {
        return Dir.path().toStdString() + "/" + name;
    }
};

const TProgram& Program()
{
    static const TProgram* program = [] {
        auto* p = new TProgram;
        std::string dpr = "program Big;\n\nuses\n";
        for (int i = 0; i < cUnits; ++i) {
            const std::string name = "U" + std::to_string(i);
            dpr += "  " + name + " in '" + name + ".pas'" + (i + 1 < cUnits ? ",\n" : ";\n");
            std::string uses;
            for (int j : {i - 1, i - 2})
                if (j >= 0)
                    uses += (uses.empty() ? "uses " : ", ") + ("U" + std::to_string(j));
            std::ofstream(p->Path(name + ".pas"))
                << "unit " << name << ";\n\ninterface\n\n"
                << (uses.empty() ? "" : uses + ";\n\n") << "implementation\n\nend.\n";
            p->Files.push_back(p->Path(name + ".pas"));
        }
        std::ofstream(p->Path("Big.dpr")) << dpr << "\nbegin\nend.\n";
        p->Files.push_back(p->Path("Big.dpr"));
        return p;
    }();
    return *program;
}

// Reads every file of the program once; false when one could not be read.
bool ReadAll(const std::vector<std::string>& files)
{
    std::string bytes, reason;
    for (const std::string& f : files)
        if (!platform::ReadRegularFile(f, bytes, reason))
            return false;
    return true;
}

double Seconds(TClock::time_point since)
{
    return std::chrono::duration<double>(TClock::now() - since).count();
}

void BM_RenameUnitIn8000Units(benchmark::State& state)
{
    const TProgram& program = Program();
    const int renamed = cUnits / 2;
    const std::string names[2] = {"U" + std::to_string(renamed), "Renamed"};
    // The unit's name now: a repetition starts where the one before left it.
    int current = std::ifstream(program.Path(names[0] + ".pas")).good() ? 0 : 1;
    std::vector<std::string> files = program.Files;
    files[renamed] = program.Path(names[current] + ".pas");
    auto rename = [&] {
        const std::string from = program.Path(names[current] + ".pas");
        const int status =
            benchutil::RunProgram(TESSALY_CLI, {"rename-unit", "--project", program.Path("Big.dpr"),
                                                from, names[1 - current]});
        current = 1 - current;
        files[renamed] = program.Path(names[current] + ".pas");
        return status == 0;
    };
    bool ok = rename() && ReadAll(files); // warms the caches
    double renameTotal = 0, floorTotal = 0;
    for (auto _ : state) {
        TClock::time_point start = TClock::now();
        ok = ReadAll(files) && ok;
        floorTotal += Seconds(start);
        start = TClock::now();
        ok = rename() && ok;
        const double seconds = Seconds(start);
        renameTotal += seconds;
        state.SetIterationTime(seconds);
    }
    if (!ok)
        state.SkipWithError("a rename failed or a file could not be read");
    state.counters["units"] = cUnits;
    state.counters["floor_ms"] = floorTotal / double(state.iterations()) * 1000;
    state.counters["x_floor"] = renameTotal / floorTotal;
}

BENCHMARK(BM_RenameUnitIn8000Units)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// `tessaly rename-unit` as a whole process on generated programs, each against a floor measured in
// the same run; the rename and the floor take turns in every iteration, so that both meet the same
// caches, and the counter "x_floor" is the rename's time divided by the floor's. Each iteration
// renames one unit back and forth.
// - 8,000 units, each using the two before it: the unit in the middle is renamed, against reading
//   every file of the program once (the platform's own reader, in this process).
// - 4,000 units, all but the first using the first: the first is renamed, so that 3,999 files are
//   corrected and saved, against copying the program's folder (`cp -r`) and making the copy
//   durable (`sync -f` on it).
// `tessaly which TStringList` with the index warm (nothing changed since the last run) over the
// Free Pascal sources' unit folders, against the same floor in turns: starting the tool
// (`tessaly --help`) and looking up (stat) every file the index covers, the units of its scope
// and the include files beside them. And the same with one unit changed since the last run (its
// modification time), against the same floor plus reading that unit again as the index reads it.
#include <benchmark/benchmark.h>

#include "uBenchProcess.h"

#include "index/uInterfaceReader.h"
#include "platform/uFileSystem.h"
#include "search/uIndexScope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// A program in a temporary folder: Big.dpr and U0.pas .. U<n-1>.pas, unit i using the units
// `usesOf(i)` gives.
struct TProgram {
    QTemporaryDir Dir;
    std::vector<std::string> Files;

    std::string Path(const std::string& name) const
    {
        return Dir.path().toStdString() + "/" + name;
    }
};

const TProgram* MakeProgram(int units, const std::function<std::vector<int>(int)>& usesOf)
{
    auto* p = new TProgram;
    std::string dpr = "program Big;\n\nuses\n";
    for (int i = 0; i < units; ++i) {
        const std::string name = "U" + std::to_string(i);
        dpr += "  " + name + " in '" + name + ".pas'" + (i + 1 < units ? ",\n" : ";\n");
        std::string uses;
        for (int j : usesOf(i))
            uses += (uses.empty() ? "uses " : ", ") + ("U" + std::to_string(j));
        std::ofstream(p->Path(name + ".pas"))
            << "unit " << name << ";\n\ninterface\n\n"
            << (uses.empty() ? "" : uses + ";\n\n") << "implementation\n\nend.\n";
        p->Files.push_back(p->Path(name + ".pas"));
    }
    std::ofstream(p->Path("Big.dpr")) << dpr << "\nbegin\nend.\n";
    p->Files.push_back(p->Path("Big.dpr"));
    return p;
}

constexpr int cUnits = 8000;

const TProgram& Program()
{
    static const TProgram* program = MakeProgram(cUnits, [](int i) {
        std::vector<int> uses;
        for (int j : {i - 1, i - 2})
            if (j >= 0)
                uses.push_back(j);
        return uses;
    });
    return *program;
}

constexpr int cSharedUnits = 4000;

// Every unit but the first uses the first.
const TProgram& SharedProgram()
{
    static const TProgram* program = MakeProgram(
        cSharedUnits, [](int i) { return i == 0 ? std::vector<int>{} : std::vector<int>{0}; });
    return *program;
}

// The program of that name on PATH, as a shell finds it; "" when there is none.
std::string OnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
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

// Renames the unit `renamed` of `program` back and forth; `floor` runs before each rename and
// returns false when it failed.
void RunRenames(benchmark::State& state, const TProgram& program, int renamed,
                const std::function<bool(const std::vector<std::string>&)>& floor)
{
    const std::string names[2] = {"U" + std::to_string(renamed), "Renamed"};
    // The unit's name now: a repetition starts where the one before left it.
    int current = std::ifstream(program.Path(names[0] + ".pas")).good() ? 0 : 1;
    std::vector<std::string> files = program.Files;
    files[size_t(renamed)] = program.Path(names[current] + ".pas");
    auto rename = [&] {
        const std::string from = program.Path(names[current] + ".pas");
        const int status =
            benchutil::RunProgram(TESSALY_CLI, {"rename-unit", "--project", program.Path("Big.dpr"),
                                                from, names[1 - current]});
        current = 1 - current;
        files[size_t(renamed)] = program.Path(names[current] + ".pas");
        return status == 0;
    };
    bool ok = rename() && floor(files); // warms the caches
    double renameTotal = 0, floorTotal = 0;
    for (auto _ : state) {
        TClock::time_point start = TClock::now();
        ok = floor(files) && ok;
        floorTotal += Seconds(start);
        start = TClock::now();
        ok = rename() && ok;
        const double seconds = Seconds(start);
        renameTotal += seconds;
        state.SetIterationTime(seconds);
    }
    if (!ok)
        state.SkipWithError("a rename or the floor failed");
    state.counters["units"] = double(program.Files.size() - 1);
    state.counters["floor_ms"] = floorTotal / double(state.iterations()) * 1000;
    state.counters["x_floor"] = renameTotal / floorTotal;
}

void BM_RenameUnitIn8000Units(benchmark::State& state)
{
    RunRenames(state, Program(), cUnits / 2, ReadAll);
}

void BM_RenameUnitThat3999Of4000Use(benchmark::State& state)
{
    const std::string cp = OnPath("cp"), sync = OnPath("sync");
    if (cp.empty() || sync.empty()) {
        state.SkipWithError("cp or sync is not on PATH");
        return;
    }
    const TProgram& program = SharedProgram();
    // The copies stay until the end: removing one would leave the next sync more to do.
    QTemporaryDir copies;
    int round = 0;
    RunRenames(state, program, 0, [&](const std::vector<std::string>&) {
        const std::string copy = copies.path().toStdString() + "/" + std::to_string(round++);
        return benchutil::RunProgram(cp, {"-r", program.Dir.path().toStdString(), copy}) == 0 &&
               benchutil::RunProgram(sync, {"-f", copy}) == 0;
    });
}

// The least the rename's commit of the 3,999 corrected files can cost here, for a measure of what
// the rename can reach: each file's bytes written to a new file beside it, one sync of the file
// system, then each new file renamed over its old one while the old ones are let go on 16
// threads (the file system frees their blocks then, where it discards them a wait for the disk
// each). Nothing else: no plan, no check, no lock. Against the rename's floor, in turns.
void BM_ReplaceOf3999FilesAtTheLeast(benchmark::State& state)
{
    const std::string cp = OnPath("cp"), sync = OnPath("sync");
    if (cp.empty() || sync.empty()) {
        state.SkipWithError("cp or sync is not on PATH");
        return;
    }
    const TProgram& program = SharedProgram();
    const std::string folder = program.Dir.path().toStdString();
    std::vector<std::string> files(program.Files.begin() + 1, program.Files.end() - 1), bytes;
    for (const std::string& f : files) {
        std::string reason;
        if (!platform::ReadRegularFile(f, bytes.emplace_back(), reason)) {
            state.SkipWithError(("cannot read " + f + ": " + reason).c_str());
            return;
        }
    }
    auto replace = [&] {
        std::vector<int> written(files.size(), -1);
        bool ok = true;
        for (size_t i = 0; i < files.size(); ++i) {
            written[i] = ::open((files[i] + ".least").c_str(),
                                O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
            ok =
                written[i] >= 0 &&
                ::write(written[i], bytes[i].data(), bytes[i].size()) == ssize_t(bytes[i].size()) &&
                ok;
        }
        ok = ok && ::syncfs(written.front()) == 0;
        std::mutex lock;
        std::condition_variable work;
        std::deque<int> replaced;
        bool done = false;
        std::vector<std::thread> pool;
        for (int t = 0; t < 16; ++t)
            pool.emplace_back([&] {
                for (;;) {
                    std::unique_lock held(lock);
                    work.wait(held, [&] { return !replaced.empty() || done; });
                    if (replaced.empty())
                        return;
                    const int fd = replaced.front();
                    replaced.pop_front();
                    held.unlock();
                    ::close(fd);
                }
            });
        for (size_t i = 0; i < files.size(); ++i) {
            const int old = ::open(files[i].c_str(), O_PATH | O_CLOEXEC);
            ok = ::rename((files[i] + ".least").c_str(), files[i].c_str()) == 0 && ok;
            ::close(written[i]);
            {
                std::lock_guard held(lock);
                replaced.push_back(old);
            }
            work.notify_one();
        }
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = dir >= 0 && ::fsync(dir) == 0 && ok;
        ::close(dir);
        {
            std::lock_guard held(lock);
            done = true;
        }
        work.notify_all();
        for (std::thread& t : pool)
            t.join();
        return ok;
    };
    QTemporaryDir copies; // as the rename's floor: the copies stay until the end
    int round = 0;
    auto floor = [&] {
        const std::string copy = copies.path().toStdString() + "/" + std::to_string(round++);
        return benchutil::RunProgram(cp, {"-r", folder, copy}) == 0 &&
               benchutil::RunProgram(sync, {"-f", copy}) == 0;
    };
    bool ok = replace() && floor();
    double replaceTotal = 0, floorTotal = 0;
    for (auto _ : state) {
        TClock::time_point start = TClock::now();
        ok = floor() && ok;
        floorTotal += Seconds(start);
        start = TClock::now();
        ok = replace() && ok;
        const double seconds = Seconds(start);
        replaceTotal += seconds;
        state.SetIterationTime(seconds);
    }
    if (!ok)
        state.SkipWithError("a replace or the floor failed");
    state.counters["files"] = double(files.size());
    state.counters["floor_ms"] = floorTotal / double(state.iterations()) * 1000;
    state.counters["x_floor"] = replaceTotal / floorTotal;
}

// Every folder of the Free Pascal sources' runtime and packages that holds a unit source or an
// include file (so that the units' include files are found as the compiler's -Fi finds them), as
// one library path, sorted so that each run lists the same units in the same order.
std::string FpcLibraryPath()
{
    namespace fs = std::filesystem;
    std::vector<std::string> dirs;
    for (const char* top : {"/rtl", "/packages"}) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(TESSALY_FPC_SOURCE_ROOT + std::string(top), error),
             end;
             it != end; it.increment(error)) {
            const std::string extension = it->path().extension().string();
            if (extension == ".pas" || extension == ".pp" || extension == ".inc")
                dirs.push_back(it->path().parent_path().string());
        }
    }
    std::sort(dirs.begin(), dirs.end());
    dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
    std::string path;
    for (const std::string& dir : dirs)
        path += (path.empty() ? "" : ";") + dir;
    return path;
}

// Where the index looks for the include files of the units of `libraryPath`.
identifiers::TIncludeSearch IncludeSearchOf(const std::string& libraryPath)
{
    lokset::TSearchSnapshot ide;
    ide.LibraryPath = libraryPath;
    return lokset::IndexScopeOf(ide, "").Includes;
}

// The files the index covers for `libraryPath`: each unit's and every include file in the
// folders searched (the units' include files are among them).
std::vector<std::string> IndexedFiles(const std::string& libraryPath)
{
    lokset::TSearchSnapshot ide;
    ide.LibraryPath = libraryPath;
    const lokset::TIndexScope scope = lokset::IndexScopeOf(ide, "");
    std::vector<std::string> files;
    for (const identifiers::TUnitFile& unit : scope.Units)
        files.push_back(unit.Path);
    std::vector<platform::TDirEntry> entries;
    for (const std::string& dir : scope.Includes.UnitDirs) {
        platform::ReadDirectory(dir, entries);
        for (const platform::TDirEntry& entry : entries)
            if (std::filesystem::path(entry.Name).extension() == ".inc")
                files.push_back(dir + "/" + entry.Name);
    }
    return files;
}

// A unit of the Free Pascal sources copied into a folder of the benchmark's own, which joins the
// library path: the unit the one-changed benchmark changes (the installed sources stay as they
// are).
struct TChangingUnit {
    QTemporaryDir Dir;
    std::string Path;
};

// Runs `tessaly which TStringList` over the Free Pascal sources in turns with the floor, the
// index warm; with `changeOne`, the copy of one unit gets a new modification time before each
// turn, so that which reads it again, and the floor reads it again too (the index's own reader).
void RunWhich(benchmark::State& state, bool changeOne)
{
    if (std::string(TESSALY_FPC_SOURCE_ROOT).empty()) {
        state.SkipWithError("the Free Pascal sources (fpc-source) are not installed");
        return;
    }
    // A database of the run's own, and no settings of the user's.
    static QTemporaryDir home;
    setenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit().constData(), 1);
    static TChangingUnit changing;
    static const std::string libraryPath = [] {
        const std::string path = FpcLibraryPath();
        const std::string unit = TESSALY_FPC_SOURCE_ROOT + std::string("/rtl/objpas/math.pp");
        changing.Path = changing.Dir.path().toStdString() + "/Changing.pp";
        std::filesystem::copy_file(unit, changing.Path);
        return path + ";" + changing.Dir.path().toStdString();
    }();
    static const std::vector<std::string> files = IndexedFiles(libraryPath);
    static const identifiers::TIncludeSearch includes = IncludeSearchOf(libraryPath);
    int64_t touch = 0;
    auto change = [&] {
        const timespec times[2] = {{0, UTIME_OMIT}, {1700000000 + ++touch, 0}};
        return !changeOne || ::utimensat(AT_FDCWD, changing.Path.c_str(), times, 0) == 0;
    };
    auto which = [&] {
        return benchutil::RunProgram(
                   TESSALY_CLI, {"which", "--library-path", libraryPath, "TStringList"}, true) == 0;
    };
    auto floor = [&] {
        bool ok = benchutil::RunProgram(TESSALY_CLI, {"--help"}) == 0;
        struct stat info;
        for (const std::string& file : files)
            ok = ::stat(file.c_str(), &info) == 0 && ok;
        if (changeOne)
            ok = !identifiers::ReadSourceUnit(changing.Path, includes).Declarations.empty() && ok;
        return ok;
    };
    bool ok = which() && floor(); // the cold run fills the database; both warm the caches
    double whichTotal = 0, floorTotal = 0;
    for (auto _ : state) {
        ok = change() && ok;
        TClock::time_point start = TClock::now();
        ok = floor() && ok;
        floorTotal += Seconds(start);
        start = TClock::now();
        ok = which() && ok;
        const double seconds = Seconds(start);
        whichTotal += seconds;
        state.SetIterationTime(seconds);
    }
    if (!ok)
        state.SkipWithError("which or the floor failed");
    state.counters["files"] = double(files.size());
    state.counters["floor_ms"] = floorTotal / double(state.iterations()) * 1000;
    state.counters["x_floor"] = whichTotal / floorTotal;
}

void BM_WhichTStringListWarm(benchmark::State& state)
{
    RunWhich(state, false);
}

void BM_WhichTStringListOneChanged(benchmark::State& state)
{
    RunWhich(state, true);
}

BENCHMARK(BM_RenameUnitIn8000Units)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameUnitThat3999Of4000Use)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceOf3999FilesAtTheLeast)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhichTStringListWarm)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhichTStringListOneChanged)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

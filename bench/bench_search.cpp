// The unit finder's search and its name lists, each against a plain loop over the same data:
// - the search over the Free Pascal and Lazarus source trees (or, where they are not installed,
//   generated trees of their shape), recursive from the two roots and flat over every folder
//   given as a library path entry, against a single-threaded readdir walk that only counts;
// - recording 100,000 and 1,000,000 found files, a third of them repeats in other letter cases,
//   against a std::map in the same case-insensitive order;
// - one keystroke's filter over 10,000 to 1,000,000 names, against a substring scan of the same
//   names upper-cased in one buffer;
// - the bytes the name list holds for 1,000,000 names and paths, against the bytes of the names
//   and paths themselves;
// - `tessaly find` as a whole process with every folder of the trees on its library path (read
//   from the workbench's settings), against the flat readdir walk plus the start of the same
//   program doing nothing (`tessaly --help`);
// - the same over 1,000,000 generated files in 5,000 folders, against the flat readdir walk
//   alone, with the process's peak memory against the bytes of the names found (only with
//   TESSALY_BENCH_MILLION_FILES=1: the files take a while to make and a million inodes).
//
// Each floor runs just before what is measured against it; the measured benchmark's counter
// "x_floor" is its time (or its bytes) divided by the floor's median. Set
// TESSALY_BENCH_GENERATED_TREES=1 to search the generated trees even where the real ones exist.
#include <benchmark/benchmark.h>

#include "uBenchEnvironment.h"
#include "uBenchFloor.h"
#include "uBenchMessages.h"
#include "uBenchProcess.h"

#include "dialogs/uUnitFinder.h"
#include "platform/uStringList.h"
#include "search/uFoundFiles.h"
#include "workbench/core/uSettings.h"
#include "workbench/core/uWorkbenchCore.h"

#include <QApplication>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::TStringList;

using benchutil::ReportAgainstFloor;
using benchutil::ReportFloor;
using benchutil::TClock;
using benchutil::TimeIterations;

std::string Key(const std::string& what, int64_t arg)
{
    return what + "/" + std::to_string(arg);
}

// --- The source trees ---------------------------------------------------------------------------

/// True for ".pas", ".pp" and ".inc" in any letter case, the extensions the searches look for.
bool IsSearchedName(const char* name, size_t length)
{
    const auto endsWith = [&](std::string_view suffix) {
        return length >= suffix.size() &&
               strncasecmp(name + length - suffix.size(), suffix.data(), suffix.size()) == 0;
    };
    return endsWith(".pas") || endsWith(".pp") || endsWith(".inc");
}

/// Makes `folders` folders below `root` and `files` empty files spread over them, `searched` of
/// which end in one of the searched extensions; about one name in six is repeated in another
/// folder, as Makefile.inc and friends are in the real trees.
void GenerateTree(const std::string& root, int folders, int files, int searched)
{
    std::vector<std::string> dirs{root + "/"};
    for (int k = 1; k < folders; ++k) {
        // Eight subfolders a folder, breadth first.
        dirs.push_back(dirs[size_t(k - 1) / 8] + "pkg" + std::to_string(k) + "/");
        mkdir(dirs.back().c_str(), 0755);
    }
    static const char* const searchedExts[] = {".pp", ".pas", ".inc", ".pas", ".PAS"};
    static const char* const otherExts[] = {".lpk", ".lfm", ".txt", ".po", ""};
    const int distinct = std::max(1, searched * 5 / 6);
    for (int j = 0; j < files; ++j) {
        const std::string name = j < searched
                                     ? "unit" + std::to_string(j % distinct) + searchedExts[j % 5]
                                     : "file" + std::to_string(j) + otherExts[j % 5];
        const std::string path = dirs[size_t(j) % dirs.size()] + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            close(fd);
    }
}

/// Every folder below (and with) each root, breadth first, each with its trailing '/'; hidden
/// folders and links to folders are left out, as the finder leaves them out.
std::vector<std::string> FoldersOf(const std::vector<std::string>& roots)
{
    std::vector<std::string> folders = roots;
    for (size_t next = 0; next < folders.size(); ++next) {
        DIR* dir = opendir(folders[next].c_str());
        if (!dir)
            continue;
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            bool isDirectory = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat status;
                isDirectory = lstat((folders[next] + entry->d_name).c_str(), &status) == 0 &&
                              S_ISDIR(status.st_mode);
            }
            if (isDirectory)
                folders.push_back(folders[next] + entry->d_name + "/");
        }
        closedir(dir);
    }
    return folders;
}

struct TTrees {
    std::vector<std::string> Roots;   // each with its trailing '/'
    std::vector<std::string> Folders; // every folder of both, roots included
    std::string Source;               // what the trees are, for the log
    QTemporaryDir Generated;          // the generated trees, if any
};

const TTrees& Trees()
{
    static const std::unique_ptr<TTrees> trees = [] {
        auto out = std::make_unique<TTrees>();
        const bool generate = qEnvironmentVariableIntValue("TESSALY_BENCH_GENERATED_TREES") != 0;
        // The installed trees' roots, found from their packages when the build was configured;
        // each missing one is replaced by a generated tree of its shape.
        struct TTree {
            const char* Installed;
            const char* Name;
            int Folders, Files, Searched;
        };
        const TTree shapes[] = {{TESSALY_FPC_SOURCE_ROOT, "fpc", 1036, 9600, 9197},
                                {TESSALY_LAZARUS_SOURCE_ROOT, "lazarus", 780, 8722, 3700}};
        for (const TTree& tree : shapes) {
            const std::string installed = tree.Installed;
            if (!generate && !installed.empty() && fs::is_directory(installed)) {
                out->Roots.push_back(installed + "/");
                out->Source += (out->Source.empty() ? "" : ", ") + installed;
                continue;
            }
            const std::string root = out->Generated.filePath(tree.Name).toStdString();
            mkdir(root.c_str(), 0755);
            GenerateTree(root, tree.Folders, tree.Files, tree.Searched);
            out->Roots.push_back(root + "/");
            out->Source +=
                (out->Source.empty() ? "generated " : ", generated ") + std::string(tree.Name);
        }
        out->Folders = FoldersOf(out->Roots);
        std::fprintf(stderr, "trees: %zu folders (%s)\n", out->Folders.size(), out->Source.c_str());
        return out;
    }();
    return *trees;
}

// --- The floors of the search -------------------------------------------------------------------

/// Reads one folder; counts its searched files and, when `subfolders` is given, appends its
/// folders to it.
size_t ReadFolder(const std::string& folder, std::vector<std::string>* subfolders)
{
    size_t found = 0;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue;
        if (subfolders && entry->d_type == DT_DIR)
            subfolders->push_back(folder + name + "/");
        else if (IsSearchedName(name, strlen(name)))
            ++found;
    }
    closedir(dir);
    return found;
}

size_t WalkRecursive(const std::vector<std::string>& roots)
{
    std::vector<std::string> queue = roots;
    size_t found = 0;
    for (size_t next = 0; next < queue.size(); ++next)
        found += ReadFolder(std::string(queue[next]), &queue);
    return found;
}

size_t WalkFlat(const std::vector<std::string>& folders)
{
    size_t found = 0;
    for (const std::string& folder : folders)
        found += ReadFolder(folder, nullptr);
    return found;
}

// --- The dialog under test
// ------------------------------------------------------------------------

workbench::TWorkbenchCore* gCore = nullptr;

enum class TSearchDirs {
    dirRoots,       // the two roots, subfolders included
    dirLibraryPath, // the IDE's library path, no subfolders
    dirNone,        // nothing: the results come from AddResult calls of the benchmark
};

/// A unit finder that searches for ".pas", ".pp" and ".inc" where it is told and counts its
/// completed searches.
class TBenchFinder : public lokset::TFrmUnitFinder {
public:
    explicit TBenchFinder(TSearchDirs dirs)
        : TFrmUnitFinder(nullptr, TDeferConstruction{}), FDirs(dirs)
    {
        Construct("TBenchFinder");
        WaitForSearch();
    }
    ~TBenchFinder() override { StopSearch(); }

    /// Searches anew and returns once the search has ended (main thread).
    void Search()
    {
        StartSearch();
        WaitForSearch();
    }
    /// Waits for the running search, serving its synchronised steps, without asking it to end.
    void WaitForSearch()
    {
        if (SearchThread())
            SearchThread()->WaitFor();
        // The steps were run by the wait; the events posted for them now find nothing to do.
        QCoreApplication::processEvents();
    }
    int Completed() const { return FCompleted; }

protected:
    std::string CompletedCaption() override
    {
        ++FCompleted;
        return "Lokset";
    }
    void GetExtensions(TStringList& list) override
    {
        list.Add(".pas");
        list.Add(".pp");
        list.Add(".inc");
    }
    void GetSearchDirs(TStringList& list) override
    {
        switch (FDirs) {
        case TSearchDirs::dirRoots:
            for (const std::string& root : Trees().Roots)
                list.Add(root);
            break;
        case TSearchDirs::dirLibraryPath: TFrmUnitFinder::GetSearchDirs(list); break;
        case TSearchDirs::dirNone: break;
        }
    }
    bool SearchSubdirs() override { return FDirs == TSearchDirs::dirRoots; }

private:
    const TSearchDirs FDirs;
    int FCompleted = 0; // main thread: the caption is asked in a synchronised step
};

void SetLibraryPath(const std::string& path)
{
    workbench::TCoreOptions options = gCore->OptionsSnapshot();
    options.LibraryPath = path;
    options.BrowsingPath.clear();
    gCore->SetOptions(options);
}

// --- 1. The search over the trees
// -----------------------------------------------------------------

void BM_SearchRecursive_Floor(benchmark::State& state)
{
    const TTrees& trees = Trees();
    size_t found = WalkRecursive(trees.Roots); // warms the cache
    ReportFloor("search/recursive",
                TimeIterations(state, [&] { found = WalkRecursive(trees.Roots); }));
    state.counters["files"] = double(found);
}

void BM_SearchRecursive(benchmark::State& state)
{
    Trees();
    SetLibraryPath("");
    TBenchFinder finder(TSearchDirs::dirRoots); // its first search warms the cache
    const int before = finder.Completed();
    const double seconds = TimeIterations(state, [&] { finder.Search(); });
    if (finder.Completed() - before != int(state.iterations()))
        state.SkipWithError("a search did not complete");
    ReportAgainstFloor(state, "search/recursive", seconds);
    state.counters["names"] = double(finder.FoundNames().size());
}

void BM_SearchFlat_Floor(benchmark::State& state)
{
    const TTrees& trees = Trees();
    size_t found = WalkFlat(trees.Folders);
    ReportFloor("search/flat", TimeIterations(state, [&] { found = WalkFlat(trees.Folders); }));
    state.counters["files"] = double(found);
}

void BM_SearchFlat(benchmark::State& state)
{
    const TTrees& trees = Trees();
    std::string path;
    for (const std::string& folder : trees.Folders)
        path += (path.empty() ? "" : ";") + folder;
    SetLibraryPath(path);
    TBenchFinder finder(TSearchDirs::dirLibraryPath);
    const int before = finder.Completed();
    const double seconds = TimeIterations(state, [&] { finder.Search(); });
    if (finder.Completed() - before != int(state.iterations()))
        state.SkipWithError("a search did not complete");
    ReportAgainstFloor(state, "search/flat", seconds);
    state.counters["names"] = double(finder.FoundNames().size());
    SetLibraryPath("");
}

// --- Names as a search finds them
// -----------------------------------------------------------------

struct TFoundFile {
    std::string Name; // "Acme.Data.Grid123.pas"
    std::string Dir;  // with its trailing '/'
    std::string Path; // Dir + Name
};

/// `count` distinct unit-like file names in random order, each in a folder of its vendor.
std::vector<TFoundFile> DistinctFiles(size_t count, uint32_t seed = 1)
{
    static const char* const vendors[] = {
        "Acme",   "Borealis", "Cobalt", "Delta", "Ember",  "Fjord",  "Granite", "Helix",
        "Indigo", "Jasper",   "Krait",  "Lumen", "Mosaic", "Nimbus", "Orbit",   "Pixel"};
    static const char* const subs[] = {"Data",   "Grid",  "Net",   "Db",     "Ui",   "Core",
                                       "Xml",    "Json",  "Http",  "Crypto", "Math", "Io",
                                       "Report", "Print", "Chart", "Sql"};
    static const char* const words[] = {
        "Utils",  "Types",  "Consts", "Controls", "Forms", "Dialogs", "Editor", "Parser",
        "Reader", "Writer", "Stream", "Buffer",   "Cache", "Helper",  "Module", "Classes"};
    static const char* const exts[] = {".pas", ".pas", ".pas", ".pp", ".inc"};
    std::mt19937 random(seed);
    std::vector<TFoundFile> files;
    files.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string vendor = vendors[random() % 16], sub = subs[random() % 16];
        TFoundFile file;
        // The number makes the name unique: the word before it has no digits.
        file.Name = vendor + "." + sub + "." + words[random() % 16] + std::to_string(i) +
                    exts[random() % 5];
        file.Dir = "/projects/" + vendor + "/" + sub + "/source/";
        std::transform(file.Dir.begin(), file.Dir.end(), file.Dir.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        file.Path = file.Dir + file.Name;
        files.push_back(std::move(file));
    }
    return files;
}

/// `count` files as a search reports them: two in three new names, every third one a name
/// reported before, in another letter case and from another folder.
const std::vector<TFoundFile>& ReportedFiles(size_t count)
{
    static std::map<size_t, std::vector<TFoundFile>> cache;
    std::vector<TFoundFile>& files = cache[count];
    if (!files.empty())
        return files;
    const std::vector<TFoundFile> distinct = DistinctFiles(count - count / 3, 2);
    std::mt19937 random(3);
    size_t next = 0;
    files.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        if (k % 3 != 2 || next == 0) {
            files.push_back(distinct[next++]);
            continue;
        }
        TFoundFile repeat = distinct[random() % next];
        for (char& c : repeat.Name)
            c = char(random() % 2 ? std::toupper(static_cast<unsigned char>(c))
                                  : std::tolower(static_cast<unsigned char>(c)));
        repeat.Dir = "/projects/other/" + std::to_string(k % 97) + "/";
        repeat.Path = repeat.Dir + repeat.Name;
        files.push_back(std::move(repeat));
    }
    return files;
}

/// The order of the name list, for the floor's map.
struct TCompareTextLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return platform::CompareText(a, b) < 0;
    }
};

// --- 2. Recording what was found ----------------------------------------------------------------

void BM_AddResult_Floor(benchmark::State& state)
{
    const std::vector<TFoundFile>& files = ReportedFiles(size_t(state.range(0)));
    size_t kept = 0;
    std::unique_ptr<std::map<std::string, std::string, TCompareTextLess>> map;
    const double seconds = TimeIterations(
        state,
        [&] {
            for (const TFoundFile& file : files)
                map->try_emplace(file.Name, file.Path);
            kept = map->size();
        },
        [&] { map = std::make_unique<std::map<std::string, std::string, TCompareTextLess>>(); });
    ReportFloor(Key("add", state.range(0)), seconds);
    state.counters["names"] = double(kept);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AddResult_NameList(benchmark::State& state)
{
    const std::vector<TFoundFile>& files = ReportedFiles(size_t(state.range(0)));
    std::unique_ptr<lokset::TNameList> list;
    const double seconds = TimeIterations(
        state,
        [&] {
            for (const TFoundFile& file : files)
                list->Add(file.Name, file.Path);
        },
        [&] { list = std::make_unique<lokset::TNameList>(); });
    ReportAgainstFloor(state, Key("add", state.range(0)), seconds);
    state.counters["names"] = double(list->Count());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AddResult_Finder(benchmark::State& state)
{
    const std::vector<TFoundFile>& files = ReportedFiles(size_t(state.range(0)));
    TBenchFinder finder(TSearchDirs::dirNone);
    const double seconds = TimeIterations(
        state,
        [&] {
            for (const TFoundFile& file : files)
                finder.AddResult(file.Name, file.Dir);
        },
        [&] { finder.Search(); }); // clears the results
    ReportAgainstFloor(state, Key("add", state.range(0)), seconds);
    state.counters["names"] = double(finder.FoundNames().size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// --- 3. One keystroke
// -----------------------------------------------------------------------------

// The texts typed: one that about one name in sixteen contains, and one that none contains.
const char* const cTyped[] = {"dat", "zqx"};

/// The upper-cased names of `files`, each ended by '\n', in one buffer.
std::string UpperBuffer(const std::vector<TFoundFile>& files)
{
    std::string buffer;
    for (const TFoundFile& file : files)
        buffer += platform::UpperCase(file.Name) + "\n";
    return buffer;
}

/// The number of lines of `buffer` that contain `upper`.
size_t CountContaining(std::string_view buffer, std::string_view upper)
{
    size_t count = 0;
    const char* at = buffer.data();
    const char* const end = buffer.data() + buffer.size();
    while (const void* hit = memmem(at, size_t(end - at), upper.data(), upper.size())) {
        ++count;
        const char* lineEnd = static_cast<const char*>(
            std::memchr(hit, '\n', size_t(end - static_cast<const char*>(hit))));
        if (!lineEnd)
            break;
        at = lineEnd + 1;
    }
    return count;
}

void BM_Keystroke_Floor(benchmark::State& state)
{
    const std::vector<TFoundFile> files = DistinctFiles(size_t(state.range(0)));
    const std::string buffer = UpperBuffer(files);
    const std::string upper = platform::UpperCase(cTyped[state.range(1)]);
    size_t matches = 0;
    const double seconds = TimeIterations(state, [&] {
        matches = CountContaining(buffer, upper);
        benchmark::DoNotOptimize(matches);
    });
    ReportFloor(Key(cTyped[state.range(1)], state.range(0)), seconds);
    state.counters["matches"] = double(matches);
    state.SetLabel(cTyped[state.range(1)]);
}

void BM_Keystroke(benchmark::State& state)
{
    const std::vector<TFoundFile> files = DistinctFiles(size_t(state.range(0)));
    const std::string typed = cTyped[state.range(1)];
    TBenchFinder finder(TSearchDirs::dirNone);
    for (const TFoundFile& file : files)
        finder.AddResult(file.Name, file.Dir);
    finder.SettleResults(); // as the search does at its end
    finder.show();
    QCoreApplication::processEvents();
    // The time of MatchText alone; the iteration's time also has the events it leaves (the
    // list's layout and the repaint).
    double matchSeconds = 0;
    const double seconds = TimeIterations(state, [&] {
        const TClock::time_point start = TClock::now();
        finder.MatchText(typed);
        matchSeconds += std::chrono::duration<double>(TClock::now() - start).count();
        QCoreApplication::processEvents();
    });
    const size_t expected = CountContaining(UpperBuffer(files), platform::UpperCase(typed));
    if (size_t(finder.Items().Count()) != expected)
        state.SkipWithError("the list does not show the names that contain the text");
    ReportAgainstFloor(state, Key(cTyped[state.range(1)], state.range(0)), seconds);
    state.counters["matches"] = double(finder.Items().Count());
    state.counters["matchtext_ms"] = matchSeconds * 1e3 / double(state.iterations());
    state.SetLabel(typed);
    finder.hide();
}

// --- 4. The bytes held for 1,000,000 names and paths -------------------------------------------

/// The process's resident bytes, freed heap memory returned to the system first.
double ResidentBytes()
{
    malloc_trim(0);
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

constexpr int64_t cMemoryNames = 1000000;

double PayloadBytes(const std::vector<TFoundFile>& files)
{
    double bytes = 0;
    for (const TFoundFile& file : files)
        bytes += double(file.Name.size() + file.Path.size());
    return bytes;
}

void BM_Memory_Floor(benchmark::State& state)
{
    const std::vector<TFoundFile> files = DistinctFiles(size_t(state.range(0)));
    const double payload = PayloadBytes(files);
    double grown = 0;
    for (auto _ : state) {
        const double before = ResidentBytes();
        std::map<std::string, std::string, TCompareTextLess> map;
        for (const TFoundFile& file : files)
            map.try_emplace(file.Name, file.Path);
        grown = ResidentBytes() - before;
    }
    ReportFloor("memory", grown);
    state.counters["payload_MB"] = payload / 1e6;
    state.counters["rss_MB"] = grown / 1e6;
    state.counters["rss_x_payload"] = grown / payload;
}

void BM_Memory_NameList(benchmark::State& state)
{
    const std::vector<TFoundFile> files = DistinctFiles(size_t(state.range(0)));
    const double payload = PayloadBytes(files);
    double grown = 0, held = 0;
    for (auto _ : state) {
        const double before = ResidentBytes();
        lokset::TNameList list;
        for (const TFoundFile& file : files)
            list.Add(file.Name, file.Path);
        grown = ResidentBytes() - before;
        held = double(list.AllocatedBytes());
    }
    ReportAgainstFloor(state, "memory", grown);
    state.counters["payload_MB"] = payload / 1e6;
    state.counters["held_MB"] = held / 1e6;
    state.counters["held_x_payload"] = held / payload;
    state.counters["rss_MB"] = grown / 1e6;
    state.counters["rss_x_payload"] = grown / payload;
}

// --- 5. `tessaly find` as a process ------------------------------------------------------------

/// Runs the command-line tool with `args`, its output thrown away; its exit status, or -1.
int RunTessaly(const std::vector<std::string>& args)
{
    return benchutil::RunProgram(TESSALY_CLI, args);
}

void BM_FindCommand_Floor(benchmark::State& state)
{
    const TTrees& trees = Trees();
    size_t found = WalkFlat(trees.Folders);
    bool ran = true;
    ReportFloor("find", TimeIterations(state, [&] {
                    ran = RunTessaly({"--help"}) == 0 && ran;
                    found = WalkFlat(trees.Folders);
                }));
    if (!ran)
        state.SkipWithError("tessaly --help failed");
    state.counters["files"] = double(found);
}

/// Argument 0 finds "sysutils", a handful of names; 1 finds "a", most of them.
void BM_FindCommand(benchmark::State& state)
{
    const TTrees& trees = Trees();
    // The program's settings folder is this benchmark's own (its environment).
    workbench::TCoreOptions stored;
    for (const std::string& folder : trees.Folders)
        stored.LibraryPath += (stored.LibraryPath.empty() ? "" : ";") + folder;
    workbench::SaveEnvironmentOptions(stored);
    const std::vector<std::string> args{"find", "--ext", ".pas,.pp,.inc",
                                        state.range(0) ? "a" : "sysutils"};
    bool ran = RunTessaly(args) == 0; // warms the cache
    const double seconds = TimeIterations(state, [&] { ran = RunTessaly(args) == 0 && ran; });
    if (!ran)
        state.SkipWithError("tessaly find failed or found nothing");
    ReportAgainstFloor(state, "find", seconds);
    workbench::SaveEnvironmentOptions(workbench::TCoreOptions{});
}

// --- 6. `tessaly find` over a million files ---------------------------------------------------

constexpr int cMillionFolders = 5000;
constexpr int cFilesPerFolder = 200;

struct TMillionTree {
    QTemporaryDir Dir;
    std::vector<std::string> Folders; // each with its trailing '/'
    double NameBytes = 0;             // of the names of all the files
};

// Unit sources named by their number, one in ten in capitals and taken from another folder's
// number, so that some names repeat in another letter case; every name ends in a searched
// extension.
const TMillionTree& MillionTree()
{
    static const std::unique_ptr<TMillionTree> tree = [] {
        auto out = std::make_unique<TMillionTree>();
        static const char* const exts[] = {".pas", ".pp", ".inc", ".pas", ".PAS"};
        char name[64];
        for (int f = 0; f < cMillionFolders; ++f) {
            std::snprintf(name, sizeof name, "d%04d/", f);
            out->Folders.push_back(out->Dir.filePath(name).toStdString());
            mkdir(out->Folders.back().c_str(), 0755);
            for (int j = 0; j < cFilesPerFolder; ++j) {
                const int n = f * cFilesPerFolder + j;
                const bool repeat = j % 10 == 9;
                const int number = repeat ? int((int64_t(n) * 7919) % 1000000) : n;
                std::snprintf(name, sizeof name, repeat ? "UNIT%06d%s" : "unit%06d%s", number,
                              exts[j % 5]);
                const std::string path = out->Folders.back() + name;
                const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0)
                    close(fd);
                out->NameBytes += double(std::strlen(name));
            }
        }
        return out;
    }();
    return *tree;
}

bool MillionFilesWanted(benchmark::State& state)
{
    if (qEnvironmentVariableIntValue("TESSALY_BENCH_MILLION_FILES") != 0)
        return true;
    state.SkipWithError("set TESSALY_BENCH_MILLION_FILES=1 to make the million files");
    return false;
}

void BM_FindMillion_Floor(benchmark::State& state)
{
    if (!MillionFilesWanted(state))
        return;
    const TMillionTree& tree = MillionTree();
    size_t found = WalkFlat(tree.Folders);
    ReportFloor("find-million", TimeIterations(state, [&] { found = WalkFlat(tree.Folders); }));
    state.counters["files"] = double(found);
}

/// Argument 0 finds "sysutils", no name; 1 finds "a", the three in five names ending in ".pas".
void BM_FindMillion(benchmark::State& state)
{
    if (!MillionFilesWanted(state))
        return;
    const TMillionTree& tree = MillionTree();
    workbench::TCoreOptions stored;
    for (const std::string& folder : tree.Folders)
        stored.LibraryPath += (stored.LibraryPath.empty() ? "" : ";") + folder;
    workbench::SaveEnvironmentOptions(stored);
    const std::vector<std::string> args{"find", "--ext", ".pas,.pp,.inc",
                                        state.range(0) ? "a" : "sysutils"};
    const int expected = state.range(0) ? 0 : 1; // nothing is listed for "sysutils"
    bool ran = RunTessaly(args) == expected;
    const double seconds =
        TimeIterations(state, [&] { ran = RunTessaly(args) == expected && ran; });
    // The peak memory through GNU time, which starts the program from a small process of its
    // own: a process started from this one would count this one's resident set before its exec.
    double peak = 0;
    const QString peakFile = tree.Dir.filePath("peak");
    std::vector<std::string> timed{"-q", "-f", "%M", "-o", peakFile.toStdString(), TESSALY_CLI};
    timed.insert(timed.end(), args.begin(), args.end());
    if (access("/usr/bin/time", X_OK) == 0 &&
        benchutil::RunProgram("/usr/bin/time", timed) == expected)
        if (std::FILE* f = std::fopen(peakFile.toStdString().c_str(), "r")) {
            long kilobytes = 0;
            if (std::fscanf(f, "%ld", &kilobytes) == 1)
                peak = double(kilobytes) * 1024;
            std::fclose(f);
        }
    workbench::SaveEnvironmentOptions(workbench::TCoreOptions{});
    if (!ran)
        state.SkipWithError("tessaly find failed");
    ReportAgainstFloor(state, "find-million", seconds);
    state.counters["names_MB"] = tree.NameBytes / 1e6;
    if (peak > 0) { // without GNU time the peak is not known
        state.counters["peak_MB"] = peak / 1e6;
        state.counters["peak_x_names"] = peak / tree.NameBytes;
    }
}

// Each floor just before what is measured against it.
BENCHMARK(BM_SearchRecursive_Floor)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchRecursive)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFlat_Floor)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFlat)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddResult_Floor)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddResult_NameList)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddResult_Finder)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke_Floor)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_Floor)->Arg(cMemoryNames)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_NameList)->Arg(cMemoryNames)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindCommand_Floor)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindCommand)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindMillion_Floor)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindMillion)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!benchutil::InitializeBenchmark(argc, argv))
        return 1;
    const benchutil::TOffscreenApp app(argc, argv);
    benchutil::PrintMessageBoxes();
    workbench::TWorkbenchCore core;
    core.InstallAsBorlandIDEServices();
    gCore = &core;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gCore = nullptr;
    return 0;
}

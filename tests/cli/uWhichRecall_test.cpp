// The compiler's own view as the reference: what `ppudump -Fj` lists in the interface of a sample
// of the installed compiled units must be found by `tessaly which` in that unit, once with the
// compiled units' folders as the library path and once with the Free Pascal sources' folders.
#include "tests/cli/uEditCommands.h"

#include "index/uCompiledUnitReader.h"
#include "platform/uSysUtils.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace identifiers;

std::string Lower(const std::string& text)
{
    return platform::LowerCase(text);
}

// Every 20th installed unit, in path order, with the units most programs use.
std::vector<std::string> SampledUnits(const std::string& root)
{
    std::vector<std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".ppu")
            all.push_back(entry.path().string());
    std::sort(all.begin(), all.end());
    std::vector<std::string> sample;
    for (size_t i = 0; i < all.size(); i += 20)
        sample.push_back(all[i]);
    for (const char* wanted : {"rtl/classes.ppu", "rtl/sysutils.ppu", "rtl/math.ppu",
                               "rtl-objpas/strutils.ppu", "rtl/types.ppu"})
        if (const std::string path = root + "/" + wanted;
            fs::exists(path) && std::find(sample.begin(), sample.end(), path) == sample.end())
            sample.push_back(path);
    return sample;
}

// Of the files named `name` in the source tree, the one this platform's build reads: its own
// folders first, those of other systems and of tests and examples last.
std::string BestSource(const std::vector<std::string>& candidates)
{
    auto rank = [](const std::string& path) {
        for (const char* other :
             {"/win",      "/wince/",  "/os2/",        "/go32v2/",   "/amiga",       "/morphos/",
              "/darwin/",  "/bsd/",    "/freebsd/",    "/netbsd/",   "/openbsd/",    "/haiku/",
              "/beos/",    "/wasi/",   "/msdos/",      "/macos",     "/atari/",      "/embedded/",
              "/solaris/", "/aix/",    "/android/",    "/nativent/", "/netware",     "/palmos/",
              "/symbian/", "/wii/",    "/gba/",        "/nds/",      "/emx/",        "/aros/",
              "/watcom/",  "/msxdos/", "/zxspectrum/", "/freertos/", "/sinclairql/", "/i386/",
              "/arm/",     "/powerpc", "/mips",        "/sparc",     "/aarch64/",    "/m68k/",
              "/avr/",     "/riscv",   "/jvm/",        "/java/",     "/i8086/",      "/xtensa/",
              "/z80/",     "/tests/",  "/examples/",   "/tests/",    "/utils/",      "/demo"})
            if (path.find(other) != std::string::npos)
                return 9;
        if (path.find("/linux/") != std::string::npos)
            return 0;
        if (path.find("/unix/") != std::string::npos)
            return 1;
        if (path.find("/x86_64/") != std::string::npos)
            return 2;
        return 5;
    };
    std::string best;
    for (const std::string& path : candidates)
        if (best.empty() || std::make_pair(rank(path), path) < std::make_pair(rank(best), best))
            best = path;
    return best;
}

struct TReference {
    std::string Unit;
    std::vector<std::string> Identifiers;
    std::set<std::string> SourceFiles; ///< the names of the files they are written in
};

// The units of each identifier as `which --json` answers, lower case.
std::map<std::string, std::set<std::string>> WhichUnits(const std::vector<std::string>& names,
                                                        const std::string& libraryPath,
                                                        const std::string& cache)
{
    std::vector<std::string> args = {"which", "--json", "--library-path", libraryPath};
    args.insert(args.end(), names.begin(), names.end());
    const cli_test::TRun run = cli_test::RunTessaly(
        args, cache, {"XDG_CACHE_HOME=" + cache, "XDG_CONFIG_HOME=" + cache + "/config"});
    EXPECT_NE(run.Exit, -1) << run.Err;
    std::map<std::string, std::set<std::string>> units;
    const QJsonArray answers = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out))
                                   .object()["identifiers"]
                                   .toArray();
    EXPECT_EQ(size_t(answers.size()), names.size()) << run.Err;
    for (const QJsonValue& answer : answers) {
        auto& found = units[Lower(answer["name"].toString().toStdString())];
        for (const QJsonValue& unit : answer["units"].toArray())
            found.insert(Lower(unit["unit"].toString().toStdString()));
    }
    return units;
}

// The share of the reference's identifiers that `which` finds in their own unit; the misses
// go to `misses` as "Unit.Ident".
double Recall(const std::vector<TReference>& reference, const std::string& libraryPath,
              const std::string& cache, std::vector<std::string>& misses)
{
    std::set<std::string> asked;
    std::vector<std::string> names;
    for (const TReference& unit : reference)
        for (const std::string& name : unit.Identifiers)
            if (asked.insert(Lower(name)).second)
                names.push_back(name);
    const auto units = WhichUnits(names, libraryPath, cache);
    size_t total = 0, found = 0;
    std::cout << reference.size() << " units, " << names.size() << " distinct identifiers\n";
    for (const TReference& unit : reference)
        for (const std::string& name : unit.Identifiers) {
            ++total;
            const auto answer = units.find(Lower(name));
            if (answer != units.end() && answer->second.contains(Lower(unit.Unit)))
                ++found;
            else
                misses.push_back(unit.Unit + "." + name);
        }
    return total == 0 ? 0 : double(found) / double(total);
}

std::string Joined(const std::vector<std::string>& folders)
{
    std::string path;
    for (const std::string& folder : folders)
        path += (path.empty() ? "" : ";") + folder;
    return path;
}

void Report(const char* name, double recall, const std::vector<std::string>& misses)
{
    std::cout << name << ": recall " << recall * 100 << "%, " << misses.size() << " missed";
    for (size_t i = 0; i < misses.size() && i < 20; ++i)
        std::cout << (i == 0 ? ": " : ", ") << misses[i];
    std::cout << "\n";
    ::testing::Test::RecordProperty(name, std::to_string(recall));
}

TEST(WhichRecall, TheCompilersInterfacesAreFoundInCompiledUnitsAndInSources)
{
    const std::string unitsRoot = TESSALY_FPC_UNITS_ROOT;
    if (unitsRoot.empty() || !fs::exists(unitsRoot))
        GTEST_SKIP() << "the Free Pascal units are not installed";
    if (!CompiledUnitReaderAvailable())
        GTEST_SKIP() << "ppudump (Free Pascal's utilities) is not on the PATH";

    std::vector<TReference> reference;
    std::vector<std::string> unitFolders;
    for (const std::string& ppu : SampledUnits(unitsRoot)) {
        const TUnitDeclarations unit = ReadCompiledUnit(ppu);
        if (unit.NamesOnly)
            continue;
        TReference r{unit.UnitName, {}, {}};
        for (const TDeclaration& d : unit.Declarations) {
            r.Identifiers.push_back(d.Name);
            r.SourceFiles.insert(Lower(fs::path(d.File).filename().string()));
        }
        reference.push_back(std::move(r));
        const std::string folder = fs::path(ppu).parent_path().string();
        if (std::find(unitFolders.begin(), unitFolders.end(), folder) == unitFolders.end())
            unitFolders.push_back(folder);
    }
    ASSERT_GT(reference.size(), 20u);

    QTemporaryDir cache;
    std::vector<std::string> compiledMisses;
    const double compiled =
        Recall(reference, Joined(unitFolders), cache.path().toStdString(), compiledMisses);
    Report("compiled", compiled, compiledMisses);
    // The same dumper reads them for the index: nothing may be lost on the way.
    EXPECT_EQ(compiled, 1.0);

    const std::string sourceRoot = TESSALY_FPC_ROOT;
    if (sourceRoot.empty() || !fs::exists(sourceRoot))
        GTEST_SKIP() << "the Free Pascal sources are not installed (fpc-source)";
    std::map<std::string, std::vector<std::string>> byName;
    for (auto it = fs::recursive_directory_iterator(sourceRoot,
                                                    fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file())
            byName[Lower(it->path().filename().string())].push_back(it->path().string());
    // The folders of the sampled units' own sources first, then those of their include files.
    std::vector<std::string> sourceFolders, includeFolders;
    for (const TReference& r : reference)
        for (const std::string& file : r.SourceFiles) {
            const std::string best = BestSource(byName[file]);
            if (best.empty())
                continue;
            const std::string folder = fs::path(best).parent_path().string();
            const bool unitSource = file.ends_with(".pp") || file.ends_with(".pas");
            std::vector<std::string>& folders = unitSource ? sourceFolders : includeFolders;
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
        }
    sourceFolders.insert(sourceFolders.end(), includeFolders.begin(), includeFolders.end());
    std::vector<std::string> sourceMisses;
    const double sources =
        Recall(reference, Joined(sourceFolders), cache.path().toStdString(), sourceMisses);
    Report("sources", sources, sourceMisses);
    // A few are written in ways the source reader does not follow yet; the figure is in the note.
    EXPECT_GE(sources, 0.99);
}

} // namespace

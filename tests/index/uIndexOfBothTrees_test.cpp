// The whole index of the installed Free Pascal and Lazarus trees against a print of it taken
// once: every unit's row (its heading's name, its include files, the folders its include
// lookups looked in) and every declaration (name, kind, line, column, file, conditional). A
// change of how the index reads the trees that changes any answer changes the print.
//
// The print holds only for the trees it was taken from: the fixture names them by a print of
// their unit files (paths and sizes), and the test skips on other trees. With
// TESSALY_INDEX_PRINT_OUT set, the test writes the fixture it would expect there (for a new
// version of the trees), and with TESSALY_INDEX_DUMP_OUT the index as text, to compare two
// builds line by line.
#include "bench/uSourceTrees.h"
#include "index/uIdentifierIndex.h"
#include "index/uPackedDeclarations.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace identifiers;

using TTrees = benchutil::TSourceTrees;

// Every unit source of the trees: the scope the benchmarks index.
TTrees FindTrees()
{
    return benchutil::FindSourceTrees({TESSALY_FPC_SOURCE_ROOT, TESSALY_LAZARUS_SOURCE_ROOT});
}

// A path with its tree's root replaced by the root's place, so that the print does not depend
// on where the trees are installed.
std::string Relative(const TTrees& t, std::string_view path)
{
    for (size_t i = 0; i < t.Roots.size(); ++i)
        if (path.substr(0, t.Roots[i].size()) == t.Roots[i])
            return "<" + std::to_string(i) + ">" + std::string(path.substr(t.Roots[i].size()));
    return std::string(path);
}

uint64_t Fnv(std::string_view bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

std::string Hex(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string InputPrint(const TTrees& t)
{
    std::string input;
    for (const TUnitFile& unit : t.Units)
        input += Relative(t, unit.Path) + " " + std::to_string(fs::file_size(unit.Path)) + "\n";
    return Hex(Fnv(input));
}

std::string_view Blob(sqlite3_stmt* statement, int column)
{
    const void* data = sqlite3_column_blob(statement, column);
    return data ? std::string_view(static_cast<const char*>(data),
                                   size_t(sqlite3_column_bytes(statement, column)))
                : std::string_view();
}

// The folder paths of a stored set of folders: each path, a NUL, then 16 bytes of stamp.
std::vector<std::string_view> FolderPaths(std::string_view packed)
{
    std::vector<std::string_view> paths;
    for (size_t at = 0; at < packed.size();) {
        const size_t end = packed.find('\0', at);
        if (end == std::string_view::npos)
            break;
        paths.push_back(packed.substr(at, end - at));
        at = end + 1 + 16;
    }
    return paths;
}

// The database as text, a unit after the other in path order: what it answers, without the
// stamps (which belong to this installation, not to the reading).
std::string Dump(const TTrees& t, const std::string& dbPath)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::map<int64_t, std::string> folderSets;
    std::map<int64_t, std::vector<std::string>> includes;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT id, folders FROM folder_sets", -1, &s, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::string text;
        for (std::string_view folder : FolderPaths(Blob(s, 1)))
            text += "  looked in " + Relative(t, folder) + "\n";
        folderSets[sqlite3_column_int64(s, 0)] = text;
    }
    sqlite3_finalize(s);
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT file_id, path FROM includes ORDER BY file_id, seq", -1,
                                 &s, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    while (sqlite3_step(s) == SQLITE_ROW)
        includes[sqlite3_column_int64(s, 0)].push_back(Relative(t, Blob(s, 1)));
    sqlite3_finalize(s);

    std::ostringstream out;
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT id, path, unit_name, names_only, search != 0, "
                                 "folder_set, block FROM files JOIN decls ON file_id = id "
                                 "ORDER BY path",
                                 -1, &s, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(s, 0);
        out << "unit " << Relative(t, Blob(s, 1)) << " " << sqlite3_column_text(s, 2)
            << (sqlite3_column_int(s, 3) ? " names only" : "")
            << (sqlite3_column_int(s, 4) ? " searched" : "") << "\n";
        const std::vector<std::string>& files = includes[id];
        for (const std::string& file : files)
            out << "  include " << file << "\n";
        out << folderSets[sqlite3_column_int64(s, 5)];
        const std::string_view packed = Blob(s, 6);
        EXPECT_TRUE(TPackedDeclarations::Valid(packed, files.size())) << Blob(s, 1);
        const TPackedDeclarations declarations(packed);
        for (size_t i = 0; i < declarations.Count(); ++i) {
            int32_t include = -1;
            const TDeclaration d = declarations.Declaration(i, include);
            out << "  " << d.Name << " " << DeclKindName(d.Kind) << " " << d.Line << ":" << d.Column
                << (d.Conditional ? " conditional" : "") << " "
                << (include < 0 ? std::string("-") : files.at(size_t(include))) << "\n";
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out.str();
}

std::map<std::string, std::string> ReadFixture(const std::string& path)
{
    std::map<std::string, std::string> fixture;
    std::ifstream in(path);
    std::string key, value;
    while (in >> key >> value)
        fixture[key] = value;
    return fixture;
}

TEST(IndexOfBothTrees, AnswersAsThePrintTakenOnceOfTheSameTrees)
{
    const TTrees trees = FindTrees();
    if (trees.Roots.size() < 2)
        GTEST_SKIP() << "the Free Pascal and Lazarus sources are not both installed";
    const std::string input = InputPrint(trees);
    const std::map<std::string, std::string> fixture = ReadFixture(TESSALY_INDEX_PRINT);

    // Both numbers of threads: how the units are spread over them changes nothing.
    for (const unsigned threads : {4u, 1u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        QTemporaryDir cache;
        const std::string dbPath = cache.path().toStdString() + "/identifiers.sqlite";
        {
            TIdentifierIndex index(dbPath);
            const TRefreshStats stats = index.Refresh(trees.Units, trees.Includes, threads);
            EXPECT_EQ(stats.Read, trees.Units.size());
        }
        const std::string dump = Dump(trees, dbPath);
        const std::string print = Hex(Fnv(dump));
        if (const char* out = std::getenv("TESSALY_INDEX_DUMP_OUT"))
            std::ofstream(std::string(out) + "." + std::to_string(threads)) << dump;
        if (const char* out = std::getenv("TESSALY_INDEX_PRINT_OUT"))
            std::ofstream(out) << "trees " << input << "\nindex " << print << "\n";
        if (fixture.count("trees") == 0 || fixture.at("trees") != input)
            GTEST_SKIP() << "the installed trees are not those the print was taken of (trees "
                         << input << ")";
        EXPECT_EQ(print, fixture.at("index"));
    }
}

} // namespace

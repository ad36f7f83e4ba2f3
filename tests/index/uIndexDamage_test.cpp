// A database that cannot be trusted (damaged, of another schema, not a database at all) is moved
// aside whole, with one note, and the index is rebuilt from the files; an unusable cache folder
// is an error that names it.
#include "uIndexTree.h"

#include "index/uIndexStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace index_test {
namespace {

using identifiers::TIdentifierIndex;

// A file that cannot be opened reads as "<no file>", so a comparison with a missing file does not
// pass as one with an empty file, which reads as "".
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return in ? bytes.str() : "<no file>";
}

// With no offset the file is made or replaced whole. With one, the bytes are laid over an existing
// file from there on, and the rest of it stays as it was.
void WriteBytes(const std::string& path, const std::string& bytes, std::streamoff at = -1)
{
    // Opening for both reading and writing neither truncates nor creates, which the overwrite in
    // place needs. For a file that does not exist this open fails, and the second open below
    // creates it.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    if (at < 0) {
        out.close();
        out.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    } else {
        out.seekp(at);
    }
    out << bytes;
}

// SQLite creates a missing database file but not its folder, so callers make the folder first. The
// ASSERT returns from this helper only: the calling test goes on after a failed open.
void RunSql(const std::string& db, const std::string& sql)
{
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(handle);
    sqlite3_close(handle);
}

// Forty units of forty routines each: a database of many pages.
std::vector<identifiers::TUnitFile> WriteUnits(TIndexTree& tree)
{
    std::vector<std::string> files;
    for (int u = 0; u < 40; ++u) {
        std::vector<std::string> routines;
        for (int r = 0; r < 40; ++r)
            routines.push_back("Routine" + std::to_string(u) + "x" + std::to_string(r));
        // Names carry the unit and the routine, so each is found in one unit only: "Routine39x39"
        // is the last routine of Unit39.
        const std::string name = "Unit" + std::to_string(u);
        tree.Write(name + ".pas", UnitSource(name, routines));
        files.push_back(name + ".pas");
    }
    return tree.Units(files);
}

// The index of the units, opened again afterwards until it was found sound as it is on disk.
void MakeIndex(const TIndexTree& tree, const std::vector<identifiers::TUnitFile>& units)
{
    // Each index here is a temporary destroyed at the end of its statement, so the database is
    // closed before the next one opens it and before a caller changes its bytes.
    TIdentifierIndex(tree.DbPath()).Refresh(units, {}, 2);
    for (int again = 0; again < 2; ++again)
        TIdentifierIndex(tree.DbPath()).Refresh(units, {}, 2);
}

TEST(IndexDamage, AnUntrustedDatabaseIsMovedAsideAndRebuilt)
{
    struct TRow {
        const char* Name;
        // Leaves a spoilt file at DbPath before the test opens it. Rows that need a real database
        // build it from the units first; the others ignore them.
        std::function<void(TIndexTree&, const std::vector<identifiers::TUnitFile>&)> Spoil;
        std::string Reason;
    };
    const std::vector<TRow> rows{
        {"garbage bytes",
         [](TIndexTree& t, const auto&) {
             // No index has been opened on this tree yet, so nothing has made the folder, and
             // WriteBytes makes none.
             std::filesystem::create_directories(t.Path("cache/tessaly"));
             WriteBytes(t.DbPath(), std::string(9000, '\x5a'));
         },
         "it is not a database"},
        {"a text file",
         [](TIndexTree& t, const auto&) {
             std::filesystem::create_directories(t.Path("cache/tessaly"));
             WriteBytes(t.DbPath(), "unit list\nSysUtils\nClasses\n");
         },
         "it is not a database"},
        {"a truncated database",
         [](TIndexTree& t, const auto& units) {
             MakeIndex(t, units);
             // The first half keeps SQLite's header, so the file still passes for a database and
             // has to be found damaged by what is gone from it.
             std::filesystem::resize_file(t.DbPath(), std::filesystem::file_size(t.DbPath()) / 2);
         },
         "it is damaged ("},
        {"pages overwritten",
         [](TIndexTree& t, const auto& units) {
             MakeIndex(t, units);
             // Covers bytes 8192 to 20479. The header at the start of the file stays intact, which
             // is what sets this row apart from the garbage one.
             WriteBytes(t.DbPath(), std::string(4096 * 3, '\x5a'), 4096 * 2);
         },
         "it is damaged ("},
        {"another schema version",
         [](TIndexTree& t, const auto& units) {
             MakeIndex(t, units);
             // The tables and their contents stay sound here; only the number differs. The row
             // needs IndexSchemaVersion to be something other than 7.
             RunSql(t.DbPath(), "PRAGMA user_version = 7");
         },
         "its schema version is 7, not " + std::to_string(identifiers::IndexSchemaVersion)},
        {"another program's database",
         [](TIndexTree& t, const auto&) {
             std::filesystem::create_directories(t.Path("cache/tessaly"));
             // The version is the expected one, so that check passes and only a look at the tables
             // themselves can tell this database from the index's.
             RunSql(t.DbPath(), "CREATE TABLE files(name TEXT); PRAGMA user_version = " +
                                    std::to_string(identifiers::IndexSchemaVersion));
         },
         "its tables are not the index's ("},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TIndexTree tree;
        const std::vector<identifiers::TUnitFile> units = WriteUnits(tree);
        row.Spoil(tree, units);
        // Read before the index is opened, since the constructor already moves the file away.
        const std::string spoilt = ReadBytes(tree.DbPath());
        std::vector<std::string> notes;
        TIdentifierIndex index(tree.DbPath(), [&](const std::string& n) { notes.push_back(n); });
        ASSERT_EQ(notes.size(), 1u);
        // The note is compared from its start up to the reason, then from its first semicolon on.
        // What stands between, such as the detail in parentheses, is left open.
        const std::string head = tree.DbPath() + ": " + row.Reason;
        EXPECT_EQ(notes[0].substr(0, head.size()), head);
        EXPECT_EQ(notes[0].substr(notes[0].find(';')),
                  "; moved aside to " + tree.DbPath() + ".bad and rebuilt");
        // Compared inside EXPECT_TRUE so that a failure does not print two whole databases.
        EXPECT_TRUE(ReadBytes(tree.DbPath() + ".bad") == spoilt) << "not moved as it was";

        const identifiers::TRefreshStats stats = index.Refresh(units, {}, 2);
        EXPECT_TRUE(stats.Rebuilt);
        EXPECT_EQ(stats.Read, units.size());
        EXPECT_EQ(tree.Render(index.Find("Routine39x39")), "Unit39 procedure 44:11 Unit39.pas\n");
        notes.clear();
        // A second index on the rebuilt file must find nothing to report. The notes are cleared
        // first because both callbacks add to the same vector.
        TIdentifierIndex(tree.DbPath(), [&](const std::string& n) { notes.push_back(n); });
        EXPECT_TRUE(notes.empty());
    }
}

// Builds of another schema version share the user's cache: each keeps its own database, named
// after its version, and leaves the others' (the earlier builds' identifiers.sqlite among them)
// as they are, however often both run.
TEST(IndexDamage, OtherVersionsDatabasesAreLeftAlone)
{
    TIndexTree tree;
    const std::vector<identifiers::TUnitFile> units = WriteUnits(tree);
    const char* const oldCache = std::getenv("XDG_CACHE_HOME");
    // Copied because setenv may invalidate what getenv returned. Afterwards the pointer is only
    // tested for null, which tells an unset variable from an empty one.
    const std::string keptCache = oldCache ? oldCache : "";
    ::setenv("XDG_CACHE_HOME", tree.Path("cache").c_str(), 1);
    const std::string own = identifiers::DefaultDatabasePath();
    EXPECT_EQ(own, tree.Path("cache/tessaly/identifiers-v" +
                             std::to_string(identifiers::IndexSchemaVersion) + ".sqlite"));
    std::filesystem::create_directories(tree.Path("cache/tessaly"));
    const std::vector<std::string> others = {tree.Path("cache/tessaly/identifiers.sqlite"),
                                             tree.Path("cache/tessaly/identifiers-v99.sqlite")};
    for (size_t i = 0; i < others.size(); ++i)
        RunSql(others[i], "CREATE TABLE files(name TEXT); PRAGMA user_version = " +
                              std::to_string(i == 0 ? 1 : 99));
    std::vector<std::string> before;
    for (const std::string& other : others)
        before.push_back(ReadBytes(other));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        std::vector<std::string> notes;
        TIdentifierIndex index(identifiers::DefaultDatabasePath(),
                               [&](const std::string& n) { notes.push_back(n); });
        // The first run fills its new database from all the units; the second finds them unchanged
        // and reads none, so it did open the database the first one left.
        EXPECT_EQ(index.Refresh(units, {}, 2).Read, run == 0 ? units.size() : 0u);
        EXPECT_EQ(notes, std::vector<std::string>{});
        for (size_t i = 0; i < others.size(); ++i) {
            EXPECT_TRUE(ReadBytes(others[i]) == before[i]) << others[i] << " changed";
            EXPECT_FALSE(std::filesystem::exists(others[i] + ".bad")) << others[i];
        }
    }
    // The environment is shared by the tests of the process, so it is put back. The checks above
    // are EXPECTs, which go on after a failure; an ASSERT there would return before this.
    if (oldCache)
        ::setenv("XDG_CACHE_HOME", keptCache.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

// A run that wrote leaves the database to the next one trusted as SQLite left it, but not when
// the file was changed otherwise while it was open.
TEST(IndexDamage, PagesOverwrittenWhileAnIndexThatWroteHadItOpenAreFoundByTheNext)
{
    TIndexTree tree;
    const std::vector<identifiers::TUnitFile> units = WriteUnits(tree);
    MakeIndex(tree, units);
    {
        // The index is closed by the end of this block, after the bytes are overwritten, so it is
        // closed over a file that changed behind its back.
        TIdentifierIndex index(tree.DbPath());
        tree.Write("Unit3.pas", UnitSource("Unit3", {"Fresh"}));
        ASSERT_EQ(index.Refresh(units, {}, 2).Read, 1u);
        // Taken after the refresh, which may have changed the size. The last 12288 bytes are then
        // replaced in place, so the size itself gives nothing away.
        const auto size = static_cast<std::streamoff>(std::filesystem::file_size(tree.DbPath()));
        WriteBytes(tree.DbPath(), std::string(4096 * 3, '\x5a'), size - 4096 * 3);
    }
    std::vector<std::string> notes;
    TIdentifierIndex index(tree.DbPath(), [&](const std::string& n) { notes.push_back(n); });
    ASSERT_EQ(notes.size(), 1u);
    const std::string head = tree.DbPath() + ": it is damaged (";
    EXPECT_EQ(notes[0].substr(0, head.size()), head);
    // Only Unit3 was read above, but the rebuilt database starts empty, so every unit is read
    // again.
    EXPECT_EQ(index.Refresh(units, {}, 2).Read, units.size());
    EXPECT_EQ(tree.Render(index.Find("Fresh")), "Unit3 procedure 5:11 Unit3.pas\n");
}

// Only the latest moved-aside copy is kept: damage that comes back must not pile up copies.
TEST(IndexDamage, TheLatestMovedAsideCopyReplacesTheEarlierOne)
{
    TIndexTree tree;
    std::filesystem::create_directories(tree.Path("cache/tessaly"));
    WriteBytes(tree.DbPath() + ".bad", "first");
    // SQLite finds a write-ahead log by the database's name plus "-wal", so a log left from the
    // earlier copy would be paired with the new one.
    WriteBytes(tree.DbPath() + ".bad-wal", "first's log");
    WriteBytes(tree.DbPath(), "second");
    std::string note;
    TIdentifierIndex index(tree.DbPath(), [&](const std::string& n) { note = n; });
    EXPECT_EQ(ReadBytes(tree.DbPath() + ".bad"), "second");
    EXPECT_FALSE(std::filesystem::exists(tree.DbPath() + ".bad-wal"));
    EXPECT_FALSE(std::filesystem::exists(tree.DbPath() + ".bad1"));
    EXPECT_NE(note.find("moved aside to " + tree.DbPath() +
                        ".bad in place of the earlier copy and rebuilt"),
              std::string::npos)
        << note;
}

TEST(IndexDamage, AUnitStoredMalformedIsFoundByTheRefreshAndRebuilt)
{
    TIndexTree tree;
    const std::vector<identifiers::TUnitFile> units = WriteUnits(tree);
    MakeIndex(tree, units);
    // A database SQLite finds sound, holding declarations no index wrote.
    RunSql(tree.DbPath(), "UPDATE decls SET block = x'ffffffff' WHERE file_id = "
                          "(SELECT id FROM files WHERE unit_name = 'Unit7')");
    // The pages are intact, so opening reports nothing. The bad block comes to light only when
    // Refresh reads the stored declarations, and the rebuild happens within that call.
    std::vector<std::string> notes;
    TIdentifierIndex index(tree.DbPath(), [&](const std::string& n) { notes.push_back(n); });
    EXPECT_TRUE(notes.empty());
    const identifiers::TRefreshStats stats = index.Refresh(units, {}, 2);
    EXPECT_TRUE(stats.Rebuilt);
    EXPECT_EQ(stats.Read, units.size());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], tree.DbPath() + ": it is damaged (the declarations stored for " +
                            tree.Path("Unit7.pas") + " cannot be read); moved aside to " +
                            tree.DbPath() + ".bad and rebuilt");
    // The unit whose row was spoilt answers again, from its source file.
    EXPECT_EQ(tree.Render(index.Find("Routine7x0")), "Unit7 procedure 5:11 Unit7.pas\n");
}

TEST(IndexDamage, AUnitsNameFilterStoredMalformedIsFoundByARefreshThatUsesIt)
{
    TIndexTree tree;
    const std::vector<identifiers::TUnitFile> units = WriteUnits(tree);
    MakeIndex(tree, units);
    RunSql(tree.DbPath(), "UPDATE files SET names = x'ffffffff' WHERE unit_name = 'Unit7'");
    std::vector<std::string> notes;
    TIdentifierIndex index(tree.DbPath(), [&](const std::string& n) { notes.push_back(n); });
    // Has to come before the refresh, which then consults the stored names. The note expected
    // below accordingly speaks of names, not of declarations.
    index.LoadOnlyFor({"Routine7x0"});
    const identifiers::TRefreshStats stats = index.Refresh(units, {}, 2);
    EXPECT_TRUE(stats.Rebuilt);
    EXPECT_EQ(stats.Read, units.size());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], tree.DbPath() + ": it is damaged (the names stored for " +
                            tree.Path("Unit7.pas") + " cannot be read); moved aside to " +
                            tree.DbPath() + ".bad and rebuilt");
    EXPECT_EQ(tree.Render(index.Find("Routine7x0")), "Unit7 procedure 5:11 Unit7.pas\n");
}

TEST(IndexDamage, AFolderThatCannotBeMadeIsAnErrorNamingIt)
{
    TIndexTree tree;
    tree.Write("plain", "a file where the cache folder should be");
    try {
        // "plain" is a file, so no folder can be made beneath it. The error names the folder that
        // failed, not the database path that was asked for.
        TIdentifierIndex index(tree.Path("plain/tessaly/identifiers.sqlite"));
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  tree.Path("plain/tessaly") + ": cannot make the index's folder: Not a directory");
    }
}

TEST(IndexDamage, TheFoldersMadeArePrivate)
{
    TIndexTree tree;
    // Opening the index makes both folders, the outer one included. The comparison is exact: the
    // owner has all rights, group and others none.
    TIdentifierIndex index(tree.DbPath());
    for (const char* folder : {"cache", "cache/tessaly"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(std::filesystem::status(tree.Path(folder)).permissions(),
                  std::filesystem::perms::owner_all);
    }
}

} // namespace
} // namespace index_test

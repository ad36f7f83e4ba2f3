/*
 * Checks the functions that load and save the find extensions and the search path, two comma texts
 * under one registry key. Store() writes a raw value past those functions, and Extensions() reads
 * the list back in a form that shows empty items. Each test makes its TTempStore first, so that
 * the calls after it work on a file of the test's own.
 */
#include "platform/uRegistry.h"
#include "platform/uSettings.h"
#include "tests/platform/uTempStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

std::string Render(const TStringList& list)
{
    std::string out;
    for (const std::string& s : list)
        out += "<" + s + ">";
    return out;
}

void Store(const char* name, const std::string& value)
{
    TRegistry reg;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(reg.OpenKey(cLoksetKey, true));
    reg.WriteString(name, value);
}

std::string Extensions()
{
    TStringList list;
    // GetExtensions() must replace what the list holds, so this item may not turn up in a result.
    list.Add("old");
    GetExtensions(list);
    return Render(list);
}

} // namespace

TEST(Settings, NoKeyGivesTheDefaultsAndCreatesNothing)
{
    TTempStore store;
    EXPECT_EQ(ReadFindExtensions(), ".pas,.inc,.int");
    EXPECT_EQ(Extensions(), "<.pas><.inc><.int>");
    EXPECT_EQ(LoadSearchPath(), "");
    EXPECT_EQ(store.Text(), "<no file>");
}

TEST(Settings, ExtensionsAreReadAsStored)
{
    struct Row {
        const char* name;
        std::string stored;
        std::string items;
    };
    // The stored text is split by the comma text rules, where a blank separates like a comma: ".
    // inc" gives a lone dot and then inc.
    const Row rows[] = {
        {"empty value counts as missing", "", "<.pas><.inc><.int>"},
        {"case as typed", ".PAS,.dfm", "<.PAS><.dfm>"},
        {"blank after a comma", ".pas,. inc", "<.pas><.><inc>"},
        {"emptied edit", ".", "<.>"},
        {"two commas", ".pas,.,.inc", "<.pas><.><.inc>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TTempStore store;
        Store("FindExtensions", row.stored);
        EXPECT_EQ(Extensions(), row.items);
    }
}

TEST(Settings, SearchPathKeepsDirectoriesWithBlanks)
{
    TTempStore store;
    TStringList dirs;
    dirs.Add("C:\\My Projects");
    dirs.Add("D:\\Src");
    SaveSearchPath(dirs.CommaText());
    // The quotes are what keeps the first directory whole; without them it would be read back as
    // C:\My and Projects.
    EXPECT_EQ(LoadSearchPath(), "\"C:\\My Projects\",D:\\Src");
    TStringList back;
    back.SetCommaText(LoadSearchPath());
    EXPECT_EQ(Render(back), "<C:\\My Projects><D:\\Src>");

    WriteFindExtensions(".pas");
    EXPECT_EQ(ReadFindExtensions(), ".pas");
    EXPECT_EQ(LoadSearchPath(), "\"C:\\My Projects\",D:\\Src")
        << "one value does not touch another";
}

TEST(Settings, ValueOfTheWrongTypeReachesTheCaller)
{
    TTempStore store;
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(cLoksetKey, true));
        reg.WriteInteger("FindExtensions", 1);
        reg.WriteInteger("ProjectSearchPath", 1);
    }
    TStringList list;
    // A wrong type is not treated like a missing value: no defaults are returned.
    EXPECT_THROW(GetExtensions(list), ERegistryException);
    EXPECT_THROW(LoadSearchPath(), ERegistryException);
}

// The search threads read the extensions while the main thread saves other values.
TEST(Settings, ExtensionsReadOnWorkerThreads)
{
    TTempStore store;
    WriteFindExtensions(".pas,.dpr");
    // The threads only count, and the check follows after they are joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                try {
                    if (Extensions() != "<.pas><.dpr>")
                        ++wrong;
                } catch (const std::exception&) {
                    // An exception that left the thread's function would end the whole test
                    // program.
                    ++wrong;
                }
            }
        });
    // These saves rewrite the file that the readers are using, though never the value they read.
    // The last one, with i = 39, leaves the dir39 expected at the end.
    for (int i = 0; i < 40; ++i)
        SaveSearchPath("dir" + std::to_string(i));
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(LoadSearchPath(), "dir39");
}

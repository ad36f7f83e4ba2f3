// Several processes on one database: refreshing it at the same time, killed in the middle of a
// refresh, and a lookup on one thread while a refresh writes on another. None of them may leave
// a unit doubled, half written or lost.
#include "uIndexTree.h"
#include "uRefresherProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace index_test {
namespace {

using identifiers::TIdentifierIndex;

constexpr int kUnits = 600;

std::string UnitName(int u)
{
    char name[8];
    std::snprintf(name, sizeof name, "U%03d", u);
    return name;
}

// Units U000..U599 in units/, each declaring Only<n><tag> and Shared (a routine of every unit).
std::vector<identifiers::TUnitFile> WriteUnits(TIndexTree& tree, const std::string& tag = "")
{
    std::vector<std::string> files;
    for (int u = 0; u < kUnits; ++u) {
        files.push_back("units/" + UnitName(u) + ".pas");
        tree.Write(files.back(),
                   UnitSource(UnitName(u), {"Only" + std::to_string(u) + tag, "Shared"}));
    }
    return tree.Units(files);
}

// Every unit answers its own routine once and Shared once, in the scope's order.
void ExpectWhole(const TIndexTree& tree, const std::vector<identifiers::TUnitFile>& units,
                 const std::string& tag = "")
{
    TIdentifierIndex index(tree.DbPath());
    EXPECT_EQ(index.Refresh(units, {}, 2).Read, 0u);
    std::string expected;
    for (int u = 0; u < kUnits; ++u) {
        expected += units[size_t(u)].UnitName + " procedure 6:11 " +
                    units[size_t(u)].Path.substr(tree.Root().size() + 1) + "\n";
        const auto own = index.Find("Only" + std::to_string(u) + tag);
        ASSERT_EQ(own.size(), 1u) << u;
        EXPECT_EQ(own[0].UnitName, units[size_t(u)].UnitName);
    }
    EXPECT_EQ(tree.Render(index.Find("Shared")), expected);
}

TEST(IndexProcesses, TwoProcessesRefreshingAtOnceLeaveEveryUnitOnce)
{
    TIndexTree tree;
    const auto units = WriteUnits(tree);
    TRefresherProcess refreshers[2];
    for (TRefresherProcess& refresher : refreshers) {
        ASSERT_TRUE(refresher.Start(tree.DbPath(), tree.Path("units"), {"--wait"}));
        EXPECT_EQ(refresher.ReadLine(), "waiting");
    }
    // Both have opened the database: let them refresh together.
    for (TRefresherProcess& refresher : refreshers)
        refresher.WriteLine("go");
    for (TRefresherProcess& refresher : refreshers) {
        EXPECT_EQ(refresher.Wait(), 0);
        EXPECT_EQ(refresher.ReadAll().substr(0, 5), "read ");
    }
    ExpectWhole(tree, units);
}

TEST(IndexProcesses, AKilledRefreshLeavesADatabaseTheNextRunUses)
{
    // Killed after the first file, and after the first batch was written.
    for (const int after : {1, 300}) {
        SCOPED_TRACE(after);
        TIndexTree tree;
        const auto units = WriteUnits(tree);
        TRefresherProcess refresher;
        ASSERT_TRUE(refresher.Start(tree.DbPath(), tree.Path("units"),
                                    {"--signal-after", std::to_string(after)}));
        ASSERT_EQ(refresher.ReadLine(), "reading");
        refresher.Kill();

        std::vector<std::string> notes;
        TIdentifierIndex index(tree.DbPath(), [&](const std::string& n) { notes.push_back(n); });
        const identifiers::TRefreshStats stats = index.Refresh(units, {}, 2);
        EXPECT_TRUE(notes.empty()) << notes.front();
        EXPECT_FALSE(stats.Rebuilt);
        ExpectWhole(tree, units);
    }
}

TEST(IndexProcesses, ALookupWhileARefreshWritesSeesEachUnitWhole)
{
    TIndexTree tree;
    const auto units = WriteUnits(tree);
    TIdentifierIndex index(tree.DbPath());
    index.Refresh(units, {}, 2);
    // The prefix lookups' table of the first scope, out of date once the refresh changes it.
    index.PreparePrefixLookups();
    const auto changed = WriteUnits(tree, "b");

    std::atomic<bool> refreshing{true};
    std::thread refresh([&] {
        index.Refresh(changed, {}, 2);
        refreshing = false;
    });
    // Each answer is one look at the table: every unit in it exactly once, old or new.
    size_t lookups = 0, mixed = 0;
    while (refreshing || lookups == 0) {
        ++lookups;
        const std::vector<std::string> names = index.IdentifiersWithPrefix("Only");
        // The same from the one lookup of the identifiers with their declarations.
        std::vector<std::string> withPrefix;
        for (const auto& identifier : index.FindWithPrefix("Only", SIZE_MAX))
            if (identifier.Declarations.size() == 1)
                withPrefix.push_back(identifier.Name);
        const std::vector<std::string>* const lists[] = {&names, &withPrefix};
        for (const std::vector<std::string>* listed : lists) {
            const std::set<std::string> seen(listed->begin(), listed->end());
            for (int u = 0; u < kUnits; ++u)
                if (seen.count("Only" + std::to_string(u)) +
                        seen.count("Only" + std::to_string(u) + "b") !=
                    1)
                    ++mixed;
            if (listed->size() != size_t(kUnits))
                ++mixed;
        }
        if (index.Find("Shared").size() != size_t(kUnits))
            ++mixed;
        const auto shared = index.FindWithPrefix("Shared", 1);
        if (shared.size() != 1 || shared[0].Declarations.size() != size_t(kUnits))
            ++mixed;
    }
    refresh.join();
    EXPECT_EQ(mixed, 0u);
    ExpectWhole(tree, changed, "b");
}

} // namespace
} // namespace index_test

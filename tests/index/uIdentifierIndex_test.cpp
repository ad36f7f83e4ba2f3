// The index over real unit files: what a refresh reads again, and how Find and
// IdentifiersWithPrefix answer for the scope given.
#include "uIndexTree.h"

#include "index/uCompiledUnitReader.h"

#include <gtest/gtest.h>

#include <functional>

namespace index_test {
namespace {

using identifiers::TIdentifierIndex;
using identifiers::TIncludeSearch;
using identifiers::TRefreshStats;

// Three units and an include file that one of them reads in its interface part.
void WriteShop(TIndexTree& tree)
{
    // The expected answers rely on the layout of UnitSource: the first routine named is at 5:11,
    // the second at 6:11, and so on, a line each. Column 11 is what follows "procedure ".
    tree.Write("src/Money.pas", UnitSource("Money", {"Pay", "Refund"}));
    tree.Write("src/Basket.pas", "unit Basket;\n\ninterface\n\n{$I basket.inc}\n\n"
                                 "procedure Empty;\n\nimplementation\n\nend.\n");
    // Fill is declared in this file alone, so answering it takes following the include. The answer
    // names the unit Basket but gives the position in basket.inc.
    tree.Write("src/basket.inc", "procedure Fill;\n");
    tree.Write("lib/Stock.pp", UnitSource("Stock", {"Count", "Pay"}));
}

// The order matters: answers of equal merit follow it, so Pay is answered from Money before Stock.
// The include file is left out because it is no unit of its own.
const std::vector<std::string> kShop{"src/Money.pas", "src/Basket.pas", "lib/Stock.pp"};

// Each name gets its heading even when nothing is found, so "Pay:" with no line under it means
// that there was no answer.
std::string Answers(const TIndexTree& tree, const TIdentifierIndex& index,
                    const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + ":\n" + tree.Render(index.Find(name));
    return text;
}

TEST(IdentifierIndex, SecondRefreshOfAnUnchangedTreeReadsNothing)
{
    TIndexTree tree;
    WriteShop(tree);
    const std::vector<std::string> names{"Pay", "Fill", "Count"};
    std::string first;
    {
        // The block ends this index before the next one opens the same database, so whatever the
        // second one knows has to come from what was stored.
        TIdentifierIndex index(tree.DbPath());
        const TRefreshStats stats = index.Refresh(tree.Units(kShop), {}, 2);
        // Three units, not four files: the include file is read as part of Basket and does not
        // count by itself.
        EXPECT_EQ(stats.Read, 3u);
        first = Answers(tree, index, names);
    }
    EXPECT_EQ(first, "Pay:\n"
                     "Money procedure 5:11 src/Money.pas\n"
                     "Stock procedure 6:11 lib/Stock.pp\n"
                     "Fill:\n"
                     "Basket procedure 1:11 src/basket.inc\n"
                     "Count:\n"
                     "Stock procedure 5:11 lib/Stock.pp\n");
    TIdentifierIndex again(tree.DbPath());
    // Before its first refresh an index has no scope: it answers nothing.
    EXPECT_EQ(Answers(tree, again, {"Pay"}), "Pay:\n");
    const TRefreshStats stats = again.Refresh(tree.Units(kShop), {}, 2);
    EXPECT_EQ(stats.Units, 3u);
    EXPECT_EQ(stats.Read, 0u);
    EXPECT_EQ(stats.Removed, 0u);
    EXPECT_FALSE(stats.Rebuilt);
    // Comparing with the first answers shows that the stored rows are complete. The counts alone
    // would also be right for an index that read nothing and answered nothing.
    EXPECT_EQ(Answers(tree, again, names), first);
}

TEST(IdentifierIndex, ReadsAgainWhatChangedAndDropsWhatIsGone)
{
    // Change is made between two refreshes. Scope, Read and Removed belong to the second one, and
    // Answers to what the index says after it.
    struct TRow {
        const char* Name;
        std::function<void(TIndexTree&)> Change;
        std::vector<std::string> Scope;
        size_t Read, Removed;
        std::string Answers; // Pay, Fill, Count, Save
    };
    // When only basket.inc changes, Basket.pas is as it was, yet Read must be 1: a unit is out of
    // date when a file it includes is. The new text begins with an empty line, which puts Save at
    // 2:11.
    const std::vector<TRow> rows{
        {"a unit changed",
         [](TIndexTree& t) { t.Write("src/Money.pas", UnitSource("Money", {"Save"})); }, kShop, 1,
         0,
         "Pay:\nStock procedure 6:11 lib/Stock.pp\nFill:\n"
         "Basket procedure 1:11 src/basket.inc\nCount:\nStock procedure 5:11 lib/Stock.pp\n"
         "Save:\nMoney procedure 5:11 src/Money.pas\n"},
        {"an include file changed",
         [](TIndexTree& t) { t.Write("src/basket.inc", "\nprocedure Save;\n"); }, kShop, 1, 0,
         "Pay:\nMoney procedure 5:11 src/Money.pas\nStock procedure 6:11 lib/Stock.pp\nFill:\n"
         "Count:\nStock procedure 5:11 lib/Stock.pp\n"
         "Save:\nBasket procedure 2:11 src/basket.inc\n"},
        {"a unit removed",
         [](TIndexTree& t) { t.Remove("lib/Stock.pp"); },
         {"src/Money.pas", "src/Basket.pas"},
         0,
         1,
         "Pay:\nMoney procedure 5:11 src/Money.pas\nFill:\n"
         "Basket procedure 1:11 src/basket.inc\nCount:\nSave:\n"},
        {"a unit added",
         [](TIndexTree& t) {
             // Bank stands before Stock in this row's scope, so its Pay is answered between those
             // of Money and Stock, although it was stored last.
             t.Write("lib/Bank.pas", UnitSource("Bank", {"Save", "Pay"}));
         },
         {"src/Money.pas", "src/Basket.pas", "lib/Bank.pas", "lib/Stock.pp"},
         1,
         0,
         "Pay:\nMoney procedure 5:11 src/Money.pas\nBank procedure 6:11 lib/Bank.pas\n"
         "Stock procedure 6:11 lib/Stock.pp\nFill:\nBasket procedure 1:11 src/basket.inc\n"
         "Count:\nStock procedure 5:11 lib/Stock.pp\nSave:\nBank procedure 5:11 lib/Bank.pas\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TIndexTree tree;
        WriteShop(tree);
        // A temporary index fills the database and is gone at the end of the statement. The index
        // made after the change then starts from the stored rows, as a new run of the program
        // would.
        TIdentifierIndex(tree.DbPath()).Refresh(tree.Units(kShop), {}, 2);
        row.Change(tree);
        TIdentifierIndex index(tree.DbPath());
        const TRefreshStats stats = index.Refresh(tree.Units(row.Scope), {}, 2);
        EXPECT_EQ(stats.Read, row.Read);
        EXPECT_EQ(stats.Removed, row.Removed);
        EXPECT_EQ(Answers(tree, index, {"Pay", "Fill", "Count", "Save"}), row.Answers);
    }
}

// A unit's rows hold only while its include files would be found as they were: none appeared
// where the lookups looked before the file found (or where they looked in vain), and the search
// is the same. A unit without include files is kept whatever the search.
TEST(IdentifierIndex, ReadsAgainAUnitWhoseIncludeFilesWouldBeFoundElsewhere)
{
    // The include is all that the interface part holds, so any declaration answered for such a
    // unit must have come from the include file.
    auto unitWith = [](const std::string& name, const std::string& include) {
        return "unit " + name + ";\ninterface\n{$I " + include + "}\nimplementation\nend.\n";
    };
    // Turns folders relative to the tree into full paths and keeps their order, which decides
    // which of two files with the same name is found.
    auto dirs = [](TIndexTree& t, const std::vector<std::string>& relatives) {
        TIncludeSearch search;
        for (const std::string& r : relatives)
            search.UnitDirs.push_back(t.Path(r));
        return search;
    };
    // Dirs is the search of the first refresh, DirsAfter that of the later ones. Where Change does
    // nothing, the search is the only difference between them.
    struct TRow {
        const char* Name;
        std::string Unit; // the unit with the include, beside Plain.pas
        std::function<void(TIndexTree&)> Before, Change;
        std::vector<std::string> Dirs, DirsAfter; // the unit search folders, then and now
        std::vector<std::string> Names;
        std::string Answers;
    };
    const std::vector<TRow> rows{
        {"the missing include file now exists",
         "lib/uF.pas",
         [&](TIndexTree& t) { t.Write("lib/uF.pas", unitWith("uF", "uF.inc")); },
         [](TIndexTree& t) { t.Write("lib/uF.inc", "const FConst = 1;\n"); },
         {"lib"},
         {"lib"},
         {"FConst"},
         "FConst:\nuF constant 1:7 lib/uF.inc\n"},
        {"a nearer include file has appeared",
         "lib/uG.pas",
         [&](TIndexTree& t) {
             // At first uG.inc is missing in lib and found in far. When lib gets one, the file in
             // far is still there and unchanged, so checking only the file that was read would not
             // notice. The places that were looked at in vain count as well.
             t.Write("lib/uG.pas", unitWith("uG", "uG.inc"));
             t.Write("far/uG.inc", "const GFar = 1;\n");
         },
         [](TIndexTree& t) { t.Write("lib/uG.inc", "const GNear = 1;\n"); },
         {"lib", "far"},
         {"lib", "far"},
         {"GFar", "GNear"},
         "GFar:\nGNear:\nuG constant 1:7 lib/uG.inc\n"},
        {"the include's own folder has appeared",
         "lib/uK.pas",
         [&](TIndexTree& t) { t.Write("lib/uK.pas", unitWith("uK", "inc/uK.inc")); },
         [](TIndexTree& t) { t.Write("lib/inc/uK.inc", "const KConst = 1;\n"); },
         {"lib"},
         {"lib"},
         {"KConst"},
         "KConst:\nuK constant 1:7 lib/inc/uK.inc\n"},
        {"another search finds another file",
         "lib/uH.pas",
         [&](TIndexTree& t) {
             // Both files exist from the start and neither changes: only the move from incA to
             // incB makes the stored row wrong, so HA must go and HB appear.
             t.Write("lib/uH.pas", unitWith("uH", "uH.inc"));
             t.Write("incA/uH.inc", "const HA = 1;\n");
             t.Write("incB/uH.inc", "const HB = 1;\n");
         },
         [](TIndexTree&) {},
         {"lib", "incA"},
         {"lib", "incB"},
         {"HA", "HB"},
         "HA:\nHB:\nuH constant 1:7 incB/uH.inc\n"},
        {"a search with more folders finds what one without them missed",
         "rtl/unix/syscall.pp",
         [&](TIndexTree& t) {
             // The include file exists from the beginning, but in a folder that the first search
             // does not name. The unit is first stored without the constant and must be read again
             // once the folder is added.
             t.Write("rtl/unix/syscall.pp", unitWith("syscall", "sysnr.inc"));
             t.Write("rtl/linux/x86_64/sysnr.inc", "const\n  syscall_nr_exit = 60;\n");
         },
         [](TIndexTree&) {},
         {"rtl/unix", "rtl/objpas"},
         {"rtl/unix", "rtl/objpas", "rtl/linux/x86_64"},
         {"syscall.syscall_nr_exit"},
         "syscall.syscall_nr_exit:\nsyscall constant 2:3 rtl/linux/x86_64/sysnr.inc\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TIndexTree tree;
        row.Before(tree);
        // The folder of the unit under test, "rtl/unix" for "rtl/unix/syscall.pp", so that
        // Plain.pas lies beside it.
        const std::string plainDir = row.Unit.substr(0, row.Unit.rfind('/'));
        tree.Write(plainDir + "/Plain.pas", UnitSource("Plain", {"Pay"}));
        const auto units = tree.Units({row.Unit, plainDir + "/Plain.pas"});
        TIdentifierIndex(tree.DbPath()).Refresh(units, dirs(tree, row.Dirs), 2);
        row.Change(tree);
        TIdentifierIndex index(tree.DbPath());
        // One and not two: the unit with the include is read again while Plain.pas, which includes
        // nothing, is kept even where the search has changed.
        EXPECT_EQ(index.Refresh(units, dirs(tree, row.DirsAfter), 2).Read, 1u);
        EXPECT_EQ(Answers(tree, index, row.Names), row.Answers);
        // Nothing changed since: nothing is read.
        EXPECT_EQ(index.Refresh(units, dirs(tree, row.DirsAfter), 2).Read, 0u);
        // A refresh that reads nothing must leave the answers alone, so the rows in memory have to
        // survive it.
        EXPECT_EQ(Answers(tree, index, row.Names), row.Answers);
    }
}

// Another index on the same database (another process) reads a unit again for a change that
// the first one then finds already stored: the first answers from the new row, not its own.
TEST(IdentifierIndex, ARowAnotherIndexReadAgainReplacesTheOneInMemory)
{
    struct TRow {
        const char* Name;
        std::function<void(TIndexTree&)> Change;
        std::string Answers; // Fill, Save
    };
    const std::vector<TRow> rows{
        {"an include file changed",
         [](TIndexTree& t) { t.Write("lib/basket.inc", "\nprocedure Save;\n"); },
         "Fill:\nSave:\nBasket procedure 2:11 lib/basket.inc\n"},
        {"a nearer include file appeared",
         [](TIndexTree& t) { t.Write("src/basket.inc", "procedure Save;\n"); },
         "Fill:\nSave:\nBasket procedure 1:11 src/basket.inc\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TIndexTree tree;
        tree.Write("src/Basket.pas",
                   "unit Basket;\ninterface\n{$I basket.inc}\nimplementation\nend.\n");
        // Only lib has the include file at first, though src is searched before it. The second row
        // then puts a file of the same name in src, which takes its place.
        tree.Write("lib/basket.inc", "procedure Fill;\n");
        TIncludeSearch search;
        search.UnitDirs = {tree.Path("src"), tree.Path("lib")};
        const auto units = tree.Units({"src/Basket.pas"});
        TIdentifierIndex first(tree.DbPath());
        first.Refresh(units, search, 1);
        // The second refresh finds nothing to do, so the index now holds rows that it has already
        // found current. Those are the ones that must not be trusted after the change.
        first.Refresh(units, search, 1);
        row.Change(tree);
        // Plays the other process: it does the reading and stores the new row, leaving nothing for
        // the first index to read.
        EXPECT_EQ(TIdentifierIndex(tree.DbPath()).Refresh(units, search, 1).Read, 1u);
        // Zero reads is right here, but it must not be taken for "nothing changed": the row in the
        // database is newer than the one in memory and has to be loaded.
        EXPECT_EQ(first.Refresh(units, search, 1).Read, 0u);
        EXPECT_EQ(Answers(tree, first, {"Fill", "Save"}), row.Answers);
    }
}

TEST(IdentifierIndex, KeepsTheFilesOfOtherScopesWhileTheyExist)
{
    TIndexTree tree;
    WriteShop(tree);
    tree.Write("other/Ledger.pas", UnitSource("Ledger", {"Pay"}));
    TIdentifierIndex index(tree.DbPath());
    index.Refresh(tree.Units({"other/Ledger.pas"}), {}, 1);
    // Another project's scope: Ledger is not answered, but stays stored for its own project.
    EXPECT_EQ(index.Refresh(tree.Units(kShop), {}, 1).Removed, 0u);
    EXPECT_EQ(Answers(tree, index, {"Pay"}),
              "Pay:\nMoney procedure 5:11 src/Money.pas\nStock procedure 6:11 lib/Stock.pp\n");
    // Going back to the first scope costs no reading, since the rows of Ledger were kept while the
    // shop's scope was in use.
    EXPECT_EQ(index.Refresh(tree.Units({"other/Ledger.pas"}), {}, 1).Read, 0u);
    tree.Remove("other/Ledger.pas");
    // The file is gone from the disk, so its rows are dropped even though the scope refreshed here
    // never named it. Being out of scope alone does not remove a unit, as the earlier count of 0
    // shows.
    EXPECT_EQ(index.Refresh(tree.Units(kShop), {}, 1).Removed, 1u);
}

TEST(IdentifierIndex, FindsBestFirstAndWithinANamedUnit)
{
    TIndexTree tree;
    tree.Write("a/Shop.Money.pas", UnitSource("Shop.Money", {"Pay", "Money"}));
    tree.Write("b/Money.pas", UnitSource("Money", {"pay"}));
    tree.Write("c/Legacy.dcu", "not read");
    // b/Money.pas comes first, so its "pay" is expected ahead of the one in Shop.Money.
    const std::vector<std::string> scope{"b/Money.pas", "a/Shop.Money.pas", "c/Legacy.dcu"};
    TIdentifierIndex index(tree.DbPath());
    index.Refresh(tree.Units(scope), {}, 2);
    struct TRow {
        const char* Asked;
        const char* Answer;
    };
    // Case never matters, and the last dot parts the unit from the identifier. "Shop.Money.Money"
    // is thus Money in the unit Shop.Money, while "Shop.Money" asks for Money in a unit Shop,
    // which does not exist, and gets no answer. "Money.Pay" needs the whole unit name, so
    // Shop.Money does not match.
    const TRow rows[]{
        {"PAY", "Money procedure 5:11 b/Money.pas\nShop.Money procedure 5:11 a/Shop.Money.pas\n"},
        {"Money.Pay", "Money procedure 5:11 b/Money.pas\n"},
        {"shop.money.pay", "Shop.Money procedure 5:11 a/Shop.Money.pas\n"},
        {"Shop.Money.Money", "Shop.Money procedure 6:11 a/Shop.Money.pas\n"},
        {"Shop.Money", ""},
        {"Legacy.Pay", ""},
        {"Hidden", ""},
        {"Pay.", ""},
        {"", ""},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Asked);
        EXPECT_EQ(tree.Render(index.Find(row.Asked)), row.Answer);
    }
    // The scope's order decides what is best.
    index.Refresh(tree.Units({"a/Shop.Money.pas", "b/Money.pas"}), {}, 2);
    EXPECT_EQ(tree.Render(index.Find("Pay")),
              "Shop.Money procedure 5:11 a/Shop.Money.pas\nMoney procedure 5:11 b/Money.pas\n");
}

TEST(IdentifierIndex, APathThatIsNoTextIsKeptAsItsBytes)
{
    TIndexTree tree;
    // Latin-1 bytes in the folder's name: no UTF-8.
    const std::string folder = "caf\xe9";
    // One unit declares its routine itself and the other through an include file, so both kinds of
    // stored path are tried with these bytes.
    tree.Write(folder + "/Menu.pas", UnitSource("Menu", {"Order"}));
    tree.Write(folder + "/menu.inc", "procedure Serve;\n");
    tree.Write(folder + "/Kitchen.pas",
               "unit Kitchen;\ninterface\n{$I menu.inc}\nimplementation\nend.\n");
    const auto units = tree.Units({folder + "/Menu.pas", folder + "/Kitchen.pas"});
    TIdentifierIndex(tree.DbPath()).Refresh(units, {}, 1);
    TIdentifierIndex index(tree.DbPath());
    // Nothing is read only if the paths come back from the database byte for byte. A path altered
    // on the way would match no file in the scope, and its unit would be read again.
    EXPECT_EQ(index.Refresh(units, {}, 1).Read, 0u);
    EXPECT_EQ(tree.Render(index.Find("Order")) + tree.Render(index.Find("Serve")),
              "Menu procedure 5:11 caf\xe9/Menu.pas\nKitchen procedure 1:11 caf\xe9/menu.inc\n");
}

TEST(IdentifierIndex, ReadsEachKindOfUnitFileItsOwnWay)
{
    const std::string classes = std::string(TESSALY_FPC_UNITS_ROOT) + "/rtl/classes.ppu";
    if (std::string(TESSALY_FPC_UNITS_ROOT).empty() || !identifiers::CompiledUnitReaderAvailable())
        GTEST_SKIP() << "no installed compiled units, or no ppudump to read them";
    TIndexTree tree;
    // Declares TStringList as a procedure, so that the kind in the answer tells which file it came
    // from: a procedure from this source, a class from the compiled unit.
    tree.Write("src/Lists.pas", UnitSource("Lists", {"TStringList"}));
    // The name is there as plain text and the file comes first in the scope, yet it must give no
    // answer: the content of a .dcu is not searched.
    tree.Write("dcu/Strings.dcu", "TStringList");
    TIdentifierIndex index(tree.DbPath());
    std::vector<identifiers::TUnitFile> scope = tree.Units({"dcu/Strings.dcu", "src/Lists.pas"});
    scope.push_back({classes, "classes"});
    const identifiers::TRefreshStats stats = index.Refresh(scope, {}, 2);
    EXPECT_FALSE(stats.CompiledReaderMissing);
    std::string answers;
    // The compiled unit lies outside the tree, at a path that depends on the installation, so it
    // gets a fixed short name. For the others the tree's root and the slash after it are cut off.
    for (const auto& found : index.Find("tstringlist"))
        answers += found.UnitName + " " + identifiers::DeclKindName(found.Declaration.Kind) + " " +
                   (found.UnitFile == classes ? "classes.ppu"
                                              : found.UnitFile.substr(tree.Root().size() + 1)) +
                   "\n";
    // The compiled unit through its dumper; the .dcu by name only.
    EXPECT_EQ(answers, "Lists procedure src/Lists.pas\nClasses class classes.ppu\n");
}

TEST(IdentifierIndex, ListsTheScopesDistinctNamesWithAPrefix)
{
    TIndexTree tree;
    tree.Write("a/One.pas", UnitSource("One", {"PayNow", "payLater", "Print"}));
    tree.Write("b/Two.pas", UnitSource("Two", {"PAYNOW", "Paid", "Zap"}));
    tree.Write("c/Three.pas", UnitSource("Three", {"Payroll"}));
    TIdentifierIndex index(tree.DbPath());
    index.Refresh(tree.Units({"c/Three.pas"}), {}, 1);
    // Replaces the scope of the refresh before. Payroll from Three.pas stays stored but must no
    // longer be listed, which the prefix "Payr" checks below.
    index.Refresh(tree.Units({"a/One.pas", "b/Two.pas"}), {}, 1);
    auto joined = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += name + " ";
        return text;
    };
    // PayNow and PAYNOW are one name, spelled as in the first unit of the scope. The order ignores
    // case too: by bytes, payLater would come after PayNow.
    EXPECT_EQ(joined(index.IdentifiersWithPrefix("pa")), "Paid payLater PayNow ");
    // The limit cuts the sorted list, so one name for "PAY" is payLater, the first in order, and
    // not PayNow, the first declared.
    EXPECT_EQ(joined(index.IdentifiersWithPrefix("PAY", 1)), "payLater ");
    EXPECT_EQ(joined(index.IdentifiersWithPrefix("")), "Paid payLater PayNow Print Zap ");
    EXPECT_EQ(joined(index.IdentifiersWithPrefix("Payr")), "");
    // A limit of 0 means no names at all, not that there is no limit.
    EXPECT_EQ(joined(index.IdentifiersWithPrefix("pa", 0)), "");
}

// Forty units of forty routines each, every routine also declared by the next unit (so that a
// name has two answers), and one dotted unit name.
std::vector<identifiers::TUnitFile> WriteManyUnits(TIndexTree& tree)
{
    std::vector<std::string> files;
    // Unit u declares its own routines and those of unit u - 1, in turns. Routine5x3 is thus in
    // Unit5 and Unit6, while the routines of unit 39 are in one unit only. Unit 0 has 40 names and
    // the others have 80.
    for (int u = 0; u < 40; ++u) {
        std::vector<std::string> routines;
        for (int r = 0; r < 40; ++r) {
            routines.push_back("Routine" + std::to_string(u) + "x" + std::to_string(r));
            if (u > 0)
                routines.push_back("Routine" + std::to_string(u - 1) + "x" + std::to_string(r));
        }
        const std::string name = u == 7 ? "Shop.Unit7" : "Unit" + std::to_string(u);
        tree.Write("src/" + name + ".pas", UnitSource(name, routines));
        files.push_back("src/" + name + ".pas");
    }
    return tree.Units(files);
}

TEST(IdentifierIndex, LoadingOnlyForTheAskedNamesAnswersThemAsAWholeLoadDoes)
{
    TIndexTree tree;
    const std::vector<identifiers::TUnitFile> units = WriteManyUnits(tree);
    TIdentifierIndex whole(tree.DbPath());
    whole.Refresh(units, {}, 2);
    // Each of the 40 times 40 names counts once although most are declared twice, so a whole load
    // lists 1600.
    const size_t allNames = whole.IdentifiersWithPrefix("routine").size();
    // The last two sets hold questions without an answer, which must stay so: Unit3 declares the
    // routines of units 3 and 2 but not Routine9x9, there is no unit 40, and "Unit3" alone is a
    // unit's name, not an identifier.
    const std::vector<std::vector<std::string>> asked{
        {"Routine5x3"},
        {"ROUTINE0X0", "routine39x39"},
        {"Unit12.Routine11x4", "Shop.Unit7.Routine6x1", "Unit3.Routine9x9"},
        {"Hidden", "Routine40x0", "Unit3"},
    };
    for (const std::vector<std::string>& names : asked) {
        SCOPED_TRACE(names.front());
        TIdentifierIndex only(tree.DbPath());
        // Comes before Refresh, because it is the refresh that loads the rows and so needs to know
        // which names matter.
        only.LoadOnlyFor(names);
        EXPECT_EQ(only.Refresh(units, {}, 2).Read, 0u);
        EXPECT_EQ(Answers(tree, only, names), Answers(tree, whole, names));
        // Only the units that may declare them were loaded: two a name, and the filters' rare
        // false "may" (a unit holds 80 names).
        EXPECT_LE(only.IdentifiersWithPrefix("routine").size(), 80 * (2 * names.size() + 2));
        // Guards the check above: a bound that reached the full count would hold for a whole load
        // as well. One name gives 80 * 4 = 320 and three give 640, both well below 1600.
        EXPECT_LT(80 * (2 * names.size() + 2), allNames);
    }
    // A unit changed since is read again, and answers with what it declares now.
    tree.Write("src/Unit20.pas", UnitSource("Unit20", {"Fresh"}));
    TIdentifierIndex only(tree.DbPath());
    // The stored row of Unit20 knows nothing of "fresh", so passing the unit over for that reason
    // would lose the answer. Whether its file has changed must be looked at first.
    only.LoadOnlyFor({"fresh", "Routine20x0"});
    // Routine20x0 is then left in Unit21 alone, since Unit20 no longer declares it. It stands at
    // 6:11 there, after that unit's own Routine21x0.
    EXPECT_EQ(only.Refresh(units, {}, 2).Read, 1u);
    EXPECT_EQ(Answers(tree, only, {"fresh", "Routine20x0"}),
              "fresh:\nUnit20 procedure 5:11 src/Unit20.pas\n"
              "Routine20x0:\nUnit21 procedure 6:11 src/Unit21.pas\n");
}

// Operators are declared by symbols, not names: nobody can ask for `:=` or complete to it.
TEST(IdentifierIndex, OperatorsAreNotListedAsIdentifiers)
{
    TIndexTree tree;
    // The operators stand in the interface part between a type and a function, so both names being
    // listed shows that the operators are left out without losing what comes before or after them.
    tree.Write("a/Ops.pas", "unit Ops;\n\ninterface\n\ntype\n  TMoney = record end;\n\n"
                            "operator :=(A: Integer): TMoney;\n"
                            "operator *(A, B: TMoney): TMoney;\n"
                            "operator <=(A, B: TMoney): Boolean;\n"
                            "function Total: TMoney;\n\nimplementation\n\nend.\n");
    TIdentifierIndex index(tree.DbPath());
    index.Refresh(tree.Units({"a/Ops.pas"}), {}, 1);
    std::string names;
    for (const std::string& name : index.IdentifiersWithPrefix(""))
        names += name + " ";
    EXPECT_EQ(names, "TMoney Total ");
    // Find has to agree with the list: an operator's symbol is no identifier there either.
    EXPECT_EQ(tree.Render(index.Find(":=")), "");
}

} // namespace
} // namespace index_test

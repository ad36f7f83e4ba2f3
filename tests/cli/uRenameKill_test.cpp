// A rename killed at any moment leaves every unit that the project's files name complete on disk
// (the old one while a file still uses it, the new one once a file uses it), every other file
// either as it was or as the finished rename leaves it, and running the same command again
// finishes the rename.
#include "uEditCommands.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>

namespace cli_test {
namespace {

const std::vector<std::string> kArgs{"rename-unit", "--project", "Shop.dpr", "Money.pas", "Cash"};
const char* const kOthers[] = {"Basket.pas", "Receipt.pas", "Shop.Tax.pas", "Shop.dpr"};

// The shop before and after a finished rename.
struct TEnds {
    std::map<std::string, std::string> Before, After;
    std::string Money, Cash, Listing;
    qint64 RunNs = 0;
};

TEnds FinishedRun()
{
    TEnds e;
    TSampleTree done({"shop"});
    for (const char* name : kOthers)
        e.Before[name] = done.Read(name);
    e.Money = done.Read("Money.pas");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(done.Run(kArgs).Exit, 0);
    e.RunNs = timer.nsecsElapsed();
    for (const char* name : kOthers)
        e.After[name] = done.Read(name);
    e.Cash = done.Read("Cash.pas");
    e.Listing = done.Listing();
    return e;
}

// What a stopped run must leave, and that the same command (with the temporary folders in `tmp`)
// then finishes the rename.
void ExpectRecoverable(const TSampleTree& tree, const TEnds& e, const TTestTmpDir& tmp)
{
    const bool oldComplete = tree.Exists("Money.pas") && tree.Read("Money.pas") == e.Money;
    const bool newComplete = tree.Exists("Cash.pas") && tree.Read("Cash.pas") == e.Cash;
    EXPECT_TRUE(oldComplete || newComplete) << tree.Listing();
    for (const char* name : kOthers) {
        const std::string now = tree.Read(name);
        EXPECT_TRUE(now == e.Before.at(name) || now == e.After.at(name)) << name;
        // Each of these files names the unit (the project by its file): the one it names exists.
        if (now == e.Before.at(name)) {
            EXPECT_TRUE(oldComplete) << name << " still uses Money: " << tree.Listing();
        }
        if (now == e.After.at(name)) {
            EXPECT_TRUE(newComplete) << name << " uses Cash: " << tree.Listing();
        }
    }
    if (!tree.Exists("Money.pas"))
        return; // the rename is complete
    // A planted leftover of a writer killed in this folder earlier, which the rerun removes too.
    tree.Write(".Receipt.pas.tmp250237555", "left");
    TRun again = RunTessaly(kArgs, tree.Root(), {tmp.Env()});
    EXPECT_EQ(again.Exit, 0) << again.Err;
    // Written files have no name until they are put in place, but a kill between naming a
    // corrected file and renaming it over the old one leaves that name: the rerun removes it.
    EXPECT_EQ(tree.Listing(), e.Listing);
    EXPECT_FALSE(tree.Exists("Money.pas"));
    EXPECT_EQ(tree.Read("Cash.pas"), e.Cash);
    for (const char* name : kOthers)
        EXPECT_EQ(tree.Read(name), e.After.at(name)) << name;
}

// The tool stops itself with SIGKILL before the step the variable gives (each write of a file
// and each deletion is a step): every step boundary is tried once.
TEST(RenameUnitKill, KillBeforeEachStepLeavesAProjectThatARerunFinishes)
{
    const TEnds e = FinishedRun();
    const TTestTmpDir tmp;
    int steps = 0;
    for (;; ++steps) {
        SCOPED_TRACE("killed before step " + std::to_string(steps));
        ASSERT_LT(steps, 50) << "the run never finished";
        TSampleTree tree({"shop"});
        TRun r = RunTessaly(kArgs, tree.Root(),
                            {tmp.Env(), "TESSALY_RENAME_KILL_AT=" + std::to_string(steps)});
        if (r.Exit != -1) { // ran to the end: no step left to kill at
            EXPECT_EQ(r.Exit, 0) << r.Err;
            EXPECT_EQ(tree.Listing(), e.Listing);
            break;
        }
        EXPECT_EQ(r.Out, "");
        ExpectRecoverable(tree, e, tmp);
    }
    // The new unit, four corrected files and the old unit's deletion.
    EXPECT_EQ(steps, 6);
    // Each killed run left the copy its plan was made in: the next run removed it.
    tmp.ExpectSweptEmpty();
}

// A unit that many files use: their new bytes are written under names of their own (a write of
// many files names them from the start). Killed while it puts them in place, the rename leaves
// each file old or new, the rest of those names, and the old unit; the rerun finishes and removes
// the names.
TEST(RenameUnitKill, KillWhileManyFilesArePutInPlaceLeavesAProjectThatARerunFinishes)
{
    constexpr int cUnits = 40;
    const std::string base = "unit Base;\ninterface\nimplementation\nend.\n";
    auto unit = [](int i) {
        return "unit U" + std::to_string(i) + ";\ninterface\nuses Base;\nimplementation\nend.\n";
    };
    auto write = [&](const TSampleTree& tree) {
        std::string dpr = "program Big;\nuses\n  Base in 'Base.pas',\n";
        for (int i = 0; i < cUnits; ++i) {
            const std::string name = "U" + std::to_string(i);
            dpr += "  " + name + " in '" + name + ".pas'" + (i + 1 < cUnits ? ",\n" : ";\n");
            tree.Write(name + ".pas", unit(i));
        }
        tree.Write("Big.dpr", dpr + "begin\nend.\n");
        tree.Write("Base.pas", base);
    };
    const std::vector<std::string> args{"rename-unit", "--project", "Big.dpr", "Base.pas", "Cash"};
    TSampleTree done({});
    write(done);
    ASSERT_EQ(done.Run(args).Exit, 0);

    const TTestTmpDir tmp;
    TSampleTree tree({});
    write(tree);
    // Step 0 creates Cash.pas; Big.dpr and the units follow in path order.
    const TRun killed = RunTessaly(args, tree.Root(), {tmp.Env(), "TESSALY_RENAME_KILL_AT=20"});
    ASSERT_EQ(killed.Exit, -1) << killed.Err;
    EXPECT_EQ(tree.Read("Base.pas"), base);
    EXPECT_EQ(tree.Read("Cash.pas"), done.Read("Cash.pas"));
    int left = 0, renamed = 0;
    for (int i = 0; i < cUnits; ++i) {
        const std::string name = "U" + std::to_string(i) + ".pas", now = tree.Read(name);
        EXPECT_TRUE(now == unit(i) || now == done.Read(name)) << name << ": " << now;
        ++(now == unit(i) ? left : renamed);
    }
    EXPECT_GT(renamed, 0);
    EXPECT_GT(left, 0);
    EXPECT_NE(tree.Listing().find(".tmp"), std::string::npos) << tree.Listing();

    const TRun again = RunTessaly(args, tree.Root(), {tmp.Env()});
    EXPECT_EQ(again.Exit, 0) << again.Err;
    EXPECT_EQ(tree.Listing(), done.Listing());
    for (int i = 0; i < cUnits; ++i) {
        const std::string name = "U" + std::to_string(i) + ".pas";
        EXPECT_EQ(tree.Read(name), done.Read(name)) << name;
    }
    tmp.ExpectSweptEmpty();
}

TEST(RenameUnitKill, KillAtARandomMomentLeavesAProjectThatARerunFinishes)
{
    const TEnds e = FinishedRun();
    const TTestTmpDir tmp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", QString::fromStdString(tmp.Path()));
    std::mt19937 random(20261222);
    std::uniform_int_distribution<qint64> delay(0, e.RunNs + e.RunNs / 4);
    QStringList list;
    for (const std::string& a : kArgs)
        list << QString::fromStdString(a);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TSampleTree tree({"shop"});
        QProcess p;
        p.setProcessEnvironment(environment);
        p.setWorkingDirectory(QString::fromStdString(tree.Root()));
        p.start(QString::fromStdString(TessalyPath()), list);
        ASSERT_TRUE(p.waitForStarted());
        std::this_thread::sleep_for(std::chrono::nanoseconds(delay(random)));
        p.kill();
        p.waitForFinished();
        ExpectRecoverable(tree, e, tmp);
    }
    tmp.ExpectSweptEmpty();
}

} // namespace
} // namespace cli_test

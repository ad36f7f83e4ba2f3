// A rename killed at any moment leaves the old or the new unit complete on disk, and every other
// file either as it was or as the finished rename leaves it: never neither, never half. The
// project names a unit that is on disk.
#include "uEditCommands.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>

namespace cli_test {
namespace {

TEST(RenameUnitKill, OldOrNewUnitSurvivesAKillAtAnyPoint)
{
    const std::vector<std::string> args{"rename-unit", "--project", "Shop.dpr", "Money.pas",
                                        "Cash"};
    const char* const others[] = {"Basket.pas", "Receipt.pas", "Shop.Tax.pas", "Shop.dpr"};

    // A finished run: what each file becomes, and how long a run takes.
    TSampleTree done({"shop"});
    std::map<std::string, std::string> before, after;
    for (const char* name : others)
        before[name] = done.Read(name);
    const std::string money = done.Read("Money.pas");
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(done.Run(args).Exit, 0);
    const qint64 runNs = timer.nsecsElapsed();
    for (const char* name : others)
        after[name] = done.Read(name);
    const std::string cash = done.Read("Cash.pas");

    std::mt19937 random(20261222);
    std::uniform_int_distribution<qint64> delay(0, runNs + runNs / 4);
    QStringList list;
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TSampleTree tree({"shop"});
        QProcess p;
        p.setWorkingDirectory(QString::fromStdString(tree.Root()));
        p.start(QString::fromStdString(TessalyPath()), list);
        ASSERT_TRUE(p.waitForStarted());
        std::this_thread::sleep_for(std::chrono::nanoseconds(delay(random)));
        p.kill();
        p.waitForFinished();

        const bool oldComplete = tree.Exists("Money.pas") && tree.Read("Money.pas") == money;
        const bool newComplete = tree.Exists("Cash.pas") && tree.Read("Cash.pas") == cash;
        EXPECT_TRUE(oldComplete || newComplete) << tree.Listing();
        // Once the old unit is gone, the project names the new one.
        if (!tree.Exists("Money.pas")) {
            EXPECT_EQ(tree.Read("Shop.dpr"), after["Shop.dpr"]);
        }
        for (const char* name : others) {
            const std::string now = tree.Read(name);
            EXPECT_TRUE(now == before[name] || now == after[name]) << name;
        }
    }
}

} // namespace
} // namespace cli_test

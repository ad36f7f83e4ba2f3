// Two edits of one project at once, as real processes: the second waits for the first or is
// refused naming it, so that the project always ends as one order of the two leaves it (or as the
// one that ran alone leaves it), and it still builds.

#include "uEditCommands.h"

#include "tests/lazarus/uLazarusSamples.h"

#include "platform/uEditLock.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace cli_test;

namespace {

using TSnapshot = std::map<std::string, std::string>;

// The two renames take different units of one project, so each can run alone or after the other,
// in either order.
const std::vector<std::string> kToHello{"rename-unit", "--project", "Greeter.lpi", "greeting.pas",
                                        "Hello"};
const std::vector<std::string> kToYell{"rename-unit", "--project", "Greeter.lpi", "shout.pp",
                                       "Yell"};

QStringList ArgList(const std::vector<std::string>& args)
{
    QStringList list;
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    return list;
}

// The console sample after the renames `runs`, one after the other.
TSnapshot AfterRuns(const std::vector<std::vector<std::string>>& runs)
{
    // The tree starts empty because TSampleTree's own samples come from examples/cli-samples,
    // while this one is put in by lazarus_test::CopySample.
    TSampleTree tree(std::vector<std::string>{});
    lazarus_test::CopySample("console", tree.Root());
    for (const auto& args : runs) {
        TRun r = tree.Run(args);
        EXPECT_EQ(r.Exit, 0) << r.Err;
    }
    return tree.Snapshot();
}

// Both the exit status and the message must fit, so that a rename failing for some other reason is
// not counted as a refusal. The pid and the name of the busy file are left open, since either may
// differ from round to round.
bool RefusedAsBusy(int exit, const QByteArray& err)
{
    return exit == 1 && err.contains(" is being changed by tessaly rename-unit (pid ") &&
           err.endsWith("; try again when it has finished; nothing was changed\n");
}

// The states that may result are made first by running the renames one at a time. Each round then
// starts both on a fresh copy and compares the tree with the state that the two exit codes call
// for.
TEST(ConcurrentEdits, TwoRenamesOfOneProjectAtOnceEndInOneOrderOrARefusal)
{
    const TSnapshot both[] = {AfterRuns({kToHello, kToYell}), AfterRuns({kToYell, kToHello})};
    const TSnapshot helloOnly = AfterRuns({kToHello}), yellOnly = AfterRuns({kToYell});
    const bool haveFpc = !lazarus_test::Fpc().empty();
    // What the program prints before any rename is the reference for the builds below: renaming
    // units must not change it.
    std::string programOutput;
    if (haveFpc) {
        TSampleTree original(std::vector<std::string>{});
        lazarus_test::CopySample("console", original.Root());
        programOutput = lazarus_test::Build(original.Root(), "Greeter.lpr", {"src"}).Output;
    }
    // A round that fits neither outcome raises neither counter, so the sum at the end also shows
    // how many rounds went wrong.
    int orders = 0, refusals = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TSampleTree tree(std::vector<std::string>{});
        lazarus_test::CopySample("console", tree.Root());
        QProcess hello, yell;
        for (QProcess* p : {&hello, &yell})
            p->setWorkingDirectory(QString::fromStdString(tree.Root()));
        // Starting a process does not wait for it to end, so the two renames can overlap; which
        // one gets the lock first is left to chance, hence the many rounds.
        hello.start(QString::fromStdString(TessalyPath()), ArgList(kToHello));
        yell.start(QString::fromStdString(TessalyPath()), ArgList(kToYell));
        ASSERT_TRUE(hello.waitForFinished(60000) && yell.waitForFinished(60000));
        const QByteArray helloErr = hello.readAllStandardError(),
                         yellErr = yell.readAllStandardError();
        // The snapshot is taken only when both processes have ended, so no half-done edit can be
        // seen in it.
        const TSnapshot now = tree.Snapshot();
        if (hello.exitCode() == 0 && yell.exitCode() == 0) {
            EXPECT_TRUE(now == both[0] || now == both[1]) << tree.Listing();
            ++orders;
        } else if (hello.exitCode() == 0 && RefusedAsBusy(yell.exitCode(), yellErr)) {
            // The refused rename must have left no trace: the tree has to equal, in contents and
            // permissions, the one where the other rename ran alone.
            EXPECT_EQ(now, helloOnly);
            ++refusals;
        } else if (yell.exitCode() == 0 && RefusedAsBusy(hello.exitCode(), helloErr)) {
            EXPECT_EQ(now, yellOnly);
            ++refusals;
        } else {
            ADD_FAILURE() << "exit " << hello.exitCode() << ": " << helloErr.toStdString()
                          << "exit " << yell.exitCode() << ": " << yellErr.toStdString();
        }
        // Building is slow, so only rounds 9, 19 and 29 are built.
        if (haveFpc && round % 10 == 9) {
            const lazarus_test::TBuild build =
                lazarus_test::Build(tree.Root(), "Greeter.lpr", {"src"});
            EXPECT_TRUE(build.Built) << build.Log;
            EXPECT_EQ(build.Output, programOutput);
        }
    }
    EXPECT_EQ(orders + refusals, 30);
}

// The first edit is held in its check's build by a compiler that waits until it is killed; the
// edits that come meanwhile are refused (after a short wait), and change nothing.
TEST(ConcurrentEdits, AnEditOfAFileBeingChangedIsRefusedNamingTheOtherProcess)
{
    TSampleTree tree(std::vector<std::string>{});
    lazarus_test::CopySample("console", tree.Root());
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const std::string running = bin.path().toStdString() + "/running";
    if (::mkfifo(running.c_str(), 0600) != 0)
        GTEST_SKIP() << "no FIFO can be made here";
    // The script stands in for the compiler. Its first run leaves the marker file, writes its pid
    // to the FIFO and then becomes `sleep` through exec, which keeps that pid; so killing the pid
    // ends the very process being waited for.
    const std::string fpc = bin.path().toStdString() + "/fpc";
    // Only its first run waits: any later one fails at once.
    std::ofstream(fpc) << "#!/bin/sh\n[ -e '" << running << ".done' ] && exit 1\n: > '" << running
                       << ".done'\necho $$ > '" << running << "'\nexec sleep 600\n";
    ::chmod(fpc.c_str(), 0755);

    tree.Write("Console.groupproj",
               "<Project>\n  <ItemGroup>\n    <Projects Include=\"Greeter.lpi\" "
               "/>\n  </ItemGroup>\n</Project>\n");

    QProcess first;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The script's folder comes first in PATH, so a lookup of fpc by name meets it before an
    // installed compiler.
    environment.insert("PATH", bin.path() + ":" + environment.value("PATH"));
    first.setProcessEnvironment(environment);
    first.setWorkingDirectory(QString::fromStdString(tree.Root()));
    // The reading end is opened before the rename starts, without blocking: a plain open would
    // wait here for a writer, and the script's own open for writing waits until there is a reader.
    const int fifo = ::open(running.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo, 0);
    first.start(
        QString::fromStdString(TessalyPath()),
        ArgList({"rename-unit", "--verify", "--project", "Greeter.lpi", "greeting.pas", "Hello"}));
    // The pid arriving in the FIFO is the signal that the first rename has reached its build and
    // is held there; the edits below must not start earlier.
    pollfd ready{fifo, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 60000), 1) << "the compiler did not start";
    char pidText[32] = {};
    // One byte is kept back so that the zeroed buffer still ends in a null, which atol needs.
    ASSERT_GT(::read(fifo, pidText, sizeof pidText - 1), 0);
    ::close(fifo);
    const pid_t compiler = pid_t(std::atol(pidText));
    // The pid in the message is that of the tessaly process holding the files, not that of the
    // compiler it waits for.
    const std::string held = "is being changed by tessaly rename-unit (pid " +
                             std::to_string(first.processId()) +
                             "); try again when it has finished; nothing was changed\n";

    // Taken while the first rename is held, so whatever it has written so far is part of the state
    // that the refused edits must leave alone.
    const TSnapshot before = tree.Snapshot();
    struct TRow {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> expected; ///< the messages it may give (any file held will do)
    };
    // The rows reach the held files by different ways: through the project, its program, a group
    // around it, or a single source with no project named.
    const TRow rows[] = {
        {"a rename in the same project",
         kToYell,
         {"tessaly rename-unit: Greeter.lpi " + held, "tessaly rename-unit: Greeter.lpr " + held}},
        {"a rename through the project's program",
         {"rename-unit", "--project", "Greeter.lpr", "shout.pp", "Yell"},
         {"tessaly rename-unit: Greeter.lpi " + held, "tessaly rename-unit: Greeter.lpr " + held}},
        {"a rename through a group that holds the project",
         {"rename-unit", "--project", "Console.groupproj", "shout.pp", "Yell"},
         {"tessaly rename-unit: Greeter.lpi " + held, "tessaly rename-unit: Greeter.lpr " + held}},
        {"an addition in a file of the project",
         {"add-unit", "--project", "Greeter.lpi", "shout.pp", "Math"},
         {"tessaly add-unit: Greeter.lpi " + held, "tessaly add-unit: Greeter.lpr " + held}},
        {"an addition in the project's program, no project given",
         {"add-unit", "Greeter.lpr", "Math"},
         {"tessaly add-unit: Greeter.lpr " + held}},
        {"an addition in the unit being renamed, no project given",
         {"add-unit", "greeting.pas", "Math"},
         {"tessaly add-unit: greeting.pas " + held}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The holder sleeps far longer than this test would wait, so a short lock wait only brings
        // the refusal sooner.
        TRun r = RunTessaly(row.args, tree.Root(), {"TESSALY_LOCK_WAIT=0.2"});
        EXPECT_EQ(r.Exit, 1);
        EXPECT_EQ(r.Out, "");
        EXPECT_TRUE(std::find(row.expected.begin(), row.expected.end(), r.Err) !=
                    row.expected.end())
            << r.Err;
        EXPECT_EQ(tree.Snapshot(), before);
    }
    // A dry run writes nothing, so it does not wait.
    TRun dry =
        RunTessaly({"rename-unit", "--dry-run", "--project", "Greeter.lpi", "shout.pp", "Yell"},
                   tree.Root(), {"TESSALY_LOCK_WAIT=0"});
    // The first rename is still held at this point, so success shows that the dry run got by
    // without the lock.
    EXPECT_EQ(dry.Exit, 0) << dry.Err;

    ::kill(compiler, SIGKILL);
    // How the first rename exits once its compiler is killed is not checked. It only has to end,
    // after which the same rename that was refused above must go through.
    ASSERT_TRUE(first.waitForFinished(60000));
    TRun after = tree.Run(kToYell);
    EXPECT_EQ(after.Exit, 0) << after.Err;
}

// A rename reads the project before it waits for the lock: a project changed meanwhile (here a
// unit added to it, which uses the renamed one, while this process holds the lock) is read again
// once the lock is taken, and the new unit is corrected too.
TEST(ConcurrentEdits, AProjectChangedWhileTheRenameWaitsForTheLockIsReadAgain)
{
    TSampleTree tree(std::vector<std::string>{});
    tree.Write("Old.pas", "unit Old;\n\ninterface\n\nimplementation\n\nend.\n");
    tree.Write("Late.pas", "unit Late;\n\ninterface\n\nuses Old;\n\nimplementation\n\nend.\n");
    tree.Write("App.dpr", "program App;\n\nuses\n  Old in 'Old.pas';\n\nbegin\nend.\n");
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0)
        GTEST_SKIP() << "no inotify here";
    // IN_CLOSE_NOWRITE reports that a file opened only for reading was closed. The watch is set
    // before the rename starts, so its first reading cannot be missed.
    ASSERT_GE(::inotify_add_watch(watch, tree.Path("App.dpr").c_str(), IN_CLOSE_NOWRITE), 0);
    platform::TEditLock lock;
    std::string error;
    ASSERT_TRUE(lock.Acquire({tree.Path("App.dpr")}, "the test", nullptr, &error)) << error;

    QProcess rename;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The wait is long enough for the test to change the project while the rename is held up,
    // instead of the rename giving up.
    environment.insert("TESSALY_LOCK_WAIT", "60");
    rename.setProcessEnvironment(environment);
    rename.setWorkingDirectory(QString::fromStdString(tree.Root()));
    rename.start(QString::fromStdString(TessalyPath()),
                 ArgList({"rename-unit", "--project", "App.dpr", "Old.pas", "New"}));
    // Its first reading of the project is over (the file is closed) before it can take the lock.
    pollfd read{watch, POLLIN, 0};
    ASSERT_EQ(::poll(&read, 1, 60000), 1) << "the rename did not read the project";
    ::close(watch);
    // The project must change before the lock is released; otherwise the rename could go on with a
    // first reading that was still right, and the test would prove nothing.
    tree.Write("App.dpr", "program App;\n\nuses\n  Old in 'Old.pas',\n  Late in 'Late.pas';\n\n"
                          "begin\nend.\n");
    lock.Release();
    ASSERT_TRUE(rename.waitForFinished(60000));
    const std::string out = rename.readAllStandardOutput().toStdString();
    EXPECT_EQ(rename.exitCode(), 0) << rename.readAllStandardError().toStdString();
    // Position 5:6 is the name after "uses " on the fifth line of Late.pas. That unit joined the
    // project only after the first reading, so this message needs the second one.
    EXPECT_NE(out.find("Late.pas:5:6: Replaced Old with New"), std::string::npos) << out;
    EXPECT_EQ(tree.Read("Late.pas"),
              "unit Late;\n\ninterface\n\nuses New;\n\nimplementation\n\nend.\n");
    // The entry for Late, written while the rename waited, must still be there: writing back the
    // text of the first reading would have lost it.
    EXPECT_EQ(tree.Read("App.dpr"), "program App;\n\nuses\n  New in 'New.pas',\n  Late in "
                                    "'Late.pas';\n\nbegin\nend.\n");
}

} // namespace

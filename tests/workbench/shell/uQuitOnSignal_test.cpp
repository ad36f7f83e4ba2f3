// The workbench binary ended by SIGTERM or SIGINT: the normal shutdown runs (the add-in's
// terminate procedure, then the window, then the library), no question is asked about an unsaved
// buffer, and the process exits with status 0.
#include "uShellTestUtil.h"

#include "tests/addin/uTestAddin.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace shelltest;

const char* const UnitText = "unit Unit1;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n";

TEST(QuitOnSignal, EndsTheWorkbenchThroughItsShutdown)
{
    struct {
        const char* name;
        int signal;
    } rows[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TTempDir dir;
        const std::string unit = dir.Write("Unit1.pas", UnitText);
        const std::string log = (dir.Path() / "addin.log").string();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.Path() / "config").string()));
        env.insert(testaddin::LogVariable, QString::fromStdString(log));
        env.insert(testaddin::EditVariable, QString::fromStdString(unit));
        QProcess workbench;
        workbench.setProcessEnvironment(env);
        workbench.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        workbench.start(TESSALY_BINARY_DIR "/bin/workbench",
                        {"--expert", QString::fromStdString(TestAddinPath())});
        ASSERT_TRUE(workbench.waitForStarted(5000));

        // The add-in is loaded and bound: the workbench is up, its handlers installed.
        const bool up = QTest::qWaitFor(
            [&] { return ReadFile(log).find("bind\n") != std::string::npos; }, 10000);
        if (!up) {
            workbench.kill();
            workbench.waitForFinished();
        }
        ASSERT_TRUE(up) << ReadFile(log);

        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(::kill(pid_t(workbench.processId()), row.signal), 0);
        const bool ended = workbench.waitForFinished(5000);
        if (!ended) {
            workbench.kill();
            workbench.waitForFinished();
        }
        ASSERT_TRUE(ended) << "still running (a question asked?)";
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_EQ(workbench.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(workbench.exitCode(), 0);
        EXPECT_EQ(ReadFile(log), "init\nedited\nbind\nterminate mainform=yes\nbinding destroyed\n"
                                 "unload mainform=no\n");
        EXPECT_EQ(ReadFile(unit), UnitText) << "the unsaved change is dropped";
    }
}

} // namespace

// A real compiler judges the edits: small programs written for this purpose are renamed or
// extended through the helpers on the workbench core, saved, and built with Free Pascal in
// Delphi mode; they must build and print what they printed before.

#include "uEditingHost.h"

#include "editing/uAddUnitHelper.h"
#include "editing/uRenameUnitHelper.h"
#include "ide/uIDEHelpers.h"
#include "platform/uDialogs.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace editing_test;

namespace {

namespace fs = std::filesystem;

struct TRun {
    bool Built = false;
    std::string Log;    ///< the compiler's output
    std::string Output; ///< what the program printed
};

std::string Fpc()
{
    return QStandardPaths::findExecutable("fpc").toStdString();
}

// Builds `program` of the host's folder into a fresh output folder inside it and runs it.
TRun BuildAndRun(TEditingHost& host, const std::string& program, const std::string& outDir)
{
    TRun run;
    fs::create_directories(host.Path(outDir));
    QProcess fpc;
    fpc.setWorkingDirectory(host.Dir.path());
    fpc.setProcessChannelMode(QProcess::MergedChannels);
    fpc.start(QString::fromStdString(Fpc()),
              {"-Mdelphi", "-FE" + QString::fromStdString(host.Path(outDir)),
               "-FU" + QString::fromStdString(host.Path(outDir)), QString::fromStdString(program)});
    if (!fpc.waitForFinished(120000))
        return run;
    run.Log = fpc.readAll().toStdString();
    if (fpc.exitStatus() != QProcess::NormalExit || fpc.exitCode() != 0)
        return run;
    run.Built = true;
    QProcess exe;
    exe.start(QString::fromStdString(host.Path(outDir + "/" + fs::path(program).stem().string())),
              {});
    exe.waitForFinished(30000);
    run.Output = exe.readAllStandardOutput().toStdString();
    return run;
}

void CopyExamples(TEditingHost& host)
{
    for (const auto& entry :
         fs::directory_iterator(fs::path(TESSALY_SOURCE_DIR) / "examples" / "fpc-judge"))
        fs::copy_file(entry.path(), host.Path(entry.path().filename().string()));
}

TEST(FpcJudge, RenamedUnitStillBuilds)
{
    if (Fpc().empty())
        GTEST_SKIP() << "fpc is not installed";
    TEditingHost host;
    CopyExamples(host);
    TRun before = BuildAndRun(host, "Judge.dpr", "before");
    ASSERT_TRUE(before.Built) << before.Log;
    ASSERT_EQ("Hello, world\ngreeted 3 times\n", before.Output);

    std::string error;
    ASSERT_TRUE(host.Core.OpenProject(host.Path("Judge.dpr"), true, &error)) << error;
    ota::TComPtr<ota::IOTAModule> module = host.Core.OpenFile(host.Path("uGreeting.pas"), &error);
    ASSERT_TRUE(module) << error;
    host.SaveAs = "uHello.pas";
    host.Answers = {platform::IDYES};
    lokset::TRenameUnitHelper(module.Get()).Execute();
    ASSERT_TRUE(host.Core.SaveAll(&error)) << error;

    EXPECT_FALSE(fs::exists(host.Path("uGreeting.pas")));
    EXPECT_EQ("uCounter.pas:14:3 Rename Unit: Replaced uGreeting with uHello", host.MessageLines());
    TRun after = BuildAndRun(host, "Judge.dpr", "after");
    ASSERT_TRUE(after.Built) << after.Log;
    EXPECT_EQ(before.Output, after.Output);
}

TEST(FpcJudge, AddedUnitsMakeItBuild)
{
    if (Fpc().empty())
        GTEST_SKIP() << "fpc is not installed";
    TEditingHost host;
    CopyExamples(host);
    // The judge itself: without the two names the program does not build.
    ASSERT_FALSE(BuildAndRun(host, "ShoutJudge.dpr", "before").Built);

    std::string error;
    ASSERT_TRUE(host.Core.OpenProject(host.Path("ShoutJudge.dpr"), true, &error)) << error;
    ota::TComPtr<ota::IOTAModule> program = host.Core.FindModule(host.Path("ShoutJudge.dpr"));
    ASSERT_TRUE(program);
    lokset::TAddUnitHelper(lokset::GetSourceEditor(program.Get()).Get())
        .AddUnit("uShout", lokset::usProgram);
    ota::TComPtr<ota::IOTAModule> unit = host.Core.OpenFile(host.Path("uShout.pas"), &error);
    ASSERT_TRUE(unit) << error;
    lokset::TAddUnitHelper(lokset::GetSourceEditor(unit.Get()).Get())
        .AddUnit("SysUtils", lokset::usImplementation);
    ASSERT_TRUE(host.Core.SaveAll(&error)) << error;

    TRun after = BuildAndRun(host, "ShoutJudge.dpr", "after");
    ASSERT_TRUE(after.Built) << after.Log;
    EXPECT_EQ("HELLO!\n", after.Output);
}

TEST(FpcJudge, MovedOnlyEntryStillBuilds)
{
    if (Fpc().empty())
        GTEST_SKIP() << "fpc is not installed";
    TEditingHost host;
    CopyExamples(host);
    std::string error;
    ASSERT_TRUE(host.Core.OpenProject(host.Path("Judge.dpr"), true, &error)) << error;
    ota::TComPtr<ota::IOTAModule> unit = host.Core.OpenFile(host.Path("uCounter.pas"), &error);
    ASSERT_TRUE(unit) << error;
    // The implementation's only entry moves to the interface: its whole clause goes.
    host.Answers = {platform::IDYES};
    lokset::TAddUnitHelper(lokset::GetSourceEditor(unit.Get()).Get())
        .AddUnit("uGreeting", lokset::usInterface);
    EXPECT_EQ(
        "unit uCounter;\n\ninterface\n\nuses\n  SysUtils, uGreeting;\n\n{ Counts how often Greeting was called. }\n"
        "function GreetTimes(Count: Integer): Integer;\n\nimplementation\n\n\n\nfunction GreetTimes(",
        host.Text("uCounter.pas").substr(0, 183));
    ASSERT_TRUE(host.Core.SaveAll(&error)) << error;

    TRun after = BuildAndRun(host, "Judge.dpr", "after");
    ASSERT_TRUE(after.Built) << after.Log;
    EXPECT_EQ("Hello, world\ngreeted 3 times\n", after.Output);
}

} // namespace

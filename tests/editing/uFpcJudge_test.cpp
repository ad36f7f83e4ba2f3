// A real compiler judges the edits: small programs written for this purpose are renamed or
// extended through the helpers on the workbench core, saved, and built with Free Pascal in
// Delphi mode; they must build and print what they printed before.

#include "uEditingHost.h"

#include "editing/uAddUnitHelper.h"
#include "editing/uRenameUnitHelper.h"
#include "ide/uIDEHelpers.h"
#include "pascal/uUsesParser.h"
#include "platform/uDialogs.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace editing_test;

namespace {

namespace fs = std::filesystem;

// The defaults describe a failure: a build that times out leaves all three as they are, and one
// that fails fills only Log.
struct TRun {
    bool Built = false;
    std::string Log;    ///< the compiler's output
    std::string Output; ///< what the program printed
};

// Searches the PATH and gives an empty string when there is no compiler, which the tests use to
// decide whether to skip.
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
    // The program is passed by its bare name, so the compiler has to run in the host's folder to
    // find it and the units beside it.
    fpc.setWorkingDirectory(host.Dir.path());
    // Errors and normal output go into one stream, so Log holds everything the compiler said in
    // its order.
    fpc.setProcessChannelMode(QProcess::MergedChannels);
    // Executable and compiled units both go to the output folder. With a different folder for the
    // build before an edit and the one after it, the second cannot pick up units compiled by the
    // first.
    fpc.start(QString::fromStdString(Fpc()),
              {"-Mdelphi", "-FE" + QString::fromStdString(host.Path(outDir)),
               "-FU" + QString::fromStdString(host.Path(outDir)), QString::fromStdString(program)});
    if (!fpc.waitForFinished(120000))
        return run;
    run.Log = fpc.readAll().toStdString();
    // The exit code means something only after a normal exit, so a crashed compiler is caught by
    // the status first.
    if (fpc.exitStatus() != QProcess::NormalExit || fpc.exitCode() != 0)
        return run;
    run.Built = true;
    QProcess exe;
    // The executable carries the program's name without its extension: "Judge.dpr" built into
    // "before" is started as "before/Judge".
    exe.start(QString::fromStdString(host.Path(outDir + "/" + fs::path(program).stem().string())),
              {});
    // Built speaks of the compile alone. How the program itself ended is not recorded, so callers
    // judge the run by comparing Output.
    exe.waitForFinished(30000);
    run.Output = exe.readAllStandardOutput().toStdString();
    return run;
}

// Compiles the unit `file` of `dir` with Free Pascal in Delphi mode into the fresh output folder
// `out` inside `dir`; "" when it builds, else the compiler's output.
std::string CompileUnit(const fs::path& dir, const std::string& file, const std::string& out,
                        const QStringList& options)
{
    fs::create_directories(dir / out);
    QProcess fpc;
    fpc.setWorkingDirectory(QString::fromStdString(dir.string()));
    fpc.setProcessChannelMode(QProcess::MergedChannels);
    // The row's options come after the fixed ones and before the file name, which is relative to
    // the working folder set above.
    fpc.start(QString::fromStdString(Fpc()),
              QStringList{"-Mdelphi", "-FU" + QString::fromStdString((dir / out).string())}
                  << options << QString::fromStdString(file));
    // The callers compare the result with "", so a timeout has to come back as some text to count
    // as a failure.
    if (!fpc.waitForFinished(120000))
        return "fpc did not finish";
    if (fpc.exitStatus() == QProcess::NormalExit && fpc.exitCode() == 0)
        return "";
    const std::string log = fpc.readAll().toStdString();
    // A failure without any output still needs a non-empty result, or it would read as a
    // successful build.
    return log.empty() ? "fpc failed" : log;
}

// The two configurations a conditional list is built in: each branch of the rows' conditionals
// is taken in one of them.
const std::vector<std::pair<std::string, QStringList>> Branches = {
    {"X and FPC defined", {"-dX"}},
    {"neither X nor FPC defined", {"-uFPC"}},
};

// Binary mode writes the bytes as given, so the CR LF line ends in the rows reach the compiler
// unchanged.
void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Works on copies, so renames and saves leave the source tree alone. copy_file throws when the
// target exists, so call this once for a host, before files of the same names are written.
void CopyExamples(TEditingHost& host)
{
    for (const auto& entry :
         fs::directory_iterator(fs::path(TESSALY_SOURCE_DIR) / "examples" / "fpc-judge"))
        fs::copy_file(entry.path(), host.Path(entry.path().filename().string()));
}

// Builds the program, renames one of its units through the command, then builds again from disk
// without calling SaveAll. The old source is gone by then and its compiled form lies only in the
// "before" folder, so a reference left to the old name would break the second build.
TEST(FpcJudge, RenamedUnitStillBuilds)
{
    if (Fpc().empty())
        GTEST_SKIP() << "fpc is not installed";
    TEditingHost host;
    CopyExamples(host);
    TRun before = BuildAndRun(host, "Judge.dpr", "before");
    ASSERT_TRUE(before.Built) << before.Log;
    // Pins the starting output as well, so the comparison at the end cannot pass on two empty
    // outputs.
    ASSERT_EQ("Hello, world\ngreeted 3 times\n", before.Output);

    std::string error;
    ASSERT_TRUE(host.Core.OpenProject(host.Path("Judge.dpr"), true, &error)) << error;
    ota::TComPtr<ota::IOTAModule> module = host.Core.OpenFile(host.Path("uGreeting.pas"), &error);
    ASSERT_TRUE(module) << error;
    // The new name and the answer must be in place before Execute, because the host replies from
    // this script while the command runs.
    host.SaveAs = "uHello.pas";
    host.Answers = {platform::IDYES};
    lokset::TRenameUnitHelper(module.Get()).Execute();
    // Built from what is on disk at once, as after a kill or a Discard: the rename has saved
    // every file it changed before it deleted the old one.
    EXPECT_FALSE(fs::exists(host.Path("uGreeting.pas")));
    // One message for each of the two files that named the unit, with its line and column.
    EXPECT_EQ("Judge.dpr:6:3 Rename Unit: Replaced uGreeting with uHello\n"
              "uCounter.pas:14:3 Rename Unit: Replaced uGreeting with uHello",
              host.MessageLines());
    TRun after = BuildAndRun(host, "Judge.dpr", "after");
    ASSERT_TRUE(after.Built) << after.Log;
    EXPECT_EQ(before.Output, after.Output);
}

// Two names are missing in two different places: the program lacks uShout, and uShout itself lacks
// SysUtils in its implementation. Both additions are needed before the build can succeed.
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
    // Opening the project has already loaded the program's module, so it is looked up here rather
    // than opened again.
    ota::TComPtr<ota::IOTAModule> program = host.Core.FindModule(host.Path("ShoutJudge.dpr"));
    ASSERT_TRUE(program);
    lokset::TAddUnitHelper(lokset::GetSourceEditor(program.Get()).Get())
        .AddUnit("uShout", lokset::usProgram);
    ota::TComPtr<ota::IOTAModule> unit = host.Core.OpenFile(host.Path("uShout.pas"), &error);
    ASSERT_TRUE(unit) << error;
    lokset::TAddUnitHelper(lokset::GetSourceEditor(unit.Get()).Get())
        .AddUnit("SysUtils", lokset::usImplementation);
    // The helpers change editor buffers while the compiler reads files, so the additions must be
    // saved before the build.
    ASSERT_TRUE(host.Core.SaveAll(&error)) << error;

    TRun after = BuildAndRun(host, "ShoutJudge.dpr", "after");
    ASSERT_TRUE(after.Built) << after.Log;
    EXPECT_EQ("HELLO!\n", after.Output);
}

// Adding a unit to the interface that the implementation already uses moves it there. Here it is
// the only entry below, so the keyword and semicolon have to go with it: an empty uses clause
// would not compile.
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
    // The 183 characters compared end at the opening parenthesis of the second GreetTimes. The
    // three empty lines after "implementation" are what remains around the removed clause.
    EXPECT_EQ(
        "unit uCounter;\n\ninterface\n\nuses\n  SysUtils, uGreeting;\n\n{ Counts how often Greeting was called. }\n"
        "function GreetTimes(Count: Integer): Integer;\n\nimplementation\n\n\n\nfunction GreetTimes(",
        host.Text("uCounter.pas").substr(0, 183));
    ASSERT_TRUE(host.Core.SaveAll(&error)) << error;

    TRun after = BuildAndRun(host, "Judge.dpr", "after");
    ASSERT_TRUE(after.Built) << after.Log;
    EXPECT_EQ("Hello, world\ngreeted 3 times\n", after.Output);
}

// What taking an entry out of an implementation list leaves: every branch of its conditionals
// still builds, and the text is what the row expects (or the entry is refused, nothing taken).
TEST(FpcJudge, EntryTakenOutOfAListLeavesItBuilding)
{
    // Stands in the After column for a list that must be left alone. It is compared only when no
    // extent is found.
    const std::string Refused = "(refused)";
    // `|` marks the entry taken out; After is the list left behind.
    struct TRow {
        const char* Name;
        // Exactly one `|`, directly before the entry's name. It is removed before the text is
        // parsed or compiled.
        std::string Marked;
        std::string After;
    } rows[] = {
        {"first", "uses |A, B, C;", "uses B, C;"},
        {"first, its comment before the comma", "uses |A {a}, B;", "uses B;"},
        {"first, the next one's comment after the comma", "uses |A, (* b *) B;", "uses (* b *) B;"},
        {"first, the comment that ends its line", "uses\r\n  |A, // a\r\n  B;", "uses\r\n  B;"},
        {"first, the next one's comment line", "uses\r\n  |A,\r\n  { b }\r\n  B;",
         "uses\r\n  { b }\r\n  B;"},
        {"first, before a conditional comma", "uses |B {$IFDEF FPC}, C{$ENDIF};", Refused},
        {"first, before a conditional entry", "uses |A,{$IFDEF X} B,{$ENDIF} C;",
         "uses {$IFDEF X} B,{$ENDIF} C;"},
        {"first, conditional", "uses {$IFDEF X} |A, {$ENDIF} B;", "uses {$IFDEF X} {$ENDIF} B;"},
        {"first, one branch of two", "uses {$IFDEF X} |A {$ELSE} B {$ENDIF}, C;", Refused},
        {"middle", "uses A, |B, C;", "uses A, C;"},
        {"middle, conditional", "uses A, {$IFDEF X} |B, {$ENDIF} C;",
         "uses A, {$IFDEF X} {$ENDIF} C;"},
        {"middle, before a conditional comma", "uses A, |B {$IFDEF X}, C{$ENDIF}, D;",
         "uses A {$IFDEF X}, C{$ENDIF}, D;"},
        {"middle, comments on both sides", "uses A, // a\r\n  |B, // b\r\n  C;",
         "uses A, // a\r\n  C;"},
        {"middle, before an else branch",
         "uses A,\r\n  {$IFDEF X}\r\n  |B,\r\n  {$ELSE}\r\n  C,\r\n  {$ENDIF}\r\n  D;",
         "uses A,\r\n  {$IFDEF X}\r\n  {$ELSE}\r\n  C,\r\n  {$ENDIF}\r\n  D;"},
        {"last", "uses A, B, |C;", "uses A, B;"},
        {"last, after a conditional entry", "uses B, {$IFDEF FPC} C, {$ENDIF} |D;", Refused},
        {"last, after a conditional comma", "uses A {$IFDEF X}, B{$ENDIF}, |C;",
         "uses A {$IFDEF X}, B{$ENDIF};"},
        {"last, conditional", "uses A {$IFDEF X}, |B{$ENDIF};", "uses A {$IFDEF X}{$ENDIF};"},
        {"last, one branch with its own comma", "uses A {$IFDEF X}, |B {$ELSE}, C {$ENDIF};",
         "uses A {$IFDEF X} {$ELSE}, C {$ENDIF};"},
        {"last, the other branch", "uses A {$IFDEF X}, B {$ELSE}, |C {$ENDIF};",
         "uses A {$IFDEF X}, B {$ELSE} {$ENDIF};"},
        {"last, its comment before it", "uses A, {b} |B;", "uses A;"},
        {"last, after the comment that ends the line before", "uses\r\n  A, // a\r\n  |B;",
         Refused},
        {"last, its comment line", "uses\r\n  A,\r\n  (* b *)\r\n  |B;", "uses\r\n  A;"},
        {"last, the comment before the comma stays", "uses A {a}, |B;", "uses A {a};"},
        {"last, its slash comment after it", "uses\r\n  A,\r\n  |B // b\r\n  ;",
         "uses\r\n  A // b\r\n  ;"},
        {"only", "uses |A;", ""},
        {"only, with comments", "uses { a } |A // a\r\n  ;", ""},
        {"only, in a conditional clause", "{$IFDEF X} uses |A; {$ENDIF}", "{$IFDEF X}  {$ENDIF}"},
        {"only on one branch", "uses {$IFDEF X} A, {$ENDIF} |B;", Refused},
        {"only, a directive in its clause", "uses {$R+} |A;", Refused},
    };
    // This test does not skip without a compiler: the text expectations are checked regardless,
    // and only the builds depend on it.
    const bool judge = !Fpc().empty();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    // Empty units for the names used in the rows, so that a list fails to build because of its own
    // syntax and not because of a missing unit.
    for (const char* unit : {"A", "B", "C", "D"})
        WriteFile(root / (std::string(unit) + ".pas"),
                  "unit " + std::string(unit) +
                      ";\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n");
    // Head and tail put the list into the implementation section of an otherwise empty unit. The
    // marker's index in the row is therefore shifted by the head's length.
    const std::string head = "unit uList;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\n";
    const std::string tail = "\r\n\r\nend.\r\n";
    int rowIndex = 0;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Row, stage and configuration together name the output folder, such as "out0before1", so
        // no build finds a compiled uList from another.
        const std::string out = "out" + std::to_string(rowIndex++);
        std::string list = row.Marked;
        const size_t bar = list.find('|');
        list.erase(bar, 1);
        const std::string text = head + list + tail;
        // Goes in as the entry's position and may come back smaller, when the comma before the
        // entry has to go too. For "uses A, |B {$IFDEF X}, C{$ENDIF}, D;" the marker is at 8 in
        // the row. The start moves back to 6 and the end is 9, so ", B" is cut and the conditional
        // comma now follows A.
        int32_t start = static_cast<int32_t>(head.size() + bar);
        const int32_t end = pascal::UsesEntryExtent(text, start);
        std::string left = text;
        // -1 means the entry cannot be taken out. The start must then be unchanged, and `left`
        // stays equal to the whole text.
        if (end == -1) {
            EXPECT_EQ(start, static_cast<int32_t>(head.size() + bar));
            EXPECT_EQ(Refused, row.After);
        } else {
            ASSERT_LE(start, end);
            // The extent is half open: the character at `end` is the first one kept.
            left = text.substr(0, start) + text.substr(end);
            EXPECT_EQ(head + row.After + tail, left);
        }
        if (!judge)
            continue;
        // A cut can be right on one branch and leave a missing or doubled comma on the other, so
        // both configurations are compiled.
        for (size_t b = 0; b < Branches.size(); ++b) {
            SCOPED_TRACE(Branches[b].first);
            WriteFile(root / "uList.pas", text);
            // Proves the row before the cut is judged, so a later failure can only come from the
            // cut. A failure here ends the whole test, not just the row.
            ASSERT_EQ("", CompileUnit(root, "uList.pas", out + "before" + std::to_string(b),
                                      Branches[b].second))
                << "the row's own list must build";
            // A refused entry leaves the text as it was, and that text has just been built.
            if (left == text)
                continue;
            // The file keeps its name because it must match the unit's name, so the shortened list
            // overwrites the original one.
            WriteFile(root / "uList.pas", left);
            EXPECT_EQ("", CompileUnit(root, "uList.pas", out + "after" + std::to_string(b),
                                      Branches[b].second))
                << left;
        }
    }
}

// Add Unit's move to the interface, from a list with a conditional part, through the command.
TEST(FpcJudge, MovedEntryOfAConditionalListStillBuilds)
{
    if (Fpc().empty())
        GTEST_SKIP() << "fpc is not installed";
    TEditingHost host;
    for (const char* unit : {"A", "B", "C", "D", "E"})
        host.Write(std::string(unit) + ".pas",
                   "unit " + std::string(unit) + ";\n\ninterface\n\nimplementation\n\nend.\n");
    // C is followed by a comma that exists only when X is defined. Taking C together with the
    // comma after it would leave B and E unseparated without X, so the comma before C has to go
    // instead.
    host.Write("uMoved.pas", "unit uMoved;\n\ninterface\n\nuses A;\n\nimplementation\n\n"
                             "uses B, C {$IFDEF X}, D{$ENDIF}, E;\n\nend.\n");
    std::string error;
    ota::TComPtr<ota::IOTAModule> unit = host.Core.OpenFile(host.Path("uMoved.pas"), &error);
    ASSERT_TRUE(unit) << error;
    // A single Yes is scripted for the question the move asks.
    host.Answers = {platform::IDYES};
    lokset::TAddUnitHelper(lokset::GetSourceEditor(unit.Get()).Get())
        .AddUnit("C", lokset::usInterface);
    // What remains reads B, D, E with X defined and B, E without it, while C joins the end of the
    // interface's list.
    EXPECT_EQ("unit uMoved;\n\ninterface\n\nuses A, C;\n\nimplementation\n\n"
              "uses B {$IFDEF X}, D{$ENDIF}, E;\n\nend.\n",
              host.Text("uMoved.pas"));
    ASSERT_TRUE(host.Core.SaveAll(&error)) << error;
    for (size_t b = 0; b < Branches.size(); ++b) {
        SCOPED_TRACE(Branches[b].first);
        // The units A to E are found as sources in the working folder. Each configuration gets its
        // own output folder, so the second is really compiled and does not reuse the first one's
        // result.
        EXPECT_EQ("", CompileUnit(host.Dir.path().toStdString(), "uMoved.pas",
                                  "out" + std::to_string(b), Branches[b].second));
    }
}

} // namespace

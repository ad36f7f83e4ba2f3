// `--verify` with a compiler that never returns or prints without end: the check stops it with
// everything it started, or keeps a bounded part of what it printed, and the edit is not written.
#include "uEditCommands.h"
#include "uFakeFpc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace cli_test {
namespace {

const std::vector<std::string> kAddUnit{"add-unit",     "--verify",  "--project",
                                        "Project1.dpr", "Unit2.pas", "SysUtils"};

// The compiler hangs, in the check of the program as it is or of the edit; what it started
// outlives a SIGTERM. The run stops at the time limit, and the compiler's child is gone.
TEST(VerifyLimits, AHangingCompilerIsStoppedWithItsChildrenAndNothingIsWritten)
{
    const struct TRow {
        const char* name;
        const char* script;
    } rows[] = {
        {"the first run hangs, deaf to SIGTERM",
         "trap '' TERM\nsleep 1000 &\necho $! > \"$here/child\"\nsleep 1000\n"},
        {"the second run hangs, its child deaf to SIGTERM",
         "[ $runs = 1 ] && exit 0\n(trap '' TERM; exec sleep 1000) &\n"
         "echo $! > \"$here/child\"\nexec sleep 1000\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TSampleTree tree({"greet"});
        const auto before = tree.Snapshot();
        const TFakeFpc fpc(row.script);
        std::vector<std::string> args = kAddUnit;
        args.insert(args.begin() + 2, {"--fpc-timeout", "1"});
        const TRun r = RunTessaly(args, tree.Root(), fpc.Env());
        EXPECT_EQ(r.Exit, 1) << r.Err;
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err, "tessaly add-unit: cannot check the edit: building Project1.dpr:\n"
                         "  the compiler did not finish within 1 seconds (--fpc-timeout); it "
                         "was stopped with everything it started\n"
                         "tessaly add-unit: no file was changed\n");
        EXPECT_EQ(tree.Snapshot(), before);
        pid_t child = 0;
        std::ifstream(fpc.Path("child")) >> child;
        ASSERT_GT(child, 0) << "the compiler never ran";
        EXPECT_TRUE(EndsSoon(child)) << "the compiler's child " << child << " is still running";
    }
}

// The compiler judges the edit with a gigabyte of output between its first error and its last:
// both are reported, the run never holds much of it in memory, and nothing is written. The bound
// is one that no program holding the flood can meet, and far above what the tool needs even when
// built with a sanitizer.
TEST(VerifyLimits, AFloodingCompilerIsReadWithinBoundedMemory)
{
    const std::string first = "Unit2.pas(1,1) Error: the first one\n",
                      last = "Unit2.pas(9,9) Fatal: the last one\n";
    const unsigned long long flood = 1ull << 30;
    const TFakeFpc fpc("[ $runs = 1 ] && exit 0\nprintf '" + first.substr(0, first.size() - 1) +
                       "\\n'\nyes | head -c " + std::to_string(flood) + "\nprintf '" +
                       last.substr(0, last.size() - 1) + "\\n'\nexit 1\n");
    TSampleTree tree({"greet"});
    const auto before = tree.Snapshot();
    std::vector<std::string> command{TessalyPath()};
    command.insert(command.end(), kAddUnit.begin(), kAddUnit.end());
    const TRun r = RunCommandLine(command, tree.Root(), fpc.Env());
    EXPECT_EQ(r.Exit, 1) << r.Err;
    EXPECT_LT(r.PeakRssKiB, 400 * 1024);
    EXPECT_EQ(r.Out, "");
    const unsigned long long cut = first.size() + flood + last.size() - 2 * 64 * 1024;
    EXPECT_EQ(r.Err, "tessaly add-unit: the edit breaks the build of Project1.dpr:\n"
                     "  Unit2.pas(1,1) Error: the first one\n"
                     "  Unit2.pas(9,9) Fatal: the last one\n"
                     "  (" +
                         std::to_string(cut) +
                         " bytes of the compiler's output between its first and its last 64 KiB "
                         "were left out)\n"
                         "tessaly add-unit: no file was changed\n");
    EXPECT_EQ(tree.Snapshot(), before);
}

// Another writer changes the file while the edit is being built: the edit, worked out from the
// file as it was, is not written over that change.
TEST(VerifyLimits, AFileChangedDuringTheCheckIsNotWrittenOver)
{
    TSampleTree tree({"greet"});
    const std::string unit2 = tree.Read("Unit2.pas");
    const TFakeFpc fpc("[ $runs = 2 ] && printf '{ saved meanwhile }\\n' >> '" +
                       tree.Path("Unit2.pas") + "'\nexit 0\n");
    const TRun r = RunTessaly(kAddUnit, tree.Root(), fpc.Env());
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "tessaly add-unit: Unit2.pas was changed while the edit was checked; no file "
                     "was changed\n");
    EXPECT_EQ(tree.Read("Unit2.pas"), unit2 + "{ saved meanwhile }\n");
}

} // namespace
} // namespace cli_test

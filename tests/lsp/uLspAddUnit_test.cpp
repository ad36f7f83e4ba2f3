// The language server's Add Unit on an editor's text gives the very bytes `tessaly add-unit`
// writes for the same file: each case is a file on disk, edited once by the command and once,
// from its text, by the server's code.
#include "lsp/uLspAddUnit.h"

#include "tests/cli/uTessalyProcess.h"
#include "tests/lsp/uLspTestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lsp_test::ReadFile;
using lsp_test::WithLineEnds;

// Holds the server's AddUnitToText to the results of the add-unit command. For each case and each
// kind of line end, the first test writes the text to a file, lets the command edit that file, and
// then gives the unedited text to the server's function; the bytes must match and the file must
// stay as the command left it. The second test covers the outcomes in which nothing is added, and
// needs no file, since the function works on the text it is given.
TEST(TLspAddUnitTest, TheEditorsTextGetsTheBytesTheCommandWrites)
{
    struct TCase {
        const char* Name;
        const char* File;
        std::string Text;
        const char* Unit;
        lokset::TUsesSection Section;
        bool Move;
    };
    // The clause is 5 + 60 + 10 = 75 characters long without its semicolon; ", Classes" on the
    // same line would make it 84.
    const std::string longUses = "uses " + std::string(60, 'A') + ", SysUtils";
    const std::vector<TCase> cases{
        {"to the interface list", "a.pas",
         "unit a;\ninterface\nuses SysUtils;\nimplementation\nend.\n", "Classes",
         lokset::usInterface, false},
        {"a new implementation clause", "b.pas",
         "unit b;\ninterface\nuses SysUtils;\nimplementation\nbegin\nend.\n", "Classes",
         lokset::usImplementation, false},
        {"past the right margin", "c.pas",
         "unit c;\ninterface\n" + longUses + ";\nimplementation\nend.\n", "Classes",
         lokset::usInterface, false},
        {"a program's clause", "d.dpr", "program d;\nuses\n  SysUtils;\nbegin\nend.\n", "Classes",
         lokset::usProgram, false},
        {"a program without a clause", "e.lpr", "program e;\n\nbegin\nend.\n", "Classes",
         lokset::usProgram, false},
        {"moved from the implementation", "f.pas",
         "unit f;\ninterface\nuses SysUtils;\nimplementation\nuses Classes, Math;\nend.\n",
         "Classes", lokset::usInterface, true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TCase& c : cases) {
        for (const std::string lineEnd : {"\n", "\r\n"}) {
            SCOPED_TRACE(std::string(c.Name) + (lineEnd == "\n" ? ", LF" : ", CR LF"));
            const std::string path = dir.filePath(c.File).toStdString();
            const std::string text = WithLineEnds(c.Text, lineEnd);
            // The temporary stream closes at the end of this statement, so the command finds the
            // whole text. Binary mode keeps the line ends as they are, and opening truncates what
            // the previous round left in the file.
            std::ofstream(path, std::ios::binary) << text;
            const char* section = c.Section == lokset::usInterface        ? "interface"
                                  : c.Section == lokset::usImplementation ? "implementation"
                                                                          : "program";
            QStringList args{"add-unit", "--section", section};
            if (c.Move)
                args << "--move";
            args << QString::fromStdString(path) << c.Unit;
            const TProcessRun run = Tessaly(args);
            ASSERT_EQ(run.Status, 0) << run.Err;
            const std::string written = ReadFile(path);
            // If the command changed nothing, equal bytes further down would prove nothing.
            ASSERT_NE(written, text);

            // The server edits the editor's text; the file on disk is the command's by now.
            const lsp::TAddUnitResult added =
                lsp::AddUnitToText(path, text, c.Unit, c.Section, c.Move);
            // Move decides both the command's --move option and the outcome expected here, so the
            // two sides are asked for the same thing.
            EXPECT_EQ(added.Outcome, c.Move ? lsp::TAddUnitResult::TOutcome::Moved
                                            : lsp::TAddUnitResult::TOutcome::Added)
                << added.Message;
            EXPECT_EQ(added.Bytes, written);
            // The function is given the path as well, so this makes sure that it returns its
            // result and leaves the file alone.
            EXPECT_EQ(ReadFile(path), written) << "the server wrote nothing";
        }
    }
}

TEST(TLspAddUnitTest, AUnitUsedAlreadyOrInTheImplementationIsNotAdded)
{
    const std::string path = ::testing::TempDir() + "lsp_used.pas";
    const std::string text =
        "unit lsp_used;\ninterface\nuses SysUtils;\nimplementation\nuses Classes;\nend.\n";
    using enum lsp::TAddUnitResult::TOutcome;
    // The same text serves both calls: SysUtils is already in the section asked for, while Classes
    // stands in the other one.
    EXPECT_EQ(lsp::AddUnitToText(path, text, "SysUtils", lokset::usInterface, false).Outcome,
              AlreadyUsed);
    // Move is false, so the unit is reported where it is instead of being moved to the interface.
    EXPECT_EQ(lsp::AddUnitToText(path, text, "Classes", lokset::usInterface, false).Outcome,
              InImplementation);
    // The uses clause lacks its semicolon. A failure comes with empty Bytes, so a caller must look
    // at Outcome before taking Bytes as the new text.
    const lsp::TAddUnitResult broken =
        lsp::AddUnitToText(path, "unit lsp_used;\ninterface\nuses SysUtils\nimplementation\nend.\n",
                           "Classes", lokset::usInterface, false);
    EXPECT_EQ(broken.Outcome, Failed);
    EXPECT_EQ(broken.Bytes, "");
}

} // namespace

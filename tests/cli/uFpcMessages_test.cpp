// The compiler's messages as Free Pascal 3.2.2 writes them, and the undeclared identifiers
// among them.
#include "cli/uFpcMessages.h"

#include <gtest/gtest.h>

namespace {

using namespace tessaly;

// "file line:col level [identifier] text" for each message.
std::string Rendered(const std::string& output)
{
    std::string text;
    // Lines without a usable position never reach this loop, so a line the parser drops shows up
    // as a missing line in the result. In the first case "Compiling p1.pas", "Fatal: Compilation
    // aborted" and the exit code line leave nothing behind.
    for (const TFpcMessage& m : PositionedMessages(output)) {
        // The column is printed even when the compiler gave none: "p1.pas(22) Fatal" comes out as
        // "22:0".
        text +=
            m.File + " " + std::to_string(m.Line) + ":" + std::to_string(m.Column) + " " + m.Level;
        // An empty identifier means the message names no undeclared one, and the brackets are left
        // out, so the expected text also checks that nothing was found.
        if (const std::string id = UndeclaredIdentifier(m); !id.empty())
            text += " [" + id + "]";
        text += " " + m.Text + "\n";
    }
    return text;
}

TEST(FpcMessages, PlacesLevelsAndUndeclaredIdentifiers)
{
    struct TCase {
        const char* Name;
        const char* Output;
        const char* Expected;
    };
    // The second case needs the position taken from the parentheses just before the level, since
    // "(copy)" in the folder comes first, and the number such as "(5000)" removed from the text.
    // The third keeps a warning as a message but takes no identifier from it. It also takes none
    // when the quoted text has spaces or more words follow the closing quote; a line with no file
    // or with "x" for its line number is dropped.
    const TCase cases[] = {
        {"a routine and a type, plain",
         "Compiling p1.pas\n"
         "p1.pas(7,6) Error: Identifier not found \"TStringList\"\n"
         "p1.pas(7,17) Error: Error in type definition\n"
         "p1.pas(15,8) Error: Identifier not found \"IntToStr\"\r\n"
         "p1.pas(22) Fatal: There were 3 errors compiling module, stopping\n"
         "Fatal: Compilation aborted\n"
         "Error: /usr/bin/ppcx64 returned an error exitcode\n",
         "p1.pas 7:6 Error [TStringList] Identifier not found \"TStringList\"\n"
         "p1.pas 7:17 Error Error in type definition\n"
         "p1.pas 15:8 Error [IntToStr] Identifier not found \"IntToStr\"\n"
         "p1.pas 22:0 Fatal There were 3 errors compiling module, stopping\n"},
        {"full paths (-vb) and numbers (-vq), parentheses in a folder's name",
         "/tmp/a (copy)/./lib/u5.pas(6,11) Error: (5000) Identifier not found \"Format\"\n"
         "/tmp/p4.pas(4,1) Error: (5009) Forward type not resolved \"TStrings\"\n"
         "/tmp/p.pas(3,2) Error: (5004) Unknown identifier \"Pi2\"\n",
         "/tmp/a (copy)/./lib/u5.pas 6:11 Error [Format] Identifier not found \"Format\"\n"
         "/tmp/p4.pas 4:1 Error [TStrings] Forward type not resolved \"TStrings\"\n"
         "/tmp/p.pas 3:2 Error [Pi2] Unknown identifier \"Pi2\"\n"},
        {"other levels and lines that only look like messages",
         "p.pas(3,1) Warning: Identifier not found \"X\"\n"
         "p.pas(3,1) Note: Local variable \"i\" not used\n"
         "(3,1) Error: Identifier not found \"NoFile\"\n"
         "p.pas(x,1) Error: Identifier not found \"BadLine\"\n"
         "p.pas(2,4) Error: Identifier not found \"not an identifier\"\n"
         "p.pas(2,4) Error: Identifier not found \"Trailing\" here\n",
         "p.pas 3:1 Warning Identifier not found \"X\"\n"
         "p.pas 3:1 Note Local variable \"i\" not used\n"
         "p.pas 2:4 Error Identifier not found \"not an identifier\"\n"
         "p.pas 2:4 Error Identifier not found \"Trailing\" here\n"},
    };
    for (const TCase& c : cases) {
        // Names the failing case, as the comparison below is the same for all of them.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Rendered(c.Output), c.Expected);
    }
}

TEST(FpcMessages, TheClosingCountIsNoError)
{
    // The error and the syntax error, which is fatal, make the two. The warning does not count,
    // and neither does the last line: it is fatal too but only sums up the others, so counting by
    // level alone would give 3.
    const auto messages = PositionedMessages("p.pas(1,1) Error: Identifier not found \"A\"\n"
                                             "p.pas(2,1) Fatal: Syntax error, \";\" expected\n"
                                             "p.pas(2,1) Warning: unreachable code\n"
                                             "p.pas(9) Fatal: There were 2 errors compiling "
                                             "module, stopping\n");
    EXPECT_EQ(ErrorCount(messages), 2u);
}

} // namespace

// The text rules of the spine, called directly.

#include "expert/uMain.h"
#include "platform/uSysUtils.h"

#include <gtest/gtest.h>

namespace {

// Runs tables of literal strings through two pure text helpers, one taking the extension off a
// path and one turning a menu caption into an action name, and compares the exact results; the
// paths need not exist.
TEST(ExpertTextRulesTest, ExtensionFromTheLastDotOfTheFileName)
{
    struct Row {
        const char* name;
        const char* fileName;
        // The dot belongs to the extension and case is kept; a folder or drive delimiter after the
        // last dot leaves it empty.
        const char* ext;
    } rows[] = {
        {"unit", "C:\\src\\Unit1.pas", ".pas"},
        {"slash folders", "/home/me/src/Demo.Dpr", ".Dpr"},
        {"last dot wins", "dir/Lib.Unit1.PAS", ".PAS"},
        {"dot in a backslash folder", "C:\\src.pas\\README", ""},
        {"dot in a slash folder", "/src.pas/README", ""},
        {"dot before a drive colon", "x.pas:README", ""},
        {"trailing dot", "Unit1.", "."},
        {"no dot", "Makefile", ""},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::ExtractFileExt(row.fileName), row.ext);
    }
}

// A single ampersand vanishes but a doubled one leaves one, so "Save && Close" gives "Save&Close".
TEST(ExpertTextRulesTest, ActionNameDropsHotKeyBlanksAndDots)
{
    struct Row {
        const char* caption;
        const char* name;
    } rows[] = {
        {"Lok&set...", "Lokset"},
        {"&Configure Tessaly...", "ConfigureTessaly"},
        {"Find &Project...", "FindProject"},
        {"Find &Declaring Unit...", "FindDeclaringUnit"},
        {"Save && Close", "Save&Close"},
        {"&. x", "x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption);
        EXPECT_EQ(lokset::ActionNameOf(row.caption), row.name);
    }
}

} // namespace

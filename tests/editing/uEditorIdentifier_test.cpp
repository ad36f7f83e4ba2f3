// The identifier under the cursor: the word around an offset, and the cursor of a real editor.
#include "uEditingHost.h"

#include "editing/uEditorIdentifier.h"
#include "ide/uIDEHelpers.h"

#include "workbench/core/uEditBuffer.h"

#include <gtest/gtest.h>

#include <string>

using editing_test::CrLf;
using editing_test::TEditingHost;

namespace {

// `|` marks the offset.
struct TWordRow {
    // Shown through SCOPED_TRACE, so a failing check names its row.
    const char* Name;
    // Holds exactly one `|`. The marker is taken out before the call, so its index becomes the
    // offset of the byte that followed it.
    std::string Input;
    const char* Expected;
};

// In the row "Inc(I|)" the marker is at 5. The text becomes "Inc(I)" and offset 5 points at the
// closing parenthesis, yet "I" is expected because the word ends right there.
TEST(EditorIdentifier, IdentifierAtAnOffset)
{
    const TWordRow rows[] = {
        {"inside", "L: TStr|ingList;", "TStringList"},
        {"at its start", "L: |TStringList;", "TStringList"},
        {"right after it", "L: TStringList|;", "TStringList"},
        {"between two words, the one before", "Inc(I|)", "I"},
        {"digits and underscores", "x := _Max2|_Count;", "_Max2_Count"},
        {"between blanks", "a |  b", ""},
        {"between punctuation", "a :|= b", ""},
        {"a number", "x := 12|34;", ""},
        {"a real number's exponent", "x := 1E1|0;", ""},
        {"a hexadecimal number", "x := $F|F;", ""},
        {"a character code", "c := #1|3;", ""},
        {"a binary number", "x := %10|1;", ""},
        {"the text's start", "|Foo", "Foo"},
        {"the text's end", "Foo|", "Foo"},
        {"an empty text", "|", ""},
        {"the dotted name's part", "SysUtils.Int|ToStr(1)", "IntToStr"},
        {"beside a non-ASCII byte", "\xC3\xA9|Foo", "Foo"},
    };
    for (const TWordRow& row : rows) {
        SCOPED_TRACE(row.Name);
        std::string text = row.Input;
        const size_t at = text.find('|');
        // A row without a marker has to stop here, since erasing at npos would throw.
        ASSERT_NE(at, std::string::npos);
        text.erase(at, 1);
        // The offset counts bytes, not characters: in the non-ASCII row the two bytes of the
        // accented letter put the marker at 2.
        EXPECT_EQ(lokset::IdentifierAt(text, int32_t(at)), row.Expected);
    }
    // Offsets outside the text are taken at its ends.
    EXPECT_EQ(lokset::IdentifierAt("Foo", -3), "Foo");
    EXPECT_EQ(lokset::IdentifierAt("Foo", 99), "Foo");
}

// The cursor of the buffer's view, on a later line: offsets count CR LF line ends.
TEST(EditorIdentifier, IdentifierAtTheCursorOfAnEditor)
{
    TEditingHost host;
    const std::string input = "unit U;\ninterface\nvar\n  L: TStringList;\nimplementation\nend.\n";
    host.Write("U.pas", input);
    ota::TComPtr<ota::IOTAModule> module = host.Core.OpenFile(host.Path("U.pas"));
    ASSERT_TRUE(module);
    workbench::TEditBuffer* buffer = workbench::EditBufferOf(module.Get());
    ASSERT_TRUE(buffer);
    // The search leaves out the leading T, so the cursor lands inside the word, after its first
    // letter.
    const size_t cursor = input.find("StringList");
    // The prefix is converted before it is measured. It is 28 bytes long with plain line feeds and
    // has three line ends, so the cursor goes to 31.
    buffer->SetCursorOffset(int32_t(CrLf(input.substr(0, cursor)).size()));
    EXPECT_EQ(lokset::IdentifierAtCursor(lokset::GetSourceEditor(module.Get()).Get()),
              "TStringList");
}

} // namespace

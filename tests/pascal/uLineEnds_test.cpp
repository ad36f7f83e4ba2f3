#include "pascal/uLineEnds.h"

#include <gtest/gtest.h>

namespace {

TEST(LineEnds, EveryLineEndBecomesCrLf)
{
    struct TRow {
        const char* name;
        std::string in, out;
    } rows[] = {
        {"empty", "", ""},
        {"CR LF stays", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"lone LF", "a\nb\n", "a\r\nb\r\n"},
        {"lone CR", "a\rb\r", "a\r\nb\r\n"},
        {"LF CR is two line ends", "a\n\rb", "a\r\n\r\nb"},
        {"mixed", "\r\r\n\n", "\r\n\r\n\r\n"},
        {"long lines", std::string(300, 'x') + "\n" + std::string(70, 'y') + "\r",
         std::string(300, 'x') + "\r\n" + std::string(70, 'y') + "\r\n"},
        {"CR LF after lone ends", "a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd"},
        {"NUL kept", std::string("a\0\nb", 4), std::string("a\0\r\nb", 5)},
    };
    // One buffer for every row, as a reader of many files keeps it: a longer text before
    // leaves nothing behind.
    std::string reused = "left over from a longer text before\r\n";
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pascal::ToCrLf(row.in), row.out);
        pascal::ToCrLf(row.in, reused);
        EXPECT_EQ(reused, row.out);
    }
    // A view of no text at all (no storage behind it either).
    pascal::ToCrLf(std::string_view(), reused);
    EXPECT_EQ(reused, "");
}

} // namespace

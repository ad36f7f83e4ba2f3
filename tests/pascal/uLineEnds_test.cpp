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
        {"NUL kept", std::string("a\0\nb", 4), std::string("a\0\r\nb", 5)},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pascal::ToCrLf(row.in), row.out);
    }
}

} // namespace

// The unified diffs of the dry runs, in the form patch reads.
#include "cli/uUnifiedDiff.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both ends are included and each number gets its own "\n", so Lines(1, 3) is "1\n2\n3\n"; a
// `from` past `to` gives an empty text.
std::string Lines(int from, int to, const char* prefix = "")
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += prefix + std::to_string(i) + "\n";
    return text;
}

TEST(UnifiedDiff, HunksContextAndLineEnds)
{
    struct TRow {
        const char* Name;
        std::string Before, After, Diff;
    } rows[] = {
        {"equal texts give nothing", "a\nb\n", "a\nb\n", ""},
        {"one changed line with its context", Lines(1, 9), Lines(1, 4) + "five\n" + Lines(6, 9),
         "--- f\n+++ f\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
        {"changes six lines apart share a hunk", Lines(1, 10),
         "one\n" + Lines(2, 7) + "eight\n" + Lines(9, 10),
         "--- f\n+++ f\n@@ -1,10 +1,10 @@\n-1\n+one\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+eight\n 9\n 10\n"},
        {"seven lines apart make two hunks", Lines(1, 11),
         "one\n" + Lines(2, 8) + "nine\n" + Lines(10, 11),
         "--- f\n+++ f\n@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n@@ -6,6 +6,6 @@\n 6\n 7\n 8\n-9\n+nine\n 10\n 11\n"},
        {"a new file", "", "a\r\nb\r\n", "--- f\n+++ f\n@@ -0,0 +1,2 @@\n+a\r\n+b\r\n"},
        {"a removed line at the start", "a\nb\n", "b\n", "--- f\n+++ f\n@@ -1,2 +1 @@\n-a\n b\n"},
        {"a last line without its line end", "a\nb", "a\nc",
         "--- f\n+++ f\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
        {"a line end added at the end", "a", "a\n",
         "--- f\n+++ f\n@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+a\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // A failed EXPECT_EQ doesn't stop the loop, so the remaining rows are still compared.
        EXPECT_EQ(tessaly::UnifiedDiff(row.Before, row.After, "f", "f"), row.Diff);
    }
}

} // namespace

// Find and replace over a buffer's bytes: letter case, whole words, direction and the wrap.

#include "uCoreTestUtil.h"

#include "workbench/core/uTextSearch.h"

namespace workbench::test {
namespace {

// Checks the text search with plain byte offsets, first through a table of finds over one line,
// then over Latin-1 letters, and last through replacing in an edit buffer. The finds and the
// replacements take the same pair of options, match case and then whole words, and an empty pair
// leaves both off. The steps of the replace test share one buffer, so each count depends on the
// text the step before left.
TEST(TextSearch, FindsByCaseWordAndDirection)
{
    // Offsets:        0         1         2         3         4
    //                 0123456789012345678901234567890123456789012345
    const char* text = "Count := count + 1; Counter := CountOf(COUNT);";
    struct TRow {
        const char* name;
        const char* pattern;
        // Forward, a match may start at this offset; backward, it must end by it: from 4, the
        // Count at 0 to 4 is passed over, and the search wraps to 39.
        int32_t from;
        bool matchCase, wholeWords, backward;
        int32_t found;
        // Stays false when nothing is found, even though the whole text was searched.
        bool wrapped;
    } const rows[] = {
        {"any case from the start", "count", 0, false, false, false, 0, false},
        {"any case after the first", "count", 1, false, false, false, 9, false},
        {"case kept", "Count", 1, true, false, false, 20, false},
        {"whole words pass over Counter and CountOf", "count", 10, false, true, false, 39, false},
        {"whole words with case", "COUNT", 0, true, true, false, 39, false},
        {"wraps round to the top", "count", 40, false, false, false, 0, true},
        {"whole word wraps", "Counter", 21, false, true, false, 20, true},
        {"backward: the match ending before from", "count", 20, false, false, true, 9, false},
        {"backward wraps round the end", "count", 4, false, false, true, 39, true},
        {"backward from the very end", "count", 46, false, true, true, 39, false},
        {"not there", "counted", 0, false, false, false, -1, false},
        {"empty pattern", "", 0, false, false, false, -1, false},
        {"longer than the text", "Count := count + 1; Counter := CountOf(COUNT);!", 0, false, false,
         false, -1, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as the opposite of the expected value, so a call that never writes it fails the
        // row.
        bool wrapped = !row.wrapped;
        EXPECT_EQ(FindText(text, row.pattern, row.from, {row.matchCase, row.wholeWords},
                           row.backward, &wrapped),
                  row.found);
        EXPECT_EQ(wrapped, row.wrapped);
    }
}

TEST(TextSearch, LettersOfTheEightBitTextFoldAndJoinWords)
{
    // The editors show bytes as Latin-1: an accented capital matches its small letter, and such
    // a letter is part of a word.
    const std::string text = "caf\xc9 caf\xe9s caf\xe9";
    EXPECT_EQ(FindText(text, "caf\xe9", 0, {}), 0);
    EXPECT_EQ(FindText(text, "caf\xe9", 0, {true, false}), 5);
    // The match at 5 is rejected because an s follows it.
    EXPECT_EQ(FindText(text, "caf\xe9", 1, {false, true}), 11);
    // The multiplication sign is no letter: it does not fold to the division sign.
    EXPECT_EQ(FindText("a\xf7", "a\xd7", 0, {}), -1);
    EXPECT_TRUE(MatchesAt(text, "CAF\xc9", 11, {}));
    EXPECT_FALSE(MatchesAt(text, "CAF\xc9", 11, {true, false}));
    // The byte after these three is an accented capital, which counts as a letter, so the word
    // goes on.
    EXPECT_FALSE(MatchesAt(text, "caf", 0, {false, true}));
}

TEST(TextSearch, ReplaceAllIsOneUndoStepAndNeverRescansAReplacement)
{
    TEditBuffer b;
    b.LoadBytes("uses Foo, FooBar;\r\nbegin foo; FOO end.\r\n");
    EXPECT_EQ(ReplaceAll(b, "foo", "FooFoo", {false, true}), 3);
    EXPECT_EQ(b.Text(), "uses FooFoo, FooBar;\r\nbegin FooFoo; FooFoo end.\r\n");
    EXPECT_TRUE(b.Modified());
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.Text(), "uses Foo, FooBar;\r\nbegin foo; FOO end.\r\n");
    // One Undo took back all three replacements, and loading the text left no step of its own.
    EXPECT_FALSE(b.CanUndo());

    // Two letters from each of Foo, FooBar, foo and FOO, capitals included.
    EXPECT_EQ(ReplaceAll(b, "o", "", {}), 8);
    EXPECT_EQ(b.Text(), "uses F, FBar;\r\nbegin f; F end.\r\n");
    EXPECT_EQ(ReplaceAll(b, "absent", "x", {}), 0);
    EXPECT_EQ(ReplaceAll(b, "", "x", {}), 0);
}

} // namespace
} // namespace workbench::test

/*
 * Checks TStringList: writing and reading comma text, the sorted mode and the errors for bad
 * positions. The two comma text tables fix each direction by itself, and a round trip over awkward
 * lists then ties them together. Lists are mostly built with ListOf() and compared through
 * Render(), which makes the order, the count and the empty items visible in one string.
 */
#include "platform/uStringList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using platform::EStringListError;
using platform::TStringList;

namespace {

// Renders the items as <a><b c><> so that empty items and blanks show.
std::string Render(const TStringList& list)
{
    std::string out;
    for (const std::string& s : list)
        out += "<" + s + ">";
    return out;
}

TStringList ListOf(const std::vector<std::string>& items, bool sorted = false)
{
    TStringList list(sorted);
    for (const std::string& s : items)
        list.Add(s);
    return list;
}

} // namespace

TEST(CommaText, Writes)
{
    struct Row {
        const char* name;
        std::vector<std::string> items;
        std::string text;
    };
    // An item is quoted when it holds a blank, a comma, a quote or a control character. An empty
    // item stays bare except when it is alone: its text would then be empty too, and that already
    // means a list without items.
    const Row rows[] = {
        {"empty list", {}, ""},
        {"lone empty item", {""}, "\"\""},
        {"plain items joined by commas alone", {".pas", ".inc", ".int"}, ".pas,.inc,.int"},
        {"blank is quoted", {"C:\\My Projects", "D:\\Src"}, "\"C:\\My Projects\",D:\\Src"},
        {"comma is quoted", {"a,b"}, "\"a,b\""},
        {"quote is quoted and doubled", {"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {"quote alone", {"a\"b"}, "\"a\"\"b\""},
        {"control characters are quoted", {"a\tb", "x\ny"}, "\"a\tb\",\"x\ny\""},
        {"empty items among others stay bare", {"a", "", "b", ""}, "a,,b,"},
        {"two empty items", {"", ""}, ","},
        {"bytes above 127 are not quoted", {"\xe4\xf6"}, "\xe4\xf6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ListOf(row.items).CommaText(), row.text);
    }
}

TEST(CommaText, Reads)
{
    struct Row {
        const char* name;
        // A std::string and not a char pointer, because one of the texts has a zero byte in its
        // middle.
        std::string text;
        std::string items;
    };
    // A comma adds an empty last item only when the text ends right behind it: "a," gives two
    // items, but in "a, " the blank is skipped and nothing follows, so there is one. In "," the
    // item before the comma is empty, and so is the one after it. The literal with \x01 is split
    // in two because a c directly behind it would count as another hex digit.
    const Row rows[] = {
        {"empty text", "", ""},
        {"only blanks", "  \t ", ""},
        {"plain items", ".pas,.inc,.int", "<.pas><.inc><.int>"},
        {"leading blanks and controls skipped", " \r\n a,b", "<a><b>"},
        {"blank separates like a comma", "C:\\My Projects", "<C:\\My><Projects>"},
        {"quoted item keeps its blank", "\"C:\\My Projects\",D:\\Src",
         "<C:\\My Projects><D:\\Src>"},
        {"doubled quote is one quote", "\"say \"\"hi\"\"\"", "<say \"hi\">"},
        {"lone pair of quotes", "\"\"", "<>"},
        {"trailing comma adds an empty item", "a,", "<a><>"},
        {"comma then blank at the end adds nothing", "a, ", "<a>"},
        {"two commas give an empty item", "a,,b", "<a><><b>"},
        {"lone comma", ",", "<><>"},
        {"blanks around the comma", "a , b", "<a><b>"},
        {"blank after comma in extensions", ".pas,. inc", "<.pas><.><inc>"},
        {"lone dot", ".", "<.>"},
        {"emptied items", ".pas,.,.inc", "<.pas><.><.inc>"},
        {"control character separates",
         "a\tb\x01"
         "c",
         "<a><b><c>"},
        {"nul separates and does not end the text", std::string("a\0b", 3), "<a><b>"},
        {"text after a closing quote is the next item", "\"a\"b", "<a><b>"},
        {"unclosed quote runs to the end", "\"a, b", "<a, b>"},
        {"quote inside a bare item is kept", "a\"b", "<a\"b>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TStringList list;
        // Must be gone afterwards, also when the text is empty.
        list.Add("old");
        list.SetCommaText(row.text);
        EXPECT_EQ(Render(list), row.items);
    }
}

TEST(CommaText, RoundTripsEveryList)
{
    // These are the lists that bare joining would damage: empty items at either end, blanks at the
    // edges, items made of quotes or commas only, and a zero byte.
    const std::vector<std::vector<std::string>> lists = {
        {},
        {""},
        {"", ""},
        {"", "a"},
        {"a", ""},
        {" lead", "trail ", "in side"},
        {"\"", "\"\"", ",", ",,"},
        {"tab\there", "line\r\nbreak", std::string("nul\0in", 6)},
        {"C:\\My Projects\\", "$(BDS)\\source"},
    };
    for (const auto& items : lists) {
        const TStringList list = ListOf(items);
        SCOPED_TRACE(list.CommaText());
        TStringList back;
        back.SetCommaText(list.CommaText());
        EXPECT_EQ(Render(back), Render(list));
    }
}

TEST(StringList, SortedListIgnoresDuplicatesInAnyCase)
{
    TStringList names(true);
    // Add() returns the position the item got. Classes goes before SysUtils and also gets 0;
    // windows goes behind both and gets 2.
    EXPECT_EQ(names.Add("SysUtils"), 0);
    EXPECT_EQ(names.Add("Classes"), 0);
    EXPECT_EQ(names.Add("windows"), 2);
    EXPECT_EQ(names.Add("CLASSES"), 0) << "the index of the entry already there";
    // The underscore is 95, below a small c (99) but above a capital C (67), so this position
    // shows which case is compared.
    EXPECT_EQ(names.Add("_Private"), 0) << "letters fold to lower case before comparing";
    EXPECT_EQ(Render(names), "<_Private><Classes><SysUtils><windows>");

    int index = -1;
    EXPECT_TRUE(names.Find("sysutils", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(names.Find("Math", index));
    // Math belongs between Classes at 1 and SysUtils at 2.
    EXPECT_EQ(index, 2) << "where it would go";
    EXPECT_EQ(names.IndexOf("WINDOWS"), 3);
    EXPECT_EQ(names.IndexOf("Math"), -1);

    // A sorted list stays sorted when filled from text: A goes before b, the later a counts as its
    // duplicate and is dropped, and the first spelling stays.
    names.SetCommaText("b,A,a,c");
    EXPECT_EQ(Render(names), "<A><b><c>");
}

TEST(StringList, SortKeepsDuplicatesAndSortedRefusesPositions)
{
    TStringList exts = ListOf({".pas", ".INC", ".inc", ".dpk", ".pas"});
    // The first match counts: .INC at 1 comes before the exact spelling at 2.
    EXPECT_EQ(exts.IndexOf(".inc"), 1) << "unsorted lookups ignore case too";
    exts.Sort();
    EXPECT_EQ(Render(exts), "<.dpk><.INC><.inc><.pas><.pas>");

    // Switching the mode on drops no duplicates that are already there, hence the count of 5
    // below. From now on the order decides where an item stands, so calls that name a position are
    // refused.
    exts.SetSorted(true);
    EXPECT_THROW(exts.Insert(0, ".x"), EStringListError);
    EXPECT_THROW(exts.Put(0, ".x"), EStringListError);
    EXPECT_EQ(exts.Count(), 5);
}

TEST(StringList, IndexErrors)
{
    TStringList list = ListOf({"a", "b"});
    // A position equal to the count is allowed for Insert() and appends. The list goes from a,b to
    // a,b,c, then z,b,c, and with position 1 deleted to z,c.
    list.Insert(2, "c");
    list.Put(0, "z");
    list.Delete(1);
    EXPECT_EQ(Render(list), "<z><c>");

    struct Row {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // The list has two items here, so 2 is the first bad position for reading and deleting, but 3
    // for inserting.
    const Row rows[] = {
        {"read past the end", [&] { (void)list[2]; }, "List index out of bounds (2)"},
        {"read before the start", [&] { (void)list[-1]; }, "List index out of bounds (-1)"},
        {"insert past the end", [&] { list.Insert(3, "x"); }, "List index out of bounds (3)"},
        {"delete past the end", [&] { list.Delete(2); }, "List index out of bounds (2)"},
        {"first of an empty list", [] { (void)TStringList()[0]; }, "List index out of bounds (0)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.call();
            ADD_FAILURE() << "no error";
        } catch (const EStringListError& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
    // The refused calls must have left the list as it was.
    EXPECT_EQ(Render(list), "<z><c>");
}

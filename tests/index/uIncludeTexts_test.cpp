// An include file that several units read is lexed once and scanned again from its tokens:
// every unit after the first must find in it what the first found, where the first found it.
#include "uIndexTree.h"

#include "index/uIncludeTexts.h"

#include <gtest/gtest.h>

namespace index_test {
namespace {

using identifiers::TFoundDeclaration;
using identifiers::TIdentifierIndex;

TEST(IncludeTexts, AFileScannedAgainFromItsTokensDeclaresWhatItDidTheFirstTime)
{
    struct TRow {
        const char* Name;
        std::string Include;
        std::vector<std::string> Declared; // found in both units, at the same place
        std::vector<std::string> NotDeclared;
    };
    const std::vector<TRow> rows{
        {"a line of a comment that looks like a directive",
         "{ see\n{$I other.inc} }\nconst FromShared = 1;\n",
         {"FromShared"},
         {"FromOther"}},
        {"lone CR line ends in and after a comment",
         "{ one\rtwo }\rconst AfterCr = 1;\r\r  AlsoAfterCr = 2;\r",
         {"AfterCr", "AlsoAfterCr"},
         {}},
        {"a keyword escaped as a name",
         "type\n  &Type = Integer;\n  TNext = &Type;\n",
         {"TNext"},
         {}},
        {"a string left open", "const Open = 'abc\nconst Closed = 1;\n", {"Open", "Closed"}, {}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TIndexTree tree;
        for (const char* unit : {"First", "Second"})
            tree.Write(std::string("src/") + unit + ".pas",
                       std::string("unit ") + unit +
                           ";\n\ninterface\n\n{$I shared.inc}\n\nimplementation\n\nend.\n");
        tree.Write("src/shared.inc", row.Include);
        tree.Write("src/other.inc", "const FromOther = 2;\n");
        TIdentifierIndex index(tree.DbPath());
        // One thread: the first unit lexes the file, the second scans its tokens.
        index.Refresh(tree.Units({"src/First.pas", "src/Second.pas"}), {}, 1);
        for (const std::string& name : row.Declared) {
            SCOPED_TRACE(name);
            const std::vector<TFoundDeclaration> found = index.Find(name);
            ASSERT_EQ(found.size(), 2u) << tree.Render(found);
            EXPECT_EQ(found[0].UnitName, "First");
            EXPECT_EQ(found[1].UnitName, "Second");
            EXPECT_EQ(found[1].Declaration.Line, found[0].Declaration.Line);
            EXPECT_EQ(found[1].Declaration.Column, found[0].Declaration.Column);
            EXPECT_EQ(found[1].Declaration.Kind, found[0].Declaration.Kind);
            EXPECT_EQ(found[1].Declaration.File, found[0].Declaration.File);
        }
        for (const std::string& name : row.NotDeclared)
            EXPECT_EQ(tree.Render(index.Find(name)), "") << name;
    }
}

} // namespace
} // namespace index_test

namespace index_test {
namespace {

using identifiers::TIncludeText;
using identifiers::TIncludeTexts;

// What is kept is bounded: a file let go is read anew when asked for again, while a text handed
// out stays whole for the one who holds it.
TEST(IncludeTexts, KeepsTextsUpToItsBoundAndReadsAgainTheOnesLetGo)
{
    struct TRow {
        const char* Name;
        size_t KeptBytes;
        std::string Again; // what the first file reads as after it changed on disk
    };
    const std::vector<TRow> rows{{"room for both", 1u << 20, "one\n"},
                                 {"room for one", 1, "changed\n"}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TIndexTree tree;
        tree.Write("a.inc", "one\n");
        tree.Write("b.inc", "two\n");
        TIncludeTexts texts(row.KeptBytes);
        const TIncludeText first = texts.Get(tree.Path("a.inc"));
        ASSERT_NE(first.Bytes, nullptr);
        ASSERT_NE(texts.Get(tree.Path("b.inc")).Bytes, nullptr);
        tree.Write("a.inc", "changed\n");
        EXPECT_EQ(*first.Bytes, "one\n");
        const TIncludeText again = texts.Get(tree.Path("a.inc"));
        ASSERT_NE(again.Bytes, nullptr);
        EXPECT_EQ(*again.Bytes, row.Again);
        EXPECT_EQ(again.Stamp == first.Stamp, row.Again == "one\n");
    }
}

} // namespace
} // namespace index_test

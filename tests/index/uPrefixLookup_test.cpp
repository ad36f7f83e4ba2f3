// FindWithPrefix over real unit files: the identifiers that begin with a text and their
// declarations in one lookup, the same as a lookup of each identifier that IdentifiersWithPrefix
// lists, as the scope and its files change; and Find from the same table of names.
#include "uIndexTree.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace index_test {
namespace {

using identifiers::TIdentifierIndex;

// Names that differ in letter case only, share their first eight letters, or begin one another;
// overloads, both branches of a conditional (a name in both: the first stays), an include file,
// enumeration values.
void WriteStrings(TIndexTree& tree)
{
    tree.Write("a/Lists.pas", "unit Lists;\n\ninterface\n\n{$I lists.inc}\n\n"
                              "type\n  TStringList = class end;\n  TStringListHelper = class end;\n"
                              "  TCustomStringListA = class end;\n\n"
                              "function StrLen(const S: string): Integer; overload;\n"
                              "function StrLen(P: PChar): Integer; overload;\n"
                              "{$IFDEF UNIX}\nprocedure StrUnix;\n{$ELSE}\nprocedure StrWin;\n"
                              "procedure TStringList;\n{$ENDIF}\n\nimplementation\n\nend.\n");
    tree.Write("a/lists.inc", "const\n  StrMax = 10;\n  TSTRINGS = 2;\n");
    tree.Write("b/Strs.pp", "unit Strs;\n\ninterface\n\n"
                            "type\n  TSTRINGLIST = record end;\n  tstrings = Integer;\n"
                            "  TCustomStringListB = record end;\n  TStrKind = (skOne, skTwo);\n\n"
                            "var\n  strlen: Integer;\n\nimplementation\n\nend.\n");
    tree.Write("c/Shop.Other.pas",
               UnitSource("Shop.Other",
                          {"tstringlist", "TStringLis", "TCustomString", "TCustomStringListA"}));
}

const std::vector<std::string> kStrings{"a/Lists.pas", "b/Strs.pp", "c/Shop.Other.pas",
                                        "d/Gone.pas"};

// Each identifier as "Name:" with its declarations under it.
std::string Render(const TIndexTree& tree,
                   const std::vector<identifiers::TIdentifierDeclarations>& found)
{
    std::string text;
    for (const identifiers::TIdentifierDeclarations& identifier : found)
        text += identifier.Name + ":\n" + tree.Render(identifier.Declarations);
    return text;
}

// What a lookup of each identifier the index lists for the prefix gives.
std::string RenderLookupEach(const TIndexTree& tree, const TIdentifierIndex& index,
                             const std::string& prefix, size_t limit)
{
    std::string text;
    for (const std::string& name : index.IdentifiersWithPrefix(prefix, limit))
        text += name + ":\n" + tree.Render(index.Find(name));
    return text;
}

// FindWithPrefix, and Find once the table is made, answer as the lookups of an index over the
// same units that never made the table (each of its lookups a scan of the units).
void ExpectAsLookupEach(const TIndexTree& tree, const TIdentifierIndex& index,
                        const std::vector<std::string>& scope)
{
    TIdentifierIndex scanning(tree.DbPath());
    scanning.Refresh(tree.Units(scope), {}, 1);
    struct TRow {
        const char* Prefix;
        size_t Limit;
    };
    const TRow rows[]{
        {"", SIZE_MAX},
        {"t", 3},
        {"TStr", 21},
        {"tstringlist", 2},
        {"TStringLis", 1},
        {"TCustomS", SIZE_MAX},
        {"tcustomstringlist", 1},
        {"TCustomStringListB", 5},
        {"str", SIZE_MAX},
        {"SK", 1},
        {"Zzz", 5},
        {"Shop.Other.TStringLis", 5},
        {"t", 0},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(std::string(row.Prefix) + " " + std::to_string(row.Limit));
        EXPECT_EQ(Render(tree, index.FindWithPrefix(row.Prefix, row.Limit)),
                  RenderLookupEach(tree, scanning, row.Prefix, row.Limit));
    }
    std::vector<std::string> asked = scanning.IdentifiersWithPrefix("");
    asked.insert(asked.end(), {"STRLEN", "lists.strlen", "Shop.Other.TStringLis", "TStringLi",
                               "TStringListHelperX", "Nowhere", ""});
    for (const std::string& name : asked) {
        SCOPED_TRACE(name);
        EXPECT_EQ(tree.Render(index.Find(name)), tree.Render(scanning.Find(name)));
    }
}

std::string Names(const std::vector<identifiers::TIdentifierDeclarations>& found)
{
    std::string text;
    for (const identifiers::TIdentifierDeclarations& identifier : found)
        text += identifier.Name + "(" + std::to_string(identifier.Declarations.size()) + ") ";
    return text;
}

TEST(PrefixLookup, GivesWhatALookupOfEachIdentifierGivesAsTheScopeChanges)
{
    TIndexTree tree;
    WriteStrings(tree);
    TIdentifierIndex index(tree.DbPath());
    index.Refresh(tree.Units(kStrings), {}, 2);
    // Made by the lookup itself.
    ExpectAsLookupEach(tree, index, kStrings);
    // The best unit's spelling; each name's declarations from every unit, letter case ignored.
    EXPECT_EQ(Names(index.FindWithPrefix("tstringl", 3)),
              "TStringLis(1) TStringList(3) TStringListHelper(1) ");
    EXPECT_EQ(Names(index.FindWithPrefix("TCUSTOMS", 5)),
              "TCustomString(1) TCustomStringListA(2) TCustomStringListB(1) ");

    // A file changed, added and gone.
    tree.Write("b/Strs.pp", "unit Strs;\n\ninterface\n\nconst\n  TStrNew = 1;\n"
                            "  TStringListHelper = 2;\n\nimplementation\n\nend.\n");
    tree.Write("d/Gone.pas", UnitSource("Gone", {"TStrGone"}));
    tree.Remove("c/Shop.Other.pas");
    index.Refresh(tree.Units(kStrings), {}, 2);
    EXPECT_EQ(Names(index.FindWithPrefix("tstr", 3)),
              "TStrGone(1) TStringList(1) TStringListHelper(2) ");
    ExpectAsLookupEach(tree, index, kStrings);

    // The same units in another order, the table made ahead.
    std::vector<std::string> reversed(kStrings.rbegin(), kStrings.rend());
    index.Refresh(tree.Units(reversed), {}, 2);
    index.PreparePrefixLookups();
    ExpectAsLookupEach(tree, index, reversed);
    EXPECT_EQ(tree.Render(index.FindWithPrefix("TStringListH", 1).at(0).Declarations),
              "Strs constant 7:3 b/Strs.pp\nLists class 9:3 a/Lists.pas\n");
}

} // namespace
} // namespace index_test

// `tessaly add-unit` on copies of the sample units: where each name goes, what is refused, and
// that a refused or failed file is left byte for byte as it was.
#include "uEditCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace cli_test {
namespace {

struct TAddRow {
    const char* Name;
    std::vector<std::string> Args; // after "add-unit"; the file is the last sample name given
    const char* File;
    // 1 as soon as one name is refused, even when others in the same run were added and saved, as
    // in the row with Types, classes and Variants.
    int Exit;
    const char* Out;
    const char* Err;
    // The removed lines, then the added ones, as one span from the first change to the last: the
    // --move rows list the unchanged lines between the two clauses on both sides. The text has no
    // CR even for CR LF files, and an empty string asks for the byte comparison below.
    const char* Changed; // ChangedLines of the file
};

TEST(AddUnitCommand, PlacesOrRefusesEachName)
{
    // The first two rows pin the line width. The ; of Margin.pas is the 73rd character (column 72
    // counted from 0); ", Controls" adds 10 and the 83-character line is accepted, while ",
    // ImageList" adds 11 and would make 84, so the name wraps. The Moving.pas rows rest on
    // SysUtils in its interface clause and Classes, Math and StrUtils in its implementation
    // clause: a name from the second list can move up, whereas SysUtils is refused for the
    // implementation because the interface already has it.
    const TAddRow rows[] = {
        {"the ; at column 72 takes an 8-letter name on its line",
         {"Margin.pas", "Controls"},
         "Margin.pas",
         0,
         "Margin.pas: Controls added to the interface uses clause\n",
         "",
         "-  Windows, Messages, SysUtils, Variants, Classes, Graphics, Menus, Forms;\n"
         "+  Windows, Messages, SysUtils, Variants, Classes, Graphics, Menus, Forms, Controls;\n"},
        {"a 9-letter name goes on a new line",
         {"Margin.pas", "ImageList"},
         "Margin.pas",
         0,
         "Margin.pas: ImageList added to the interface uses clause\n",
         "",
         "-  Windows, Messages, SysUtils, Variants, Classes, Graphics, Menus, Forms;\n"
         "+  Windows, Messages, SysUtils, Variants, Classes, Graphics, Menus, Forms,\n"
         "+  ImageList;\n"},
        {"a new interface clause",
         {"Sections.pas", "SysUtils"},
         "Sections.pas",
         0,
         "Sections.pas: SysUtils added to a new interface uses clause\n",
         "",
         "+uses\n+  SysUtils;\n+\n"},
        {"a new implementation clause by --section",
         {"--section", "implementation", "Sections.pas", "Math"},
         "Sections.pas",
         0,
         "Sections.pas: Math added to a new implementation uses clause\n",
         "",
         "+uses\n+  Math;\n+\n"},
        {"--line on the implementation keyword",
         {"--line", "8", "Sections.pas", "Math"},
         "Sections.pas",
         0,
         "Sections.pas: Math added to a new implementation uses clause\n",
         "",
         "+uses\n+  Math;\n+\n"},
        {"--line before it",
         {"--line", "7", "Sections.pas", "Math"},
         "Sections.pas",
         0,
         "Sections.pas: Math added to a new interface uses clause\n",
         "",
         "+uses\n+  Math;\n+\n"},
        {"--move takes a middle entry to the interface",
         {"--move", "Moving.pas", "Math"},
         "Moving.pas",
         0,
         "Moving.pas: Math moved from the implementation to the interface uses clause\n",
         "",
         "-uses SysUtils;\n-\n-implementation\n-\n-uses Classes, Math, StrUtils;\n"
         "+uses SysUtils, Math;\n+\n+implementation\n+\n+uses Classes, StrUtils;\n"},
        {"--move takes the last entry",
         {"--move", "Moving.pas", "strutils"},
         "Moving.pas",
         0,
         "Moving.pas: strutils moved from the implementation to the interface uses clause\n",
         "",
         "-uses SysUtils;\n-\n-implementation\n-\n-uses Classes, Math, StrUtils;\n"
         "+uses SysUtils, strutils;\n+\n+implementation\n+\n+uses Classes, Math;\n"},
        {"--no-move leaves it",
         {"--no-move", "Moving.pas", "Math"},
         "Moving.pas",
         1,
         "",
         "Moving.pas: Math is already used in the implementation part; not moved\n",
         ""},
        {"no terminal answers the move with no",
         {"Moving.pas", "Math"},
         "Moving.pas",
         1,
         "",
         "Moving.pas: Math is already used in the implementation part; not moved\n",
         ""},
        {"already used, any case",
         {"--section", "implementation", "Moving.pas", "sysutils"},
         "Moving.pas",
         1,
         "",
         "Moving.pas: sysutils is already used in this unit\n",
         ""},
        {"the other names are still added",
         {"--section", "implementation", "Moving.pas", "Types", "classes", "Variants"},
         "Moving.pas",
         1,
         "Moving.pas: Types added to the implementation uses clause\n"
         "Moving.pas: Variants added to the implementation uses clause\n",
         "Moving.pas: classes is already used in this unit\n",
         "-uses Classes, Math, StrUtils;\n+uses Classes, Math, StrUtils, Types, Variants;\n"},
        {"a list without its ;",
         {"Open.pas", "Math"},
         "Open.pas",
         1,
         "",
         "cannot add Math to Open.pas: errors in the uses clause\n",
         ""},
        {"a unit without implementation",
         {"NoImpl.pas", "Math"},
         "NoImpl.pas",
         1,
         "",
         "cannot add Math to NoImpl.pas: errors in the uses clause\n",
         ""},
        {"the interface section of a program",
         {"--section", "interface", "Tool.dpr", "Math"},
         "Tool.dpr",
         1,
         "",
         "cannot add Math to Tool.dpr: errors in the uses clause\n",
         ""},
        {"a dotted entry is not its last part",
         {"Dotted.pas", "Tax"},
         "Dotted.pas",
         0,
         "Dotted.pas: Tax added to the interface uses clause\n",
         "",
         "-uses Shop.Tax;\n+uses Shop.Tax, Tax;\n"},
        {"a dotted entry is found whole",
         {"Dotted.pas", "shop.tax"},
         "Dotted.pas",
         1,
         "",
         "Dotted.pas: shop.tax is already used in this unit\n",
         ""},
        {"a program's list takes one name per line",
         {"Tool.dpr", "Math"},
         "Tool.dpr",
         0,
         "Tool.dpr: Math added to the program uses clause\n",
         "",
         "-  Helper in 'Helper.pas';\n+  Helper in 'Helper.pas',\n+  Math;\n"},
        {"a program without uses",
         {"Bare.dpr", "Math"},
         "Bare.dpr",
         0,
         "Bare.dpr: Math added to a new program uses clause\n",
         "",
         "+uses\n+  Math;\n+\n"},
    };
    for (const TAddRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // A fresh copy for each row, because several rows edit the same file: Moving.pas must
        // start with Math in its implementation clause whatever an earlier row moved.
        TSampleTree tree({"units"});
        const std::string before = tree.Read(row.File);
        std::vector<std::string> args{"add-unit"};
        args.insert(args.end(), row.Args.begin(), row.Args.end());
        TRun r = tree.Run(args);
        EXPECT_EQ(r.Exit, row.Exit);
        EXPECT_EQ(r.Out, row.Out);
        EXPECT_EQ(r.Err, row.Err);
        const std::string after = tree.Read(row.File);
        EXPECT_EQ(ChangedLines(before, after), row.Changed);
        // Rows expecting no change compare the raw bytes as well, because the expected line texts
        // carry no CR and so say nothing of line ends.
        if (*row.Changed == '\0') {
            EXPECT_EQ(after, before); // byte for byte
        }
        // The file keeps its own line ends: CR LF throughout, or LF without any CR.
        bool crlf = before.find('\r') != std::string::npos;
        size_t lf = std::count(after.begin(), after.end(), '\n');
        size_t cr = std::count(after.begin(), after.end(), '\r');
        // A CR LF file must have as many CRs as LFs after the edit, and a file that had none must
        // still have 0. Three inserted lines ending in a bare LF would leave cr three below lf and
        // fail here.
        EXPECT_EQ(cr, crlf ? lf : 0u);
        // The listing must hold the eight sample names and nothing more, so a temporary or backup
        // file left beside the edited unit fails the row.
        EXPECT_EQ(
            tree.Listing(),
            "Bare.dpr Dotted.pas Margin.pas Moving.pas NoImpl.pas Open.pas Sections.pas Tool.dpr");
    }
}

// A unit that only the implementation part uses, in a unit whose interface has no clause yet:
// --move takes it into a new interface clause, as it does into an existing one.
TEST(AddUnitCommand, MovesIntoAnInterfaceWithoutAClause)
{
    TSampleTree tree({});
    // Classes is the only entry of the implementation clause, so moving it must both create one
    // clause and dissolve the other.
    tree.Write("uM.pas", "unit uM;\n\ninterface\n\nfunction Listed: TStrings;\n\nimplementation\n\n"
                         "uses\n  Classes;\n\nfunction Listed: TStrings;\nbegin\n"
                         "  Result := TStringList.Create;\nend;\n\nend.\n");
    const TRun r = tree.Run({"add-unit", "--move", "uM.pas", "Classes"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out,
              "uM.pas: Classes moved from the implementation to the interface uses clause\n");
    // The emptied clause goes from uses through its ;, since a uses with no name would not
    // compile. The line break after the ; and the blank lines on either side stay, which gives the
    // three blank lines after implementation.
    EXPECT_EQ(tree.Read("uM.pas"),
              "unit uM;\n\ninterface\n\nuses\n  Classes;\n\nfunction Listed: TStrings;\n\n"
              "implementation\n\n\n\nfunction Listed: TStrings;\nbegin\n"
              "  Result := TStringList.Create;\nend;\n\nend.\n");
    // The second run finds Classes in the interface clause, where --move has nothing left to do,
    // so it is refused like a name already used and exits with 1.
    const TRun again = tree.Run({"add-unit", "--move", "uM.pas", "Classes"});
    EXPECT_EQ(again.Exit, 1);
    EXPECT_EQ(again.Err, "uM.pas: Classes is already used in this unit\n");
}

TEST(AddUnitCommand, KeepsPermissionsAndRefusesWhatItCannotWrite)
{
    TSampleTree tree({"units"});
    tree.SetReadOnly("Sections.pas", true);
    const auto snapshot = tree.Snapshot();
    TRun r = tree.Run({"add-unit", "Sections.pas", "Math"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Out, "") << "no line claims a change that was not saved";
    // Sections.pas has room for Math, as the table's rows show, so this refusal comes from saving
    // and not from placing. The line announcing the addition must therefore wait for the save to
    // succeed.
    EXPECT_EQ(r.Err, "tessaly add-unit: Cannot write \"" + tree.Path("Sections.pas") +
                         "\": the file is read-only; the file was not changed\n");
    EXPECT_EQ(tree.Snapshot(), snapshot);

    r = tree.Run({"add-unit", "Missing.pas", "Math"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_NE(r.Err.find("Missing.pas"), std::string::npos) << r.Err;

    // The explicit length of 22 (12 characters, the NUL, then 9) is needed because a string built
    // from the bare literal would end at the NUL, and the file would not hold the byte under test.
    tree.Write("Binary.pas", std::string("unit Binary;\0interface", 22));
    r = tree.Run({"add-unit", "Binary.pas", "Math"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_NE(r.Err.find("binary"), std::string::npos) << r.Err;
    EXPECT_EQ(tree.Read("Binary.pas"), std::string("unit Binary;\0interface", 22));
}

TEST(AddUnitCommand, DryRunShowsTheDiffAndWritesNothing)
{
    TSampleTree tree({"units"});
    tree.SetReadOnly("Open.pas", true);
    const auto snapshot = tree.Snapshot();
    TRun r = tree.Run({"add-unit", "--dry-run", "--move", "Moving.pas", "Math", "Types"});
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Out, "Moving.pas: Math moved from the implementation to the interface uses clause\n"
                     "Moving.pas: Types added to the interface uses clause\n"
                     "--- Moving.pas\n"
                     "+++ Moving.pas\n"
                     "@@ -2,10 +2,10 @@\n"
                     " \r\n"
                     " interface\r\n"
                     " \r\n"
                     "-uses SysUtils;\r\n"
                     "+uses SysUtils, Math, Types;\r\n"
                     " \r\n"
                     " implementation\r\n"
                     " \r\n"
                     "-uses Classes, Math, StrUtils;\r\n"
                     "+uses Classes, StrUtils;\r\n"
                     " \r\n"
                     " end.\r\n");
    EXPECT_EQ(tree.Snapshot(), snapshot);

    // The same answers as a real run: a refusal is reported, and there is no diff.
    r = tree.Run({"add-unit", "--dry-run", "Open.pas", "Math"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "cannot add Math to Open.pas: errors in the uses clause\n");
    EXPECT_EQ(tree.Snapshot(), snapshot);
}

TEST(AddUnitCommand, WorksInsideItsProject)
{
    TSampleTree tree({"shop"});
    const auto snapshot = tree.Snapshot();
    TRun dry = tree.Run({"add-unit", "--project", "Shop.dpr", "--dry-run", "Shop.dpr", "Math"});
    EXPECT_EQ(dry.Exit, 0) << dry.Err;
    // The last entry's line changes too, its ; becoming a comma, and Math takes a line of its own
    // as in the table's Tool.dpr row: 7 old lines become 8.
    EXPECT_EQ(dry.Out, "Shop.dpr: Math added to the program uses clause\n"
                       "--- Shop.dpr\n"
                       "+++ Shop.dpr\n"
                       "@@ -7,7 +7,8 @@\n"
                       "   Money in 'Money.pas',\r\n"
                       "   Basket in 'Basket.pas',\r\n"
                       "   Shop.Tax in 'Shop.Tax.pas',\r\n"
                       "-  Receipt in 'Receipt.pas';\r\n"
                       "+  Receipt in 'Receipt.pas',\r\n"
                       "+  Math;\r\n"
                       " \r\n"
                       " var\r\n"
                       "   B: TBasket;\r\n");
    EXPECT_EQ(tree.Snapshot(), snapshot);

    // Kept to show at the end that adding a unit to Receipt.pas leaves the project file named by
    // --project alone.
    const std::string shop = tree.Read("Shop.dpr");
    // Without --move the implementation entry Shop.Tax stays where it is, but that refusal does
    // not hold Math back: Math is saved and the run still exits with 1.
    TRun r = tree.Run({"add-unit", "--project", "Shop.dpr", "Receipt.pas", "Math", "Shop.Tax"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Out, "Receipt.pas: Math added to the interface uses clause\n");
    EXPECT_EQ(r.Err,
              "Receipt.pas: Shop.Tax is already used in the implementation part; not moved\n");
    EXPECT_NE(tree.Read("Receipt.pas").find("uses Basket, Math;\r\n"), std::string::npos);
    EXPECT_EQ(tree.Read("Shop.dpr"), shop);
}

} // namespace
} // namespace cli_test

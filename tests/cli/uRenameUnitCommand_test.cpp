// `tessaly rename-unit` on copies of the shop sample: the corrections, the deletions, the
// refusals that leave every file as it was, the dry run, and a program that still compiles.
#include "uEditCommands.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace cli_test {
namespace {

// The whole of standard output is compared, so both the wording and the order are fixed: the
// rename, then the corrections, then the deletions. The project's own change prints no line of its
// own, and only the check of Shop.dpr at the end covers it.
TEST(RenameUnitCommand, SavesUnderTheNewNameDeletesTheOldAndCorrectsTheProject)
{
    TSampleTree tree({"shop"});
    // The text is not a real compiled unit, so the deletion expected below cannot depend on what
    // the file holds.
    tree.Write("Money.dcu", "compiled");
    // These are read before the run because it deletes Money.pas and rewrites the others.
    // ChangedLines needs the old text to show that nothing but the expected line differs.
    const std::string basket = tree.Read("Basket.pas"), tax = tree.Read("Shop.Tax.pas"),
                      receipt = tree.Read("Receipt.pas"), shop = tree.Read("Shop.dpr"),
                      money = tree.Read("Money.pas");
    TRun r = tree.Run({"rename-unit", "--project", "Shop.dpr", "Money.pas", "Cash"});
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Err, "");
    // Positions are line:column, both counted from 1. In "  Classes, Money;" the name starts after
    // two spaces, seven letters, a comma and a space, which makes column 12.
    EXPECT_EQ(r.Out, "Money.pas renamed to Cash.pas\n"
                     "Basket.pas:6:12: Replaced Money with Cash\n"
                     "Shop.Tax.pas:5:6: Replaced Money with Cash\n"
                     "Receipt.pas:12:35: Replaced Money with Cash\n"
                     "deleted Money.pas\n"
                     "deleted Money.dcu\n");
    EXPECT_EQ(tree.Listing(), "Basket.pas Cash.pas Receipt.pas Shop.Tax.pas Shop.dpr");
    EXPECT_EQ(ChangedLines(money, tree.Read("Cash.pas")), "-unit Money;\n+unit Cash;\n");
    EXPECT_EQ(ChangedLines(basket, tree.Read("Basket.pas")),
              "-  Classes, Money;\n+  Classes, Cash;\n");
    // Lower case is found; the LF file stays LF.
    EXPECT_EQ(tree.Read("Shop.Tax.pas").find('\r'), std::string::npos);
    // The source spells the unit "money" while the message says Money: the match ignores case, and
    // the new name is written as given on the command line.
    EXPECT_EQ(ChangedLines(tax, tree.Read("Shop.Tax.pas")), "-uses money;\n+uses Cash;\n");
    // The word "money" inside the brace comment, at column 19, has to stay. Only the unit name at
    // column 35 is a reference, which is why the message says 12:35.
    EXPECT_EQ(
        ChangedLines(receipt, tree.Read("Receipt.pas")),
        "-  SysUtils, { the money formats } Money,\n+  SysUtils, { the money formats } Cash,\n");
    // Both halves of the project entry change together, the unit name and the quoted path. An
    // entry with only one of them changed would point to a file that is gone or to a unit of
    // another name.
    EXPECT_EQ(ChangedLines(shop, tree.Read("Shop.dpr")),
              "-  Money in 'Money.pas',\n+  Cash in 'Cash.pas',\n");
}

// A form file shares the base name of its unit, so it has to move with it, byte for byte. The
// second half checks the reverse: a form file that already has the new name blocks the rename,
// even though Main.pas itself is free.
TEST(RenameUnitCommand, FormFileGoesWithItsUnit)
{
    TSampleTree tree({"forms"});
    const std::string form = tree.Read("Unit1.dfm");
    TRun r = tree.Run({"rename-unit", "--project", "Project1.dpr", "Unit1.pas", "Main"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "Unit1.pas renamed to Main.pas\n"
                     "Unit1.dfm renamed to Main.dfm\n"
                     "Unit2.pas:8:3: Replaced Unit1 with Main\n"
                     "deleted Unit1.pas\n"
                     "deleted Unit1.dfm\n");
    EXPECT_EQ(tree.Listing(), "Main.dfm Main.pas Project1.dpr Unit2.pas");
    EXPECT_EQ(tree.Read("Main.dfm"), form);
    // The {Form1} comment after the path and the CRLF line end belong to the entry and must
    // survive the replacement of the name and path before them.
    EXPECT_NE(tree.Read("Project1.dpr").find("  Main in 'Main.pas' {Form1},\r\n"),
              std::string::npos);

    // A form file of the new name is never overwritten.
    TSampleTree taken({"forms"});
    taken.Write("Main.dfm", "object Other: TOther\r\nend\r\n");
    // Taken after Main.dfm is written, so the comparison at the end covers that file as well as
    // the project's own.
    const auto snapshot = taken.Snapshot();
    r = taken.Run({"rename-unit", "--project", "Project1.dpr", "Unit1.pas", "Main"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "tessaly rename-unit: cannot rename Unit1.pas: Main.dfm already exists\n");
    EXPECT_EQ(taken.Snapshot(), snapshot);
}

TEST(RenameUnitCommand, ProjectGroupGivesItsActiveProject)
{
    TSampleTree tree({"shop"});
    // A .bpg group is a make-file: PROJECTS lists the targets, and the rule of each target names
    // its project file. Here Shop.exe leads to Shop.dpr.
    tree.Write("Shop.bpg", "PROJECTS = Shop.exe\r\n\r\nShop.exe: Shop.dpr\r\n  $(DCC)\r\n");
    const auto snapshot = tree.Snapshot();
    // The dry run goes first and shares the tree with the real run. That works only because it
    // changes nothing, which the snapshot confirms before the second run starts.
    TRun d = tree.Run({"rename-unit", "--project", "Shop.bpg", "--dry-run", "Money.pas", "Cash"});
    EXPECT_EQ(d.Exit, 0) << d.Err;
    EXPECT_EQ(tree.Snapshot(), snapshot);
    EXPECT_NE(d.Out.find("+  Cash in 'Cash.pas',\r\n"), std::string::npos) << d.Out;
    TRun r = tree.Run({"rename-unit", "--project", "Shop.bpg", "Money.pas", "Cash"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_NE(r.Out.find("Receipt.pas:12:35: Replaced Money with Cash\n"), std::string::npos)
        << r.Out;
    EXPECT_EQ(tree.Listing(), "Basket.pas Cash.pas Receipt.pas Shop.Tax.pas Shop.bpg Shop.dpr");
}

// Every project of the group is corrected, not only the active one; a file that two of them
// list is corrected and checked once.
TEST(RenameUnitCommand, EveryProjectOfTheGroupIsCorrected)
{
    TSampleTree tree({"shop"});
    // The three projects cover different cases: Shop and Till both list Money and Basket, while
    // Audit lists only Ledger and reaches Money through that unit's uses clause.
    tree.Write("Shop.bpg", "PROJECTS = Shop.exe Till.exe Audit.exe\r\n\r\n"
                           "Shop.exe: Shop.dpr\r\n  $(DCC)\r\n\r\n"
                           "Till.exe: Till.dpr\r\n  $(DCC)\r\n\r\n"
                           "Audit.exe: Audit.dpr\r\n  $(DCC)\r\n");
    tree.Write("Till.dpr", "program Till;\r\n\r\nuses\r\n  Money in 'Money.pas',\r\n"
                           "  Counter in 'Counter.pas',\r\n  Basket in 'Basket.pas';\r\n\r\n"
                           "begin\r\nend.\r\n");
    tree.Write("Counter.pas", "unit Counter;\r\n\r\ninterface\r\n\r\nuses\r\n  Money;\r\n\r\n"
                              "implementation\r\n\r\nend.\r\n");
    tree.Write("Audit.dpr", "program Audit;\r\n\r\nuses\r\n  Ledger in 'Ledger.pas';\r\n\r\n"
                            "begin\r\nend.\r\n");
    tree.Write("Ledger.pas", "unit Ledger;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\n"
                             "uses SysUtils, Money;\r\n\r\nend.\r\n");
    const std::string till = tree.Read("Till.dpr"), counter = tree.Read("Counter.pas"),
                      ledger = tree.Read("Ledger.pas"), audit = tree.Read("Audit.dpr");
    TRun r = tree.Run({"rename-unit", "--project", "Shop.bpg", "Money.pas", "Cash"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    // Basket.pas is listed by Shop and Till but appears once. The lines follow the projects in
    // group order: Shop's files, then Counter from Till, then Ledger from Audit. No compiled unit
    // was written into this tree, so only Money.pas is deleted.
    EXPECT_EQ(r.Out, "Money.pas renamed to Cash.pas\n"
                     "Basket.pas:6:12: Replaced Money with Cash\n"
                     "Shop.Tax.pas:5:6: Replaced Money with Cash\n"
                     "Receipt.pas:12:35: Replaced Money with Cash\n"
                     "Counter.pas:6:3: Replaced Money with Cash\n"
                     "Ledger.pas:7:16: Replaced Money with Cash\n"
                     "deleted Money.pas\n");
    EXPECT_EQ(ChangedLines(till, tree.Read("Till.dpr")),
              "-  Money in 'Money.pas',\n+  Cash in 'Cash.pas',\n");
    EXPECT_EQ(ChangedLines(counter, tree.Read("Counter.pas")), "-  Money;\n+  Cash;\n");
    EXPECT_EQ(ChangedLines(ledger, tree.Read("Ledger.pas")),
              "-uses SysUtils, Money;\n+uses SysUtils, Cash;\n");
    // Audit.dpr never names Money, so it must stay byte for byte the same even though its unit
    // Ledger was corrected.
    EXPECT_EQ(tree.Read("Audit.dpr"), audit);
    EXPECT_NE(tree.Read("Shop.dpr").find("  Cash in 'Cash.pas',\r\n"), std::string::npos);
}

// A group file that yields no project gives the rename nothing to work on. It has to end in an
// error that names the group file, not in a rename that silently corrects nothing.
TEST(RenameUnitCommand, GroupWithoutAProjectIsRefused)
{
    struct TRow {
        const char* Name;
        const char* File;
        const char* Text;
    } rows[] = {
        {"an empty make-file group", "Shop.bpg", ""},
        {"a make-file group without rules", "Shop.bpg", "PROJECTS = \r\n"},
        {"a group project with an empty item group", "Shop.groupproj",
         "<Project><ItemGroup/></Project>\r\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TSampleTree tree({"shop"});
        tree.Write(row.File, row.Text);
        // Both modes run on the same tree, and both must give the same refusal. The snapshot is
        // taken anew for each, so a failure shows which mode changed something.
        for (bool dry : {false, true}) {
            const auto snapshot = tree.Snapshot();
            std::vector<std::string> args{"rename-unit", "--project", row.File, "Money.pas",
                                          "Cash"};
            if (dry)
                args.push_back("--dry-run");
            TRun r = tree.Run(args);
            EXPECT_EQ(r.Exit, 1);
            EXPECT_EQ(r.Err,
                      std::string("tessaly rename-unit: ") + row.File + " holds no project\n");
            EXPECT_EQ(r.Out, "");
            EXPECT_EQ(tree.Snapshot(), snapshot);
        }
    }
}

// The dot is part of the unit's name. In "Shop.Levy" the part after the dot must not be taken for
// a file extension, so the new file is Shop.Levy.pas, and in the sources Shop.Tax is replaced as
// one name.
TEST(RenameUnitCommand, DottedUnitIsRenamedWhole)
{
    TSampleTree tree({"shop"});
    TRun r = tree.Run({"rename-unit", "--project", "Shop.dpr", "Shop.Tax.pas", "Shop.Levy"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "Shop.Tax.pas renamed to Shop.Levy.pas\n"
                     "Receipt.pas:13:3: Replaced Shop.Tax with Shop.Levy\n"
                     "deleted Shop.Tax.pas\n");
    EXPECT_NE(tree.Read("Receipt.pas").find("  Shop.Levy;\r\n"), std::string::npos);
    EXPECT_NE(tree.Read("Shop.dpr").find("  Shop.Levy in 'Shop.Levy.pas',\r\n"), std::string::npos);
}

// Editors on other systems start a file with a UTF-8 byte order mark: the heading after it is
// renamed, and the mark stays.
TEST(RenameUnitCommand, AUnitWithAByteOrderMarkIsRenamed)
{
    TSampleTree tree({"shop"});
    // The three bytes of the mark in UTF-8. They come directly before "unit", so a heading search
    // that expects the keyword at the first byte of the file would miss it.
    const std::string bom = "\xEF\xBB\xBF";
    tree.Write("Money.pas", bom + tree.Read("Money.pas"));
    const std::string money = tree.Read("Money.pas");
    TRun r = tree.Run({"rename-unit", "--project", "Shop.dpr", "Money.pas", "Cash"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    // The mark sits on the changed line, so it has to appear on both sides of the difference. If
    // it were lost, the added line would lack it and the comparison would fail.
    EXPECT_EQ(ChangedLines(money, tree.Read("Cash.pas")),
              "-" + bom + "unit Money;\n+" + bom + "unit Cash;\n");
    EXPECT_EQ(tree.Listing(), "Basket.pas Cash.pas Receipt.pas Shop.Tax.pas Shop.dpr");
}

// The correction takes the first reference it can read in each file; every one it leaves behind
// is reported and fails the run, and what was corrected is saved all the same.
TEST(RenameUnitCommand, ReferencesLeftBehindFailTheRun)
{
    const std::string unitText = "\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n";
    // One file to compare after the run. Before and After are separate names because the renamed
    // unit is found under another one: Index.pas is compared with Catalog.pas.
    struct TChange {
        const char* Before; // the file as written first
        const char* After;  // the file afterwards
        // An empty text means that the file must be unchanged, as for Main.pas in the first row,
        // where the reference is reported but not corrected.
        const char* Lines;  // ChangedLines between them
    };
    // In the first row "uses Lib.Index, index;" is reported once, at column 17: Lib.Index is
    // another unit, and only the plain index after it is the renamed one. In the second row the
    // name at 7:3 is corrected and the one in the other branch, at 9:3, is reported. In the third
    // row the uses clause is corrected, while money.Rate at 11:13, in the code, is reported.
    struct TRow {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Files;
        // Only the end of the command line: the old file and the new name. The loop puts the
        // command and the project before them.
        std::vector<std::string> Args;
        const char* Out;
        const char* Err;
        std::vector<TChange> Changes;
    } rows[] = {
        {"a unit named like a keyword",
         {{"App.dpr",
           "program App;\r\n\r\nuses\r\n  Index in 'Index.pas',\r\n"
           "  Main in 'Main.pas',\r\n  Report in 'Report.pas';\r\n\r\nbegin\r\nend.\r\n"},
          {"Index.pas", "unit Index;" + unitText},
          {"Main.pas", "unit Main;\r\n\r\ninterface\r\n\r\nuses\r\n  SysUtils, Index;\r\n\r\n"
                       "implementation\r\n\r\nend.\r\n"},
          {"Report.pas", "unit Report;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\n"
                         "uses Lib.Index, index;\r\n\r\nend.\r\n"}},
         {"Index.pas", "Catalog"},
         "Index.pas renamed to Catalog.pas\n"
         "deleted Index.pas\n",
         "Main.pas:6:13: still uses Index\n"
         "Report.pas:7:17: still uses Index\n",
         {{"App.dpr", "App.dpr", "-  Index in 'Index.pas',\n+  Catalog in 'Catalog.pas',\n"},
          {"Index.pas", "Catalog.pas", "-unit Index;\n+unit Catalog;\n"},
          {"Main.pas", "Main.pas", ""}}},
        {"a unit named in both branches of a conditional",
         {{"App.dpr", "program App;\r\n\r\nuses\r\n  Money in 'Money.pas',\r\n"
                      "  Main in 'Main.pas';\r\n\r\nbegin\r\nend.\r\n"},
          {"Money.pas", "unit Money;" + unitText},
          {"Main.pas", "unit Main;\r\n\r\ninterface\r\n\r\nuses\r\n{$IFDEF DEBUG}\r\n"
                       "  Money, Log;\r\n{$ELSE}\r\n  Money;\r\n{$ENDIF}\r\n\r\n"
                       "implementation\r\n\r\nend.\r\n"}},
         {"Money.pas", "Cash"},
         "Money.pas renamed to Cash.pas\n"
         "Main.pas:7:3: Replaced Money with Cash\n"
         "deleted Money.pas\n",
         "Main.pas:9:3: still uses Money\n",
         {{"Main.pas", "Main.pas", "-  Money, Log;\n+  Cash, Log;\n"}}},
        {"code that qualifies a name by the unit, in a LF file",
         {{"App.dpr", "program App;\n\nuses\n  Money in 'Money.pas',\n"
                      "  Main in 'Main.pas';\n\nbegin\nend.\n"},
          {"Money.pas", "unit Money;\n\ninterface\n\nconst Rate = 2;\n\nimplementation\n\nend.\n"},
          {"Main.pas", "unit Main;\n\ninterface\n\nuses Money;\n\nimplementation\n\n"
                       "function Twice: Integer;\nbegin\n  Result := money.Rate * 2;\nend;\n\n"
                       "end.\n"}},
         {"Money.pas", "Cash"},
         "Money.pas renamed to Cash.pas\n"
         "Main.pas:5:6: Replaced Money with Cash\n"
         "deleted Money.pas\n",
         "Main.pas:11:13: still uses Money\n",
         {{"Main.pas", "Main.pas", "-uses Money;\n+uses Cash;\n"}}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Starts without a sample, so the files of the row are the whole program and no other unit
        // can add lines to the output.
        TSampleTree tree({});
        for (const auto& [name, text] : row.Files)
            tree.Write(name, text);
        std::vector<std::string> args{"rename-unit", "--project", "App.dpr"};
        args.insert(args.end(), row.Args.begin(), row.Args.end());
        TRun r = tree.Run(args);
        // The exit code is 1 although the rename has taken place: the output still lists the
        // deletion of the old file. A caller learns from the code that references are left to
        // correct by hand.
        EXPECT_EQ(r.Exit, 1);
        EXPECT_EQ(r.Out, row.Out);
        EXPECT_EQ(r.Err, row.Err);
        for (const TChange& change : row.Changes) {
            // The old text comes from the table, not from the disk, where the run has already
            // replaced it.
            const auto before =
                std::find_if(row.Files.begin(), row.Files.end(),
                             [&](const auto& file) { return file.first == change.Before; });
            // Stops the test when a row names a file that it does not write. Going on would
            // dereference the end iterator.
            ASSERT_NE(before, row.Files.end());
            EXPECT_EQ(ChangedLines(before->second, tree.Read(change.After)), change.Lines)
                << change.After;
        }
    }
}

// Read-only protects the old file from deletion, not from the rename. Without --force the new unit
// and the corrections are still saved, the old file stays beside them, and the run ends with 1 to
// say so.
TEST(RenameUnitCommand, ReadOnlyOldFileIsDeletedOnlyWithForce)
{
    struct TRow {
        const char* Name;
        bool Force;
        int Exit;
        const char* Listing;
        const char* Err;
        const char* Bytes = "unit Cash;\r\ninterface\r\nimplementation\r\nend.\r\n";
    } rows[] = {
        {"kept without --force", false, 1,
         "Basket.pas Cash.pas Money.pas Receipt.pas Shop.Tax.pas Shop.dpr",
         "Money.pas is read-only and was kept (--force deletes it)\n"},
        {"deleted with it", true, 0, "Basket.pas Cash.pas Receipt.pas Shop.Tax.pas Shop.dpr", ""},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TSampleTree tree({"shop"});
        tree.Write("Money.dcu", "compiled");
        // Set after the sample is in place and before the run. It concerns only the old file: the
        // files to be corrected stay writable, so the corrections succeed in both rows.
        tree.SetReadOnly("Money.pas", true);
        std::vector<std::string> args{"rename-unit", "--project", "Shop.dpr", "Money.pas", "Cash"};
        if (row.Force)
            args.push_back("--force");
        TRun r = tree.Run(args);
        EXPECT_EQ(r.Exit, row.Exit);
        EXPECT_EQ(r.Err, row.Err);
        EXPECT_EQ(tree.Listing(), row.Listing); // the compiled unit after it is deleted either way
        // The corrections must not depend on whether the old file could be deleted, so this is
        // checked with and without --force.
        EXPECT_NE(r.Out.find("Receipt.pas:12:35: Replaced Money with Cash\n"), std::string::npos)
            << r.Out;
    }
}

// Each row is a request that must be turned down before anything is written. The same message and
// exit code are expected with and without --dry-run, so a dry run predicts the refusal too.
TEST(RenameUnitCommand, RefusalsChangeNothing)
{
    struct TRow {
        const char* Name;
        const char* Existing; // a file written first, "" for none
        std::vector<std::string> Args;
        const char* Err;
        // The default suits the row where the new file is already there. The last two rows replace
        // it to overwrite Money.pas with a text that has no unit heading, one empty and one
        // starting with a comment.
        const char* Bytes = "unit Cash;\r\ninterface\r\nimplementation\r\nend.\r\n";
    } rows[] = {
        {"the new file exists",
         "Cash.pas",
         {"Money.pas", "Cash"},
         "tessaly rename-unit: cannot rename Money.pas: Cash.pas already exists\n"},
        {"only the case differs",
         "",
         {"Money.pas", "money"},
         "tessaly rename-unit: the new name differs from Money.pas only in case\n"},
        {"the same name",
         "",
         {"Money.pas", "Money.pas"},
         "tessaly rename-unit: Money.pas already has that name\n"},
        {"another unit's name in another case",
         "",
         {"Money.pas", "BASKET"},
         "tessaly rename-unit: cannot rename Money.pas: the project has a unit Basket "
         "(Basket.pas) already\n"},
        {"another unit's dotted name in another case",
         "",
         {"Money.pas", "shop.tax"},
         "tessaly rename-unit: cannot rename Money.pas: the project has a unit Shop.Tax "
         "(Shop.Tax.pas) already\n"},
        {"no such folder",
         "",
         {"Money.pas", "lib/Cash.pas"},
         "tessaly rename-unit: the folder of lib/Cash.pas does not exist\n"},
        {"no such unit",
         "",
         {"Wallet.pas", "Cash"},
         "tessaly rename-unit: Cannot open file \"{}/Wallet.pas\": the file does not exist\n"},
        {"not a unit",
         "",
         {"Shop.dpr", "Cash"},
         "tessaly rename-unit: Shop.dpr is not a Pascal unit (.pas or .pp)\n"},
        {"an empty unit file",
         "Money.pas",
         {"Money.pas", "Cash"},
         "tessaly rename-unit: cannot rename Money.pas: it has no unit heading\n",
         ""},
        {"a unit file without its heading",
         "Money.pas",
         {"Money.pas", "Cash"},
         "tessaly rename-unit: cannot rename Money.pas: it has no unit heading\n",
         "{ Money }\r\ninterface\r\nimplementation\r\nend.\r\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TSampleTree tree({"shop"});
        // Tests the first character, so "" writes nothing. An empty Bytes still writes a file, one
        // of length zero.
        if (*row.Existing)
            tree.Write(row.Existing, row.Bytes);
        for (bool dry : {false, true}) {
            const auto snapshot = tree.Snapshot();
            std::vector<std::string> args{"rename-unit", "--project", "Shop.dpr"};
            if (dry)
                args.push_back("--dry-run");
            args.insert(args.end(), row.Args.begin(), row.Args.end());
            TRun r = tree.Run(args);
            EXPECT_EQ(r.Exit, 1);
            // A copy, because the text in the table holds "{}" where the path of the tree belongs,
            // and that path is known only once the tree exists. Only the first "{}" is replaced.
            std::string err = row.Err;
            if (size_t at = err.find("{}"); at != std::string::npos)
                err.replace(at, 2, tree.Root());
            EXPECT_EQ(r.Err, err);
            EXPECT_EQ(r.Out, "");
            // Also makes the second pass of the loop valid: the real run starts from the same
            // files that the dry run saw.
            EXPECT_EQ(tree.Snapshot(), snapshot);
        }
    }
}

TEST(RenameUnitCommand, NewNameMayBeAPathInAnotherFolder)
{
    TSampleTree tree({"shop"});
    // Brings the folder core into the tree. A new name in a folder that does not exist is refused,
    // as the row "no such folder" of RefusalsChangeNothing shows.
    tree.Write("core/keep.txt", "");
    TRun r = tree.Run({"rename-unit", "--project", "Shop.dpr", "Money.pas", "core/Cash.pas"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    // Only the first line matters here, since it shows the new path as it was typed. The
    // correction lines after it are covered by the first test.
    EXPECT_EQ(r.Out.substr(0, r.Out.find('\n')), "Money.pas renamed to core/Cash.pas");
    EXPECT_EQ(tree.Listing(),
              "Basket.pas Receipt.pas Shop.Tax.pas Shop.dpr core core/Cash.pas core/keep.txt");
    // The project entry uses a backslash, as Pascal projects write their paths, although the
    // command line and the message use a slash.
    EXPECT_NE(tree.Read("Shop.dpr").find("  Cash in 'core\\Cash.pas',\r\n"), std::string::npos);
}

// With --no-scan the units that use the old name are left alone, so Basket.pas still names Money
// and the program needs correcting by hand. The project file is still updated, because its entry
// would otherwise name a deleted file.
TEST(RenameUnitCommand, NoScanOnlyRenames)
{
    TSampleTree tree({"shop"});
    const std::string basket = tree.Read("Basket.pas");
    TRun r = tree.Run({"rename-unit", "--project", "Shop.dpr", "--no-scan", "Money.pas", "Cash"});
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Out, "Money.pas renamed to Cash.pas\ndeleted Money.pas\n");
    EXPECT_EQ(tree.Read("Basket.pas"), basket);
    EXPECT_NE(tree.Read("Shop.dpr").find("  Cash in 'Cash.pas',\r\n"), std::string::npos);
}

// A file that cannot be read or written would keep using the old unit: the rename is refused
// before anything is written.
TEST(RenameUnitCommand, FilesThatCannotBeReadOrWrittenRefuseTheRename)
{
    TSampleTree tree({"shop"});
    // The length is given because the text ends in a zero byte, at which a plain conversion from a
    // literal would stop. "unit Receipt;" has 13 characters, and the zero byte makes 14. That byte
    // makes the file count as binary.
    const std::string receipt = std::string("unit Receipt;\0", 14) + tree.Read("Receipt.pas");
    tree.Write("Receipt.pas", receipt);
    // The second obstacle is of another kind: Basket.pas can be read but not written. Both have to
    // be reported in the same run.
    tree.SetReadOnly("Basket.pas", true);
    const auto snapshot = tree.Snapshot();
    TRun r = tree.Run({"rename-unit", "--project", "Shop.dpr", "Money.pas", "Cash"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Out, "");
    // The two reports are searched for separately, so their order is left open. Only the closing
    // line has a fixed place, at the end.
    EXPECT_NE(r.Err.find("Receipt.pas: Cannot open file \"" + tree.Path("Receipt.pas") +
                         "\": it is a binary file\n"),
              std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("Basket.pas was not saved\n"), std::string::npos) << r.Err;
    const std::string last =
        "tessaly rename-unit: Money.pas was not renamed; no file was changed\n";
    // Guards the subtraction below: the sizes are unsigned, so a shorter error text would wrap
    // round to a huge offset and substr would throw.
    ASSERT_GE(r.Err.size(), last.size());
    EXPECT_EQ(r.Err.substr(r.Err.size() - last.size()), last);
    // Nothing is written, so no unit is left using one that is gone.
    EXPECT_EQ(tree.Snapshot(), snapshot);
}

// The dry run's diffs, applied with patch, and its deletions give what the real run gives.
TEST(RenameUnitCommand, DryRunWritesNothingAndShowsWhatTheRunDoes)
{
    const QString patch = QStandardPaths::findExecutable("patch");
    TSampleTree dry({"shop"}), real({"shop"});
    // Both trees need the same preparation, or the comparison at the end would show differences
    // that do not come from the runs. The read-only Money.pas together with --force also brings
    // the forced deletion into the comparison.
    for (const TSampleTree* t : {&dry, &real}) {
        t->Write("Money.dcu", "compiled");
        t->SetReadOnly("Money.pas", true);
    }
    const std::vector<std::string> args{"rename-unit", "--project", "Shop.dpr",
                                        "--force",     "Money.pas", "Cash"};
    const auto snapshot = dry.Snapshot();
    std::vector<std::string> dryArgs = args;
    dryArgs.push_back("--dry-run");
    TRun d = dry.Run(dryArgs);
    EXPECT_EQ(dry.Snapshot(), snapshot);
    TRun r = real.Run(args);
    EXPECT_EQ(d.Exit, r.Exit);
    EXPECT_EQ(d.Err, r.Err);
    const std::string corrections = "Basket.pas:6:12: Replaced Money with Cash\n"
                                    "Shop.Tax.pas:5:6: Replaced Money with Cash\n"
                                    "Receipt.pas:12:35: Replaced Money with Cash\n";
    // The dry run's output has three parts in a fixed order: the corrections, the diffs and the
    // deletions. Fixing the first and last part here lets the diffs be cut out from between them
    // below.
    ASSERT_EQ(d.Out.substr(0, corrections.size()), corrections);
    // The new file appears as a diff against /dev/null that adds all of its 17 lines, so patch can
    // create it.
    EXPECT_NE(d.Out.find("--- /dev/null\n+++ Cash.pas\n@@ -0,0 +1,17 @@\n+unit Cash;\r\n"),
              std::string::npos)
        << d.Out;
    const std::string deletions = "would delete Money.dcu\nwould delete Money.pas\n";
    ASSERT_GE(d.Out.size(), deletions.size());
    EXPECT_EQ(d.Out.substr(d.Out.size() - deletions.size()), deletions);

    // The skip comes this late so that everything above is checked even on a system without patch.
    if (patch.isEmpty())
        GTEST_SKIP() << "patch is not installed";
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(dry.Root()));
    // The names in the diff are relative to the project folder, so -p0 keeps them whole. With
    // --binary the CRLF line ends are kept as they are, without which the byte comparison at the
    // end could fail.
    p.start(patch, {"-p0", "--binary", "--quiet"});
    const std::string diff =
        d.Out.substr(corrections.size(), d.Out.size() - corrections.size() - deletions.size());
    p.write(diff.data(), qint64(diff.size()));
    // Closing the channel gives patch the end of its input. Without it patch would go on waiting
    // and the test would run into the timeout.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The diffs do not cover the deletions, so the "would delete" lines are carried out by hand
    // here. Only then can the two listings be equal.
    dry.SetReadOnly("Money.pas", false);
    std::remove(dry.Path("Money.pas").c_str());
    std::remove(dry.Path("Money.dcu").c_str());
    EXPECT_EQ(dry.Listing(), real.Listing());
    for (const char* name : {"Basket.pas", "Cash.pas", "Receipt.pas", "Shop.Tax.pas", "Shop.dpr"})
        EXPECT_EQ(dry.Read(name), real.Read(name)) << name;
}

// Big.dpr with units U0 .. U<units - 1>, each of which uses Base.
void WriteProgramUsingBase(TSampleTree& tree, int units)
{
    // Base comes first and ends with a comma, so the clause is complete only if at least one unit
    // follows. With two units the rest is "  U0 in 'U0.pas'," and "  U1 in 'U1.pas';": the last
    // entry closes the clause.
    std::string dpr = "program Big;\nuses\n  Base in 'Base.pas',\n";
    for (int i = 0; i < units; ++i) {
        const std::string name = "U" + std::to_string(i);
        dpr += "  " + name + " in '" + name + ".pas'" + (i + 1 < units ? ",\n" : ";\n");
        tree.Write(name + ".pas",
                   "unit " + name + ";\ninterface\nuses Base;\nimplementation\nend.\n");
    }
    tree.Write("Big.dpr", dpr + "begin\nend.\n");
    tree.Write("Base.pas", "unit Base;\ninterface\nimplementation\nend.\n");
}

// A program of thousands of units has them looked at in runs, on several threads: a unit at the
// end of the last run that is read-only or not a regular file is found as in a small project,
// before anything is written.
TEST(RenameUnitCommand, AReadOnlyOrSpecialUnitAmongThousandsRefusesTheRename)
{
    constexpr int cUnits = 3000;
    // "U999.pas" comes last of the units in path order.
    const std::string last = "U999.pas";
    // Two kinds of obstacle in the same place: the read-only unit can be read but not replaced,
    // while the FIFO must not be read at all, since opening one that has no writer normally
    // blocks.
    struct TRow {
        const char* Name;
        bool Fifo;
    } rows[] = {{"read-only", false}, {"a FIFO", true}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TSampleTree tree({});
        WriteProgramUsingBase(tree, cUnits);
        if (row.Fifo) {
            // mkfifo fails if the name is taken, so the regular file written above has to go
            // first.
            std::filesystem::remove(tree.Path(last));
            ASSERT_EQ(::mkfifo(tree.Path(last).c_str(), 0644), 0);
        } else {
            tree.SetReadOnly(last, true);
        }
        const auto snapshot = tree.Snapshot();
        TRun r = tree.Run({"rename-unit", "--project", "Big.dpr", "Base.pas", "Cash"});
        EXPECT_EQ(r.Exit, 1);
        EXPECT_EQ(r.Out, "");
        // The FIFO stops the run with a single message, which is compared whole. For the read-only
        // unit only the line about that file is searched for, as other lines may stand around it.
        if (row.Fifo)
            EXPECT_EQ(r.Err, "tessaly rename-unit: Cannot read \"" + tree.Path(last) +
                                 "\": not a regular file (a FIFO)\n");
        else
            EXPECT_NE(r.Err.find(last + " was not saved\n"), std::string::npos) << r.Err;
        EXPECT_EQ(tree.Snapshot(), snapshot);
    }
}

// A unit that more files use than the soft limit of open files allows (often 1024): the rename
// still writes them all, each held open until it is in place.
TEST(RenameUnitCommand, AUnitUsedByMoreFilesThanTheOpenFileLimitAllowsIsRenamed)
{
    // There are more than three times as many files to write as the soft limit allows to be open,
    // so the rename cannot succeed under the limit it starts with if it holds them all open.
    constexpr int cUnits = 400, cSoftLimit = 128;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // A process without privileges can raise its soft limit only up to the hard one. Twice the
    // number of units, 800, is asked for as room for the files held open and others besides. An
    // unlimited hard limit passes.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < rlim_t(cUnits) * 2)
        GTEST_SKIP() << "the hard limit of open files (" << limit.rlim_max << ") is too low";
    TSampleTree tree({});
    WriteProgramUsingBase(tree, cUnits);
    // The shell lowers only the soft limit (-S), so the hard one stays available, and exec then
    // replaces the shell with the command, which inherits the limit. The path of the program
    // becomes $0 and the remaining arguments "$@". The limit of the test process itself is not
    // touched.
    const TRun r = RunCommandLine(
        {"/bin/sh", "-c", "ulimit -Sn " + std::to_string(cSoftLimit) + " && exec \"$0\" \"$@\"",
         TessalyPath(), "rename-unit", "--project", "Big.dpr", "Base.pas", "Cash"},
        tree.Root());
    ASSERT_EQ(r.Exit, 0) << r.Err;
    EXPECT_FALSE(tree.Exists("Base.pas"));
    EXPECT_TRUE(tree.Exists("Cash.pas"));
    // Looks at the first, the middle and the last unit: U0, U200 and U399.
    for (int i : {0, cUnits / 2, cUnits - 1})
        EXPECT_NE(tree.Read("U" + std::to_string(i) + ".pas").find("uses Cash;"), std::string::npos)
            << i;
}

// A project entry whose path leads out of the project's folder: in the copy it must not reach a
// real file that happens to lie there (here, beside the copy, where TMPDIR puts it).
TEST(RenameUnitCommand, DryRunNeverReachesOutOfItsCopy)
{
    // Serves only to learn how deep the folder of a tree lies. The trees made in the loop are
    // expected to lie equally deep.
    TSampleTree probe({});
    // The copy lies at TMPDIR/<dir>/tree/<the real path>: two ".." more than the real path has
    // folders lead from the copy to TMPDIR, and from the real folder to the root.
    std::string ups;
    // Adds one step up for each folder of the real path. For a root of /a/b this gives two steps.
    // With the two more in the second row, an entry seen from TMPDIR/<dir>/tree/a/b climbs past b,
    // a, tree and <dir> and arrives in TMPDIR, where the victim lies.
    for (const auto& part : std::filesystem::path(probe.Root()).relative_path())
        ups += part.empty() ? "" : "..\\";
    struct TRow {
        const char* Name;
        std::string Entry;
        const char* Err;
        const char* Bytes = "unit Cash;\r\ninterface\r\nimplementation\r\nend.\r\n";
    } rows[] = {
        {"out of the project's folder", "..\\..\\Victim.pas",
         "Victim.pas\": the file does not exist"},
        {"above the root", ups + "..\\..\\Victim.pas",
         "outside the files of the dry run; its change is not shown"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TSampleTree tree({"shop"});
        std::string shop = tree.Read("Shop.dpr");
        shop.replace(shop.find("  Receipt in 'Receipt.pas';"), 26,
                     "  Receipt in 'Receipt.pas',\r\n  Victim in '" + row.Entry + "';");
        tree.Write("Shop.dpr", shop);
        // The victim uses Money, so a run that reached it would have a reason to correct it, and a
        // change to its text would give that away.
        const std::string victim =
            "unit Victim;\r\ninterface\r\nuses Money;\r\nimplementation\r\nend.\r\n";
        // The folder for temporary files lies inside the tree and is handed to the command as
        // TMPDIR below. This puts the victim right beside the private copy, where an entry that
        // climbs out of it would arrive.
        tree.Write("tmp/Victim.pas", victim);
        const auto snapshot = tree.Snapshot();
        TRun r =
            RunTessaly({"rename-unit", "--dry-run", "--project", "Shop.dpr", "Money.pas", "Cash"},
                       tree.Root(), {"TMPDIR=" + tree.Path("tmp")});
        // The entry that cannot be followed makes the dry run fail instead of being passed over in
        // silence.
        EXPECT_EQ(r.Exit, 1);
        EXPECT_NE(r.Err.find(row.Err), std::string::npos) << r.Err;
        EXPECT_EQ(tree.Read("tmp/Victim.pas"), victim);
        EXPECT_EQ(tree.Snapshot(), snapshot);
    }
}

struct TBuild {
    // True only when the compiler succeeded and the program then ran and ended with 0. A compiled
    // program that fails when run leaves it false.
    bool Compiled = false;
    std::string Log, Output;
};

// Compiles the program with fpc into a folder of its own and runs it.
TBuild CompileAndRun(const TSampleTree& tree, const QString& fpc, const std::string& program)
{
    TBuild b;
    QTemporaryDir out;
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(tree.Root()));
    // Everything the compiler makes goes into the temporary folder. Files left beside the sources
    // would show up in the listing that the test compares after the renames.
    p.start(fpc, {"-Mdelphi", "-FE" + out.path(), "-FU" + out.path(), "-o" + out.path() + "/prog",
                  QString::fromStdString(program)});
    if (!p.waitForFinished(120000))
        return b;
    // Kept before the exit code is looked at, so that the caller can print the compiler's messages
    // when the build fails.
    b.Log = p.readAll().toStdString();
    if (p.exitCode() != 0)
        return b;
    // The program has to run inside this function, because the temporary folder that holds it is
    // removed on return.
    QProcess run;
    run.start(out.path() + "/prog", QStringList());
    if (!run.waitForFinished(30000) || run.exitCode() != 0)
        return b;
    b.Compiled = true;
    b.Output = run.readAllStandardOutput().toStdString();
    return b;
}

// Checks the rename by its meaning and not by its text: the sample is built and run before and
// after three renames, and the output must be the same.
TEST(RenameUnitCommand, RenamedProgramStillCompilesAndPrintsTheSame)
{
    const QString fpc = QStandardPaths::findExecutable("fpc");
    if (fpc.isEmpty())
        GTEST_SKIP() << "fpc is not installed";
    TSampleTree tree({"shop"});
    TBuild before = CompileAndRun(tree, fpc, "Shop.dpr");
    ASSERT_TRUE(before.Compiled) << before.Log;
    // Makes sure that the first run printed something real. Otherwise two empty outputs would
    // count as equal at the end.
    ASSERT_NE(before.Output.find("Total"), std::string::npos);
    // The renames build on each other in one tree. By the time Basket.pas becomes Cart.pas, its
    // uses clause already names Cash from the first rename.
    for (const auto& [unit, name] :
         {std::pair{"Money.pas", "Cash"}, {"Shop.Tax.pas", "Shop.Levy"}, {"Basket.pas", "Cart"}}) {
        TRun r = tree.Run({"rename-unit", "--project", "Shop.dpr", unit, name});
        // An exit code of 0 also means that no reference was left behind, since such a reference
        // would end the run with 1. Going on after a failure would only give misleading errors
        // from the compiler.
        ASSERT_EQ(r.Exit, 0) << r.Err;
    }
    EXPECT_EQ(tree.Listing(), "Cart.pas Cash.pas Receipt.pas Shop.Levy.pas Shop.dpr");
    TBuild after = CompileAndRun(tree, fpc, "Shop.dpr");
    ASSERT_TRUE(after.Compiled) << after.Log;
    EXPECT_EQ(after.Output, before.Output);
}

} // namespace
} // namespace cli_test

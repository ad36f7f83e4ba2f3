// `tessaly add-unit --for IDENT` as a process over a small project: the declaring unit added
// through Add Unit's rules to the clause asked for, what is used already said so, an identifier
// no unit declares refused by name, a dry run's diff.
#include "tests/cli/uIndexCommandTree.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using cli_test::TIndexCommandTree;
using cli_test::TRun;

// One interface name and no implementation clause, so the rows can cover joining an existing
// clause and making a new one.
const char* const kTarget = "unit Target;\n\ninterface\n\nuses\n  Demo.Dates;\n\n"
                            "implementation\n\nend.\n";
const char* const kProgram = "program Prog;\n\nbegin\nend.\n";

TEST(AddUnitFor, AddsTheDeclaringUnitToTheClauseAskedFor)
{
    const TIndexCommandTree tree;
    // Only the row with --browsing-path sys names this folder; the other rows give lib alone. Its
    // Halt leads to System, which Pascal units use without naming it in a clause.
    tree.Write("sys/System.pas", "unit System;\n\ninterface\n\nprocedure Halt;\n\n"
                                 "implementation\n\nprocedure Halt;\nbegin\nend;\n\nend.\n");
    // A --for identifier is settled with 0 when its unit is added, is already used, or is the file
    // itself; only one that no unit declares gives 1. This differs from naming a used unit
    // outright, which is refused with 1. Both Limit and shared.tshared lead to Shared, so the
    // second finds it already used through the first's addition.
    const struct {
        const char* name;
        std::vector<std::string> args; ///< after "add-unit --library-path lib"
        int exit;
        std::string out, err;
        // One line for each clause, with file, section and names between tabs; an empty string
        // skips the check.
        std::string uses; ///< `tessaly uses` of the file afterwards
    } rows[] = {
        {"the interface by default",
         {"--for", "Limit", "app/Target.pas"},
         0,
         "app/Target.pas: Shared added to the interface uses clause for Limit\n",
         "",
         "app/Target.pas\tinterface\tDemo.Dates,Shared\n"},
        {"the implementation part",
         {"--section", "implementation", "--for", "Limit", "app/Target.pas"},
         0,
         "app/Target.pas: Shared added to a new implementation uses clause for Limit\n",
         "",
         "app/Target.pas\tinterface\tDemo.Dates\napp/Target.pas\timplementation\tShared\n"},
        {"a program's clause",
         {"--for", "Today", "app/Prog.dpr"},
         0,
         "app/Prog.dpr: Demo.Dates added to a new program uses clause for Today\n",
         "",
         "app/Prog.dpr\tprogram\tDemo.Dates\n"},
        {"units by name first, then for each identifier; one unit once",
         {"--for", "Limit", "--for", "shared.tshared", "app/Target.pas", "Math"},
         0,
         "app/Target.pas: Math added to the interface uses clause\n"
         "app/Target.pas: Shared added to the interface uses clause for Limit\n"
         "app/Target.pas: Shared, which declares shared.tshared, is already used\n",
         "",
         "app/Target.pas\tinterface\tDemo.Dates,Math,Shared\n"},
        {"a unit already used is said so",
         {"--section", "implementation", "--for", "Today", "app/Target.pas"},
         0,
         "app/Target.pas: Demo.Dates, which declares Today, is already used\n",
         "",
         "app/Target.pas\tinterface\tDemo.Dates\n"},
        {"System is used by every unit",
         {"--browsing-path", "sys", "--for", "Halt", "app/Target.pas"},
         0,
         "app/Target.pas: System, which declares Halt, is already used\n",
         "",
         "app/Target.pas\tinterface\tDemo.Dates\n"},
        {"an identifier of the file itself",
         {"--for", "Limit", "lib/Shared.pas"},
         0,
         "lib/Shared.pas: Limit is declared in the file itself\n",
         "",
         ""},
        {"an identifier of a file that is not on the paths",
         {"--for", "TMine", "--for", "Mine.TMine", "app/Mine.pas"},
         0,
         "app/Mine.pas: TMine is declared in the file itself\n"
         "app/Mine.pas: Mine.TMine is declared in the file itself\n",
         "",
         ""},
        {"an identifier no unit declares is named; the others are added",
         {"--for", "Nowhere", "--for", "Limit", "app/Target.pas"},
         1,
         "app/Target.pas: Shared added to the interface uses clause for Limit\n",
         "tessaly add-unit: no unit declares Nowhere\n",
         "app/Target.pas\tinterface\tDemo.Dates,Shared\n"},
        {"nothing to add: nothing written",
         {"--for", "Nowhere", "--for", "Hidden", "app/Target.pas"},
         1,
         "",
         "tessaly add-unit: no unit declares Nowhere\ntessaly add-unit: no unit declares Hidden\n",
         "app/Target.pas\tinterface\tDemo.Dates\n"},
    };
    // app is not among the paths given, so TMine can be found only by reading the target file,
    // both bare and qualified by the unit's name.
    tree.Write("app/Mine.pas", "unit Mine;\n\ninterface\n\ntype\n  TMine = class end;\n\n"
                               "implementation\n\nend.\n");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one tree and edit these two files, so both are put back first; otherwise
        // Shared would still be used in the next row.
        tree.Write("app/Target.pas", kTarget);
        tree.Write("app/Prog.dpr", kProgram);
        const std::string shared = tree.Read("lib/Shared.pas");
        std::vector<std::string> args = {"add-unit", "--library-path", "lib"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const TRun run = tree.Run(args);
        EXPECT_EQ(run.Exit, row.exit) << run.Err;
        EXPECT_EQ(run.Out, row.out);
        EXPECT_EQ(run.Err, row.err);
        // The target is the first argument with a slash: option values such as sys and Limit have
        // none, and each row names one path, so the iterator can be dereferenced below.
        const auto file = std::find_if(row.args.begin(), row.args.end(), [](const std::string& a) {
            return a.find('/') != std::string::npos;
        });
        if (!row.uses.empty()) {
            // Asking the program's own uses command checks where the unit landed without tying the
            // row to the clause's layout, which the dry-run test pins.
            EXPECT_EQ(tree.Run({"uses", *file}).Out, row.uses);
        }
        // The declaring unit is only a source of names, and the row that targets Shared.pas itself
        // has nothing to add, so its text must stay the same.
        EXPECT_EQ(tree.Read("lib/Shared.pas"), shared);
    }
}

TEST(AddUnitFor, TheProjectsOwnUnitComesFirstAndIsSeenUsed)
{
    const TIndexCommandTree tree;
    // TShared is declared in lib's Shared as well, which the dry-run test below adds for it. With
    // --project the answer is the project's uMain instead, and as Demo.dpr already uses it nothing
    // is added.
    const TRun run = tree.Run({"add-unit", "--project", "proj/Demo.dpr", "--library-path", "lib",
                               "--json", "--for", "TShared", "proj/Demo.dpr"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    const QJsonObject document =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
    EXPECT_EQ(document["results"].toArray()[0].toObject(), (QJsonObject{{"kind", "alreadyUsed"},
                                                                        {"file", "proj/Demo.dpr"},
                                                                        {"unit", "uMain"},
                                                                        {"for", "TShared"}}))
        << run.Out;
}

// A JSON reader can tell which identifier found nothing: it has its own record.
TEST(AddUnitFor, JsonHasARecordForAnIdentifierNobodyDeclares)
{
    const TIndexCommandTree tree;
    tree.Write("app/Target.pas", kTarget);
    // Nowhere stands before Limit so that the order of the records shows: results follow the order
    // of the --for options, and the failure does not stop the later one.
    const TRun run = tree.Run({"add-unit", "--library-path", "lib", "--json", "--for", "Nowhere",
                               "--for", "Limit", "app/Target.pas"});
    EXPECT_EQ(run.Exit, 1) << run.Err;
    EXPECT_EQ(run.Err, "tessaly add-unit: no unit declares Nowhere\n");
    const QJsonArray results =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object()["results"].toArray();
    ASSERT_EQ(results.size(), 2) << run.Out;
    EXPECT_EQ(results[0].toObject(), (QJsonObject{{"kind", "notDeclared"}, {"for", "Nowhere"}}));
    EXPECT_EQ(results[1].toObject()["unit"], "Shared") << run.Out;
}

TEST(AddUnitFor, DryRunPrintsTheDiffAndWritesNothing)
{
    const TIndexCommandTree tree;
    tree.Write("app/Target.pas", kTarget);
    const TRun run = tree.Run(
        {"add-unit", "--library-path", "lib", "--dry-run", "--for", "TShared", "app/Target.pas"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out, "app/Target.pas: Shared added to the interface uses clause for TShared\n"
                       "--- app/Target.pas\n"
                       "+++ app/Target.pas\n"
                       "@@ -3,7 +3,7 @@\n"
                       " interface\n"
                       " \n"
                       " uses\n"
                       "-  Demo.Dates;\n"
                       "+  Demo.Dates, Shared;\n"
                       " \n"
                       " implementation\n"
                       " \n");
    EXPECT_EQ(tree.Read("app/Target.pas"), kTarget);
}

TEST(AddUnitFor, AWrongCommandLineIsRefused)
{
    const TIndexCommandTree tree;
    // These rows break the command line itself, which exits with 2, apart from the 1 for a name
    // that was refused. The fourth names Math outright without --for, so its search path has
    // nothing to serve.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {{"--for", "Limit"}, "no file given"},
        {{"--for", "1x", "app/Target.pas"}, "'1x' is not an identifier"},
        {{"--for"}, "--for needs an identifier"},
        {{"--library-path", "lib", "app/Target.pas", "Math"},
         "--library-path and --browsing-path serve --for only"},
        {{"app/Target.pas"}, "no unit given"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        std::vector<std::string> args = {"add-unit"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const TRun run = tree.Run(args);
        EXPECT_EQ(run.Exit, 2);
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and lets further text follow the message.
        EXPECT_EQ(run.Err.rfind(std::string("tessaly add-unit: ") + row.message + "\n", 0), 0u)
            << run.Err;
    }
}

} // namespace

// --json on add-unit and rename-unit: one document that parses, holding the facts of the
// lines the same run prints without it, and leaving the files as that run leaves them.
#include "uEditCommands.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <string>
#include <vector>

namespace cli_test {
namespace {

// Checks that the JSON document and the plain text of an editing command say the same. The table
// test runs each command twice, plain and with --json, on two trees built alike, and compares exit
// codes, stderr and the files left behind. Render then turns the records back into lines of text,
// which must equal the plain run's stdout. The second test looks at the record that a failing
// --verify build leaves, and needs a Free Pascal compiler.
std::string Str(const QJsonObject& o, const char* key)
{
    return o[key].toString().toStdString();
}

// toInt gives 0 for a field that is absent or not a number, so a record without its line or column
// renders as 0 and shows up when the texts are compared.
std::string Num(const QJsonObject& o, const char* key)
{
    return std::to_string(o[key].toInt());
}

// The lines of the text form, written again from the records of the document: stdout's lines,
// and the leftovers that the text form reports on stderr.
struct TRendered {
    std::string Out, Leftovers;
};

// Keeps the order of the records, except that the deletions of a dry run are held back and put
// below all the diffs, where the text form has them. A kind it does not know fails the test but
// lets the rest be rendered, so a new kind of record needs a branch here.
TRendered Render(const QJsonArray& results)
{
    TRendered r;
    std::string wouldDelete;
    for (const QJsonValue& v : results) {
        const QJsonObject o = v.toObject();
        const std::string kind = Str(o, "kind");
        if (kind == "added")
            r.Out += Str(o, "file") + ": " + Str(o, "unit") + " added to " +
                     (o["newClause"].toBool() ? "a new " : "the ") + Str(o, "clause") +
                     " uses clause\n";
        else if (kind == "moved")
            r.Out += Str(o, "file") + ": " + Str(o, "unit") + " moved from the " + Str(o, "from") +
                     " to the " + Str(o, "clause") + " uses clause\n";
        else if (kind == "renamed")
            r.Out += Str(o, "file") + " renamed to " + Str(o, "to") + "\n";
        else if (kind == "replaced")
            r.Out += Str(o, "file") + ":" + Num(o, "line") + ":" + Num(o, "column") + ": " +
                     Str(o, "text") + "\n";
        else if (kind == "deleted")
            r.Out += "deleted " + Str(o, "file") + "\n";
        else if (kind == "leftover")
            r.Leftovers += Str(o, "file") + ":" + Num(o, "line") + ":" + Num(o, "column") + ": " +
                           Str(o, "text") + "\n";
        else if (kind == "wouldChange" && Str(o, "change") == "deleted")
            wouldDelete += "would delete " + Str(o, "file") + "\n";
        else if (kind == "wouldChange")
            r.Out += Str(o, "diff");
        else
            ADD_FAILURE() << "unknown record " << kind;
    }
    r.Out += wouldDelete;
    return r;
}

TEST(EditJson, TheDocumentHoldsTheFactsOfTheLines)
{
    const std::string unitText = "\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n";
    // An empty `prepare` leaves the samples as they are; an empty `samples` starts from an empty
    // tree that `prepare` fills.
    const struct TRow {
        const char* name;
        std::vector<std::string> samples;
        std::function<void(const TSampleTree&)> prepare;
        std::vector<std::string> args;
    } rows[] = {
        {"units added, one to a new clause, one refused",
         {"units"},
         {},
         {"add-unit", "Sections.pas", "StrUtils", "SysUtils", "strutils"}},
        {"a unit moved", {"units"}, {}, {"add-unit", "--move", "Moving.pas", "Math"}},
        {"a dry run", {"units"}, {}, {"add-unit", "--dry-run", "Sections.pas", "Types"}},
        {"a rename with corrections and deletions",
         {"shop"},
         [](const TSampleTree& t) { t.Write("Money.dcu", "compiled"); },
         {"rename-unit", "--project", "Shop.dpr", "Money.pas", "Cash"}},
        {"a rename that leaves a reference",
         {},
         [&](const TSampleTree& t) {
             t.Write("App.dpr", "program App;\r\nuses\r\n  Money in 'Money.pas',\r\n"
                                "  Main in 'Main.pas';\r\nbegin\r\nend.\r\n");
             t.Write("Money.pas", "unit Money;" + unitText);
             // Main.pas names Money in both branches of the conditional, and one compile reads
             // only one of them: this gives the rename a reference to report as a leftover.
             t.Write("Main.pas", "unit Main;\r\ninterface\r\nuses\r\n{$IFDEF DEBUG}\r\n"
                                 "  Money, Log;\r\n{$ELSE}\r\n  Money;\r\n{$ENDIF}\r\n"
                                 "implementation\r\nend.\r\n");
         },
         {"rename-unit", "--project", "App.dpr", "Money.pas", "Cash"}},
        {"a dry run of a rename",
         {"shop"},
         {},
         {"rename-unit", "--dry-run", "--project", "Shop.dpr", "Money.pas", "Cash"}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each run edits its files, so the two forms need a tree each, prepared alike, or the
        // snapshots would differ for that alone.
        TSampleTree plain(row.samples), json(row.samples);
        if (row.prepare) {
            row.prepare(plain);
            row.prepare(json);
        }
        std::vector<std::string> args = row.args;
        // Options follow the command's name: add-unit --move becomes add-unit --json --move.
        args.insert(args.begin() + 1, "--json");
        const TRun text = plain.Run(row.args), doc = json.Run(args);
        // Two empty texts would agree and prove nothing.
        ASSERT_FALSE(text.Out.empty());
        EXPECT_EQ(doc.Exit, text.Exit);
        EXPECT_EQ(json.Snapshot(), plain.Snapshot());

        QJsonParseError error;
        const QJsonObject o =
            QJsonDocument::fromJson(QByteArray::fromStdString(doc.Out), &error).object();
        // fromJson takes exactly one document: other text before or after it on stdout is a parse
        // error too.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << doc.Out;
        EXPECT_EQ(Str(o, "command"), row.args[0]);
        EXPECT_EQ(o["status"].toInt(), text.Exit);
        const TRendered rendered = Render(o["results"].toArray());
        EXPECT_EQ(rendered.Out, text.Out);
        // Messages stay on stderr as they are; the leftovers are among them.
        EXPECT_EQ(doc.Err, text.Err);
        if (!rendered.Leftovers.empty()) {
            // Searched as one piece, so the leftovers must stand together in stderr, in the order
            // of their records.
            EXPECT_NE(text.Err.find(rendered.Leftovers), std::string::npos) << text.Err;
        }
    }
}

// What the check found is a record too: the compiler's errors and that the files went back.
TEST(EditJson, TheBuildCheckIsARecord)
{
    TSampleTree tree({"greet"});
    const auto before = tree.Snapshot();
    const TRun r = tree.Run(
        {"rename-unit", "--json", "--verify", "--project", "Project1.dpr", "Unit1.pas", "Main"});
    // Must come before the checks below, which count on both builds having run.
    if (r.Err.find("fpc is not on the PATH") != std::string::npos)
        GTEST_SKIP() << "fpc is not on the PATH";
    EXPECT_EQ(r.Exit, 1);
    QJsonParseError error;
    const QJsonObject o =
        QJsonDocument::fromJson(QByteArray::fromStdString(r.Out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.Out;
    EXPECT_EQ(o["status"].toInt(), 1);
    const QJsonArray results = o["results"].toArray();
    ASSERT_EQ(results.size(), 1) << r.Out; // the rename's own records went with its changes
    const QJsonObject check = results[0].toObject();
    EXPECT_EQ(Str(check, "kind"), "verify");
    EXPECT_TRUE(check["builtBefore"].toBool());
    EXPECT_FALSE(check["builtAfter"].toBool());
    EXPECT_TRUE(check["restored"].toBool());
    const QJsonArray errors = check["errors"].toArray();
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors[0].toString().toStdString(),
              "Project1.dpr(8,3) Error: Identifier not found \"Unit1\"");
    EXPECT_NE(r.Err.find(errors[0].toString().toStdString()), std::string::npos);
    EXPECT_EQ(tree.Snapshot(), before);
}

} // namespace
} // namespace cli_test

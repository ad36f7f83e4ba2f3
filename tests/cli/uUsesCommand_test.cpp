// Runs the built `tessaly` as a real process over real files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/cli/uTessalyProcess.h"
#include "tests/platform/uHostileFiles.h"

namespace {

using TRun = TProcessRun;

// The default folder is the source tree, so tests can name the samples by relative path. waitMs is
// the limit before RunProgram stretches it for sanitized builds; a run that exceeds it is killed
// and comes back with Status -1.
TRun TessalyInRepo(const QStringList& args, const QString& dir = QString(TESSALY_SOURCE_DIR),
                   int waitMs = 30000)
{
    return RunProgram(QString(TESSALY_CLI), args, dir, QProcessEnvironment::systemEnvironment(),
                      waitMs);
}

// Each test writes its files into a temporary folder of its own and runs the tool there.
class TessalyUses : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without its
    // folder.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    // The bytes go out as given: without the Text flag Qt translates no line ends, which the tests
    // on line ends rely on. The file is closed when f goes out of scope, so the tool started next
    // sees all of it. A failed open ends only this helper, not the calling test.
    void Write(const QString& name, const QByteArray& bytes)
    {
        QFile f(FDir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The tool runs inside the folder, so files are passed by bare name and the expected output
    // holds no temporary path.
    TRun InDir(const QStringList& args) { return TessalyInRepo(args, FDir.path()); }

    // Made anew for each test and deleted with the fixture object.
    QTemporaryDir FDir;
};

TEST_F(TessalyUses, ListsTheSamples)
{
    const TRun r =
        TessalyInRepo({"uses", "examples/samples/Shapes.pas", "examples/samples/Drawing.dpr",
                       "examples/samples/Geo.Points.pas", "examples/samples/Platforms.pas"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    // One line per clause: the file as it was named on the command line, the section, then the
    // units joined by commas, with tabs between the three.
    EXPECT_EQ(
        r.Out,
        "examples/samples/Shapes.pas\tinterface\tSysUtils,Classes\n"
        "examples/samples/Shapes.pas\timplementation\tMath,StrUtils\n"
        "examples/samples/Drawing.dpr\tprogram\tForms,Shapes,MainForm,Geo.Points\n"
        "examples/samples/Geo.Points.pas\tinterface\tSystem.SysUtils,System.Types\n"
        "examples/samples/Geo.Points.pas\timplementation\tGeo.Units\n"
        "examples/samples/Platforms.pas\tinterface\tSysUtils,Windows,Registry,BaseUnix,Unix,Classes\n");
}

TEST_F(TessalyUses, ReadsEveryLineEndAsCrLf)
{
    // Read as they are, the // comment would run over the LF or CR lines to the end of the text.
    const QByteArray unit =
        "unit U; // note\ninterface\nuses A, B;\nimplementation\nuses C;\nend.\n";
    Write("lf.pas", unit);
    // replace changes the array it is called on, so each variant is made from a copy and unit
    // stays as the source for the next.
    Write("cr.pas", QByteArray(unit).replace('\n', '\r'));
    Write("crlf.pas", QByteArray(unit).replace("\n", "\r\n"));
    const TRun r = InDir({"uses", "lf.pas", "cr.pas", "crlf.pas"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "lf.pas\tinterface\tA,B\nlf.pas\timplementation\tC\n"
                     "cr.pas\tinterface\tA,B\ncr.pas\timplementation\tC\n"
                     "crlf.pas\tinterface\tA,B\ncrlf.pas\timplementation\tC\n");
}

// Units named like keywords, `in` parts in a unit, every clause of both branches of a
// conditional, and a list ended in each branch by a `;` of its own.
TEST_F(TessalyUses, ListsEveryClauseAndEveryName)
{
    // The two branches hold complete clauses of their own, so the interface part gives two lines.
    // The blanks in "Lib . Name" are dropped, and so is the path after `in`.
    Write("u.pas", "unit U;\r\ninterface\r\n"
                   "{$IFDEF WINDOWS}\r\nuses Windows, Index;\r\n"
                   "{$ELSE}\r\nuses BaseUnix, index;\r\n{$ENDIF}\r\n"
                   "implementation\r\n"
                   "uses Lib . Name, export, Tool in 'tool.pas';\r\nend.\r\n");
    // Here a single `uses` opens the list before the conditional and each branch ends it. The
    // names of both branches join one line: Forms, Index, Read, Message.
    Write("p.dpr", "program P;\r\nuses\r\n  Forms,\r\n"
                   "  Index in 'Index.pas',\r\n{$IFDEF DEBUG}\r\n"
                   "  Read in 'sub\\Read.pas';\r\n{$ELSE}\r\n"
                   "  Message;\r\n{$ENDIF}\r\nbegin\r\nend.\r\n");
    const TRun r = InDir({"uses", "u.pas", "p.dpr"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Out, "u.pas\tinterface\tWindows,Index\n"
                     "u.pas\tinterface\tBaseUnix,index\n"
                     "u.pas\timplementation\tLib.Name,export,Tool\n"
                     "p.dpr\tprogram\tForms,Index,Read,Message\n");
}

// One run gets a missing file, a folder, a good program, a binary file and an empty file. The good
// one is still listed, and the exit status is 1 because others failed. The errors come in the
// order of the arguments.
TEST_F(TessalyUses, UnreadableFilesAreNamedAndTheOthersStillDone)
{
    Write("a.pas", "program A; uses X; begin end.");
    // An empty file counts as readable: it gives neither a line nor an error.
    Write("empty.pas", "");
    ASSERT_TRUE(QDir(FDir.path()).mkdir("sub.pas"));
    // The length is passed because the text holds a NUL, at which a plain string would end. 25
    // characters of source, the NUL and the byte 1 make 27.
    Write("bin.pas", QByteArray("unit B; interface uses Y;\0\x01", 27));
    const TRun r = InDir({"uses", "missing.pas", "sub.pas", "a.pas", "bin.pas", "empty.pas"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "a.pas\tprogram\tX\n");
    EXPECT_EQ(r.Err, "tessaly: cannot read 'missing.pas': the file does not exist\n"
                     "tessaly: cannot read 'sub.pas': not a regular file (a folder)\n"
                     "tessaly: cannot read 'bin.pas': it is a binary file\n");
}

// A FIFO would block a plain read for ever, a device would be read without end.
TEST_F(TessalyUses, SpecialFilesAreRefusedWithoutBlocking)
{
    for (const hostile::TRow& row : hostile::Rows()) {
        SCOPED_TRACE(row.Name);
        // A folder for each row, since every kind of file is made under the same name, u.pas.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::filesystem::path at = dir.filePath("u.pas").toStdString();
        // Make returns a reason when this kind cannot be made here; that row alone is skipped and
        // the others still run.
        if (const std::string skip = hostile::Make(row.Kind, at); !skip.empty()) {
            std::cout << "skipped " << row.Name << ": " << skip << "\n";
            continue;
        }
        // Taken before the run and compared after it, to show that the refusal left the folder's
        // contents as they were.
        const std::string before = hostile::Describe(dir.path().toStdString());
        const std::string reason = hostile::Reason(row.Kind);
        // A shorter limit than usual: a tool that blocks on the file is killed and gives Status
        // -1, which fails the check for 1.
        const TRun r = TessalyInRepo({"uses", "u.pas"}, dir.path(), 10000);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err, std::string("tessaly: cannot read 'u.pas': ") + reason + "\n");
        EXPECT_EQ(hostile::Describe(dir.path().toStdString()), before);
    }
}

TEST_F(TessalyUses, AFileOverTheSizeLimitIsRefusedUnread)
{
    QFile huge(FDir.filePath("huge.pas"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The file starts with a valid clause, so the empty output below shows that nothing is listed
    // from the part within the limit.
    huge.write("unit Huge; interface uses A; implementation end.");
    // One byte over the limit: 64 * 1024 * 1024 is 67108864 and the file gets 67108865. Growing it
    // after the write keeps the text at its start.
    ASSERT_TRUE(huge.resize(64 * 1024 * 1024 + 1)); // sparse: no real disk used
    huge.close();
    const TRun r = InDir({"uses", "huge.pas"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "tessaly: cannot read 'huge.pas': the file is larger than 64 MiB\n");
}

TEST_F(TessalyUses, HelpAndUsageErrors)
{
    // out and err are the beginnings of what the tool must print, not the whole, so long help
    // texts need not be repeated here.
    struct TRow {
        const char* name;
        QStringList args;
        int status;
        const char* out;
        const char* err;
    } rows[] = {
        {"help", {"--help"}, 0, "Usage: tessaly COMMAND", ""},
        {"help of uses", {"uses", "--help"}, 0, "Usage: tessaly uses [-j N] [--json] FILE...", ""},
        {"no command", {}, 2, "", "Usage: tessaly COMMAND"},
        {"unknown command", {"frobnicate"}, 2, "", "tessaly: unknown command 'frobnicate'\n"},
        {"no file", {"uses"}, 2, "", "tessaly uses: no file given\n"},
        {"unknown option", {"uses", "-x", "a.pas"}, 2, "", "tessaly uses: unknown option '-x'\n"},
        {"-j without a number", {"uses", "a.pas", "-j"}, 2, "", "tessaly uses: -j needs"},
        {"-j of no threads", {"uses", "-j", "0", "a.pas"}, 2, "", "tessaly uses: '0' is not"},
        {"-j of a word", {"uses", "-jmany", "a.pas"}, 2, "", "tessaly uses: 'many' is not"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const TRun r = TessalyInRepo(row.args);
        EXPECT_EQ(r.Status, row.status);
        EXPECT_EQ(r.Out.substr(0, std::strlen(row.out)), row.out);
        EXPECT_EQ(r.Err.substr(0, std::strlen(row.err)), row.err);
        // An empty beginning would match whatever was printed, so a row that expects nothing on
        // stdout is checked again for exactly that.
        if (!*row.out) {
            EXPECT_EQ(r.Out, "");
        }
    }
    // A wrong command line gets what is wrong, the usage line and where the help is, as every
    // command gives them; not the whole help.
    EXPECT_EQ(TessalyInRepo({"uses"}).Err, "tessaly uses: no file given\n"
                                           "Usage: tessaly uses [-j N] [--json] FILE...\n"
                                           "Try 'tessaly uses --help'.\n");
    EXPECT_NE(TessalyInRepo({"--help"}).Out.find("  uses "), std::string::npos);
}

TEST_F(TessalyUses, DoubleDashEndsTheOptions)
{
    // Without the "--" a name that starts with a dash would be read as an option, as "-x" is in
    // the usage errors.
    Write("-odd.pas", "unit U; interface uses A; implementation end.");
    const TRun r = InDir({"uses", "--", "-odd.pas"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "-odd.pas\tinterface\tA\n");
}

// The heading says what a file is: a program that declares interface types is no unit, a
// program may start with its clause, and a unit whose body is in an include file has no
// implementation part.
TEST_F(TessalyUses, TheHeadingTellsTheKindOfTheFile)
{
    // The word `interface` in the type declaration must not open a section: the file stays a
    // program with one clause.
    Write("com.dpr", "program Com;\r\nuses ComObj, Windows;\r\n"
                     "type\r\n  IShape = interface\r\n    procedure Draw;\r\n"
                     "  end;\r\nbegin\r\nend.\r\n");
    // Without a heading, a file whose first code is a uses clause counts as a program.
    Write("head.pp", "{ no heading }\nuses SysUtils,\n  Classes;\nbegin\nend.\n");
    // No `implementation` ever comes, so the second clause is also listed under interface.
    Write("body.pas", "unit Body;\ninterface\nuses A, B;\n{$I body.inc}\n"
                      "uses C;\n");
    Write("lib.lpr", "library Lib;\nuses Math;\nexports Sum;\nend.\n");
    // A package has no uses clause; its two lists are reported under their own words, requires and
    // contains.
    Write("pkg.dpk", "package Pkg;\nrequires rtl, vcl;\ncontains Pkg.Main in 'Main.pas';\nend.\n");
    // This one has no line in the expected output and no error either: it has no heading, and its
    // `uses` is not the first code in it.
    Write("frag.inc", "procedure X;\nbegin end;\nuses Y;\n");
    // The interface type comes before the real `implementation`, which must still be seen as the
    // start of that part.
    Write("late.pas", "unit Late;\ninterface\ntype I = interface end;\n"
                      "implementation\nuses Impl;\nend.\n");
    // Before the heading: a byte order mark, or the rest of a comment that nests braces.
    Write("bom.pas", "\xEF\xBB\xBFunit Bom;\ninterface\nuses Marked;\n"
                     "implementation\nend.\n");
    // If comments did not nest, this one would end at the first closing brace and leave "note }"
    // in front of the heading. The unit must be recognised all the same.
    Write("nested.pas", "{ old { nested } note }\nunit Nested;\ninterface\n"
                        "implementation\nuses Deep;\nend.\n");
    Write("bomuses.pp", "\xEF\xBB\xBFuses Crt;\nbegin\nend.\n");
    const TRun r = InDir({"uses", "com.dpr", "head.pp", "body.pas", "lib.lpr", "pkg.dpk",
                          "frag.inc", "late.pas", "bom.pas", "nested.pas", "bomuses.pp"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Out, "com.dpr\tprogram\tComObj,Windows\n"
                     "head.pp\tprogram\tSysUtils,Classes\n"
                     "body.pas\tinterface\tA,B\n"
                     "body.pas\tinterface\tC\n"
                     "lib.lpr\tprogram\tMath\n"
                     "pkg.dpk\trequires\trtl,vcl\n"
                     "pkg.dpk\tcontains\tPkg.Main\n"
                     "late.pas\timplementation\tImpl\n"
                     "bom.pas\tinterface\tMarked\n"
                     "nested.pas\timplementation\tDeep\n"
                     "bomuses.pp\tprogram\tCrt\n");
}

// The JSON document holds the facts of the lines, file by file in the order given, and the
// errors in the place of the files that could not be read.
TEST_F(TessalyUses, JsonHoldsWhatTheLinesSay)
{
    Write("u.pas", "unit U;\ninterface\nuses A, Lib . B;\nimplementation\n"
                   "uses\n  C;\nend.\n");
    Write("p.dpr", "uses X in 'x.pas', Y;\nbegin end.\n");
    // The name holds a quote and a backslash followed by a t, so it survives the JSON only if both
    // are escaped. Written out raw, the quote would end the string early.
    Write("q\"\\t.pas", "program Odd; uses Z; begin end.");
    const QStringList files{"u.pas", "missing.pas", "p.dpr", "q\"\\t.pas"};
    // The same files are run in both forms, and the plain output is the reference that the
    // document is checked against.
    const TRun text = InDir(QStringList{"uses"} + files);
    const TRun json = InDir(QStringList{"uses", "--json"} + files);
    EXPECT_EQ(json.Status, text.Status);
    EXPECT_EQ(json.Err, text.Err);

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json.Out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.Out;
    const QJsonArray listed = doc.object()["files"].toArray();
    // The missing file keeps its place in the array, so the indexes used below match the order of
    // the arguments.
    ASSERT_EQ(listed.size(), files.size());
    // The lines again, rendered from the document.
    std::string lines, positions, errors;
    for (const QJsonValue& f : listed) {
        const QJsonObject file = f.toObject();
        const std::string name = file["file"].toString().toStdString();
        // An entry for an unreadable file carries its message in place of clauses, so it adds
        // nothing to the lines.
        if (file.contains("error")) {
            errors += name + ": " + file["error"].toString().toStdString() + "\n";
            continue;
        }
        for (const QJsonValue& c : file["clauses"].toArray()) {
            std::string units;
            for (const QJsonValue& u : c.toObject()["units"].toArray()) {
                const QJsonObject unit = u.toObject();
                units += (units.empty() ? "" : ",") + unit["name"].toString().toStdString();
                // The plain lines hold no positions, so these are collected apart and compared
                // with a fixed string.
                positions += unit["name"].toString().toStdString() + "@" +
                             std::to_string(unit["line"].toInt()) + ":" +
                             std::to_string(unit["column"].toInt()) + " ";
            }
            lines += name + "\t" + c.toObject()["section"].toString().toStdString() + "\t" + units +
                     "\n";
        }
    }
    EXPECT_EQ(lines, text.Out);
    EXPECT_EQ(positions, "A@3:6 Lib.B@3:9 C@6:3 X@1:6 Y@1:20 Z@1:19 ");
    EXPECT_EQ(errors, "missing.pas: the file does not exist\n");
    EXPECT_EQ(listed[0].toObject()["kind"].toString(), "unit");
    EXPECT_EQ(listed[2].toObject()["kind"].toString(), "program");
    // The project that starts with its clause is marked headless; the one that begins with
    // "program Odd;" is not.
    EXPECT_TRUE(listed[2].toObject()["headless"].toBool());
    EXPECT_FALSE(listed[3].toObject()["headless"].toBool());
}

// Many files on many threads: the output is that of one thread, in the order of the arguments.
TEST_F(TessalyUses, ThreadsKeepTheOrderOfTheFiles)
{
    // The list starts with the command; the runs below use mid(1) to take it off and put their own
    // options between it and the files.
    QStringList args{"uses"};
    for (int i = 0; i < 200; ++i) {
        const QString name = QString("f%1.pas").arg(i);
        // Sizes that differ widely, so that later files are often done first.
        QByteArray body = "unit F;\ninterface\nuses U" + QByteArray::number(i) + ";\n";
        // From 0 to 120000 blanks in a cycle of seven: file 6 gets the most and file 7 none, so
        // with several threads file 7 can be ready first.
        body += QByteArray((i % 7) * 20000, ' ');
        Write(name, body + "implementation\nend.\n");
        args << name;
        // Four names with no file behind them (0, 50, 100 and 150) are spread through the list, so
        // the order of the errors is tested too. They are why both runs exit with 1.
        if (i % 50 == 0)
            args << QString("gone%1.pas").arg(i);
    }
    const TRun one = InDir(QStringList{"-j1"} + args.mid(1));
    const TRun serial = InDir(QStringList{"uses", "-j1"} + args.mid(1));
    // The count is given as a separate argument here and attached in "-j1", so both spellings are
    // used.
    const TRun parallel = InDir(QStringList{"uses", "-j", "8"} + args.mid(1));
    EXPECT_NE(one.Status, 0); // -j1 is no command
    EXPECT_EQ(serial.Status, 1);
    EXPECT_EQ(parallel.Status, 1);
    EXPECT_EQ(parallel.Out, serial.Out);
    EXPECT_EQ(parallel.Err, serial.Err);
    EXPECT_NE(serial.Out.find("f199.pas\tinterface\tU199\n"), std::string::npos);
    // The parallel run is only compared with the serial one, so the serial order itself needs a
    // check. f9 before f10 is the order of the arguments; sorted as text, f10 would come first.
    EXPECT_LT(serial.Out.find("f9.pas\t"), serial.Out.find("f10.pas\t"));
}

} // namespace

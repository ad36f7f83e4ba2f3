// Runs the built `tessaly` as a real process over real files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/platform/uHostileFiles.h"

namespace {

struct TRun {
    int status = -1;
    std::string out, err;
};

TRun Tessaly(const QStringList& args, const QString& dir = QString(TESSALY_SOURCE_DIR),
             int waitMs = 30000)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QString(TESSALY_CLI), args);
    TRun r;
    if (!p.waitForFinished(waitMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(TessalyUses, ListsTheSamples)
{
    const TRun r = Tessaly({"uses", "examples/samples/Shapes.pas", "examples/samples/Drawing.dpr",
                            "examples/samples/Geo.Points.pas", "examples/samples/Platforms.pas"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        r.out,
        "examples/samples/Shapes.pas\tinterface\tSysUtils,Classes\n"
        "examples/samples/Shapes.pas\timplementation\tMath,StrUtils\n"
        "examples/samples/Drawing.dpr\tprogram\tForms,Shapes,MainForm,Geo.Points\n"
        "examples/samples/Geo.Points.pas\tinterface\tSystem.SysUtils,System.Types\n"
        "examples/samples/Geo.Points.pas\timplementation\tGeo.Units\n"
        "examples/samples/Platforms.pas\tinterface\tSysUtils,Windows,Registry,BaseUnix,Unix,Classes\n");
}

TEST(TessalyUses, ReadsEveryLineEndAsCrLf)
{
    // Read as they are, the // comment would run over the LF or CR lines to the end of the text.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray unit =
        "unit U; // note\ninterface\nuses A, B;\nimplementation\nuses C;\nend.\n";
    Write(dir.filePath("lf.pas"), unit);
    Write(dir.filePath("cr.pas"), QByteArray(unit).replace('\n', '\r'));
    Write(dir.filePath("crlf.pas"), QByteArray(unit).replace("\n", "\r\n"));
    const TRun r = Tessaly({"uses", "lf.pas", "cr.pas", "crlf.pas"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "lf.pas\tinterface\tA,B\nlf.pas\timplementation\tC\n"
                     "cr.pas\tinterface\tA,B\ncr.pas\timplementation\tC\n"
                     "crlf.pas\tinterface\tA,B\ncrlf.pas\timplementation\tC\n");
}

// Units named like keywords, `in` parts in a unit, every clause of both branches of a
// conditional, and a list ended in each branch by a `;` of its own.
TEST(TessalyUses, ListsEveryClauseAndEveryName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Write(dir.filePath("u.pas"), "unit U;\r\ninterface\r\n"
                                 "{$IFDEF WINDOWS}\r\nuses Windows, Index;\r\n"
                                 "{$ELSE}\r\nuses BaseUnix, index;\r\n{$ENDIF}\r\n"
                                 "implementation\r\n"
                                 "uses Lib . Name, export, Tool in 'tool.pas';\r\nend.\r\n");
    Write(dir.filePath("p.dpr"), "program P;\r\nuses\r\n  Forms,\r\n"
                                 "  Index in 'Index.pas',\r\n{$IFDEF DEBUG}\r\n"
                                 "  Read in 'sub\\Read.pas';\r\n{$ELSE}\r\n"
                                 "  Message;\r\n{$ENDIF}\r\nbegin\r\nend.\r\n");
    const TRun r = Tessaly({"uses", "u.pas", "p.dpr"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "u.pas\tinterface\tWindows,Index\n"
                     "u.pas\tinterface\tBaseUnix,index\n"
                     "u.pas\timplementation\tLib.Name,export,Tool\n"
                     "p.dpr\tprogram\tForms,Index,Read,Message\n");
}

TEST(TessalyUses, UnreadableFilesAreNamedAndTheOthersStillDone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Write(dir.filePath("a.pas"), "program A; uses X; begin end.");
    Write(dir.filePath("empty.pas"), "");
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub.pas"));
    Write(dir.filePath("bin.pas"), QByteArray("unit B; interface uses Y;\0\x01", 27));
    const TRun r =
        Tessaly({"uses", "missing.pas", "sub.pas", "a.pas", "bin.pas", "empty.pas"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a.pas\tprogram\tX\n");
    EXPECT_EQ(r.err, "tessaly: cannot read 'missing.pas': the file does not exist\n"
                     "tessaly: cannot read 'sub.pas': not a regular file (a folder)\n"
                     "tessaly: cannot read 'bin.pas': it is a binary file\n");
}

// A FIFO would block a plain read for ever, a device would be read without end.
TEST(TessalyUses, SpecialFilesAreRefusedWithoutBlocking)
{
    for (const hostile::TRow& row : hostile::Rows()) {
        SCOPED_TRACE(row.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::filesystem::path at = dir.filePath("u.pas").toStdString();
        if (const std::string skip = hostile::Make(row.Kind, at); !skip.empty()) {
            std::cout << "skipped " << row.Name << ": " << skip << "\n";
            continue;
        }
        const std::string before = hostile::Describe(dir.path().toStdString());
        const std::string reason = hostile::Reason(row.Kind);
        const TRun r = Tessaly({"uses", "u.pas"}, dir.path(), 10000);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("tessaly: cannot read 'u.pas': ") + reason + "\n");
        EXPECT_EQ(hostile::Describe(dir.path().toStdString()), before);
    }
}

TEST(TessalyUses, AFileOverTheSizeLimitIsRefusedUnread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile huge(dir.filePath("huge.pas"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("unit Huge; interface uses A; implementation end.");
    ASSERT_TRUE(huge.resize(64 * 1024 * 1024 + 1)); // sparse: no real disk used
    huge.close();
    const TRun r = Tessaly({"uses", "huge.pas"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tessaly: cannot read 'huge.pas': the file is larger than 64 MiB\n");
}

TEST(TessalyUses, HelpAndUsageErrors)
{
    struct TRow {
        const char* name;
        QStringList args;
        int status;
        const char* out;
        const char* err;
    } rows[] = {
        {"help", {"--help"}, 0, "Usage: tessaly COMMAND", ""},
        {"help of uses", {"uses", "--help"}, 0, "Usage: tessaly uses FILE...", ""},
        {"no command", {}, 2, "", "Usage: tessaly COMMAND"},
        {"unknown command", {"frobnicate"}, 2, "", "tessaly: unknown command 'frobnicate'\n"},
        {"no file", {"uses"}, 2, "", "tessaly uses: no file given\n"},
        {"unknown option", {"uses", "-x", "a.pas"}, 2, "", "tessaly uses: unknown option '-x'\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const TRun r = Tessaly(row.args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.out.substr(0, std::strlen(row.out)), row.out);
        EXPECT_EQ(r.err.substr(0, std::strlen(row.err)), row.err);
        if (!*row.out) {
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_NE(Tessaly({"--help"}).out.find("  uses "), std::string::npos);
}

TEST(TessalyUses, DoubleDashEndsTheOptions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Write(dir.filePath("-odd.pas"), "unit U; interface uses A; implementation end.");
    const TRun r = Tessaly({"uses", "--", "-odd.pas"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "-odd.pas\tinterface\tA\n");
}

} // namespace

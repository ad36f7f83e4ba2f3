// `tessaly which` as a process over a small project and, when they are installed, the Free Pascal
// runtime's sources: the declaring units best first, the forms of its output, its exit statuses.
#include "tests/cli/uIndexCommandTree.h"

#include "platform/uSysUtils.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using cli_test::TIndexCommandTree;
using cli_test::TRun;

// Each row is one run of the tool, and its standard output is compared whole. A line holds the
// identifier as it was asked, the unit, file:line:column and the kind, with tabs between them, so
// a change in order, spacing or wording fails here.
TEST(WhichCommand, ListsTheDeclaringUnitsBestFirstOneLineEach)
{
    const TIndexCommandTree tree;
    // Only the row with --browsing-path names this folder; the other rows asking for TShared also
    // show that an unnamed folder adds nothing. The positions expected below count from 1: the
    // type stands on the fourth line after two blanks, hence 4:3, and sB is the 18th character of
    // that line, hence 4:18.
    tree.Write("browse/Browsed.pas", "unit Browsed;\ninterface\ntype\n  TShared = (sA, sB);\n"
                                     "implementation\nend.\n");
    // The rows append bare file names to these prefixes, so the closing slash has to stay.
    const std::string proj = tree.Path("proj/"), lib = tree.Path("lib/");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    } rows[] = {
        {"the project's unit before the library path's, each kind its own",
         {"TShared"},
         "TShared\tuMain\t" + proj + "uMain.pas:6:3\tclass\n" + "TShared\tShared\t" + lib +
             "Shared.pas:6:3\trecord\n"},
        {"the browsing path after the library path",
         {"--browsing-path", "browse", "TShared", "sB"},
         "TShared\tuMain\t" + proj + "uMain.pas:6:3\tclass\n" + "TShared\tShared\t" + lib +
             "Shared.pas:6:3\trecord\n" + "TShared\tBrowsed\t" + tree.Path("browse/") +
             "Browsed.pas:4:3\tenumeration\n" + "sB\tBrowsed\t" + tree.Path("browse/") +
             "Browsed.pas:4:18\tenumeration value\n"},
        {"letter case ignored, the name printed as asked",
         {"tshared"},
         "tshared\tuMain\t" + proj + "uMain.pas:6:3\tclass\n" + "tshared\tShared\t" + lib +
             "Shared.pas:6:3\trecord\n"},
        {"Unit.Ident asks that unit only",
         {"Shared.TShared"},
         "Shared.TShared\tShared\t" + lib + "Shared.pas:6:3\trecord\n"},
        {"a dotted unit name",
         {"Demo.Dates.Today"},
         "Demo.Dates.Today\tDemo.Dates\t" + lib + "Demo.Dates.pas:5:10\tfunction\n"},
        {"several identifiers in the order asked, a conditional one marked",
         {"Flag", "Limit", "Helper"},
         "Flag\tShared\t" + lib + "Shared.pas:14:3\tvariable (conditional)\n" + "Limit\tShared\t" +
             lib + "Shared.pas:10:3\tconstant\n" + "Helper\tuMain\t" + proj +
             "uMain.pas:9:11\tprocedure\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Which is given only what follows the subcommand, while Run, used further down, needs
        // "which" as its first argument.
        const TRun run = tree.Which(row.args);
        EXPECT_EQ(run.Exit, 0) << run.Err;
        EXPECT_EQ(run.Out, row.out);
        // An empty error stream is part of the result: a note printed beside a correct answer
        // fails the row.
        EXPECT_EQ(run.Err, "");
    }
}

// A Lazarus project's include folder: the unit's include file is found there, not beside it.
TEST(WhichCommand, FollowsIncludeFilesIntoTheProjectsIncludeFolder)
{
    const TIndexCommandTree tree;
    tree.Write("laz/App.lpr", "program App;\nuses Tools;\nbegin\nend.\n");
    // The search paths in the project file are relative to its own folder: "shared" stands for
    // laz/shared and "src" for laz/src, where the two files below are written.
    tree.Write("laz/App.lpi",
               "<CONFIG><ProjectOptions><General><MainUnit Value=\"0\"/></General><Units>"
               "<Unit><Filename Value=\"App.lpr\"/><IsPartOfProject Value=\"True\"/></Unit>"
               "</Units></ProjectOptions><CompilerOptions><SearchPaths>"
               "<IncludeFiles Value=\"shared\"/><OtherUnitFiles Value=\"src\"/>"
               "</SearchPaths></CompilerOptions></CONFIG>");
    // The directive names the file without a folder, and laz/src holds no toolsh.inc, so the
    // unit's text alone does not lead to it.
    tree.Write("laz/src/Tools.pas",
               "unit Tools;\ninterface\n{$I toolsh.inc}\nimplementation\nend.\n");
    tree.Write("laz/shared/toolsh.inc", "const\n  ToolCount = 3;\n");
    const TRun run = tree.Run({"which", "--project", "laz/App.lpi", "ToolCount"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // The unit column says Tools, but the position is that of the declaration inside the include
    // file: its second line, third column, not the line of the directive.
    EXPECT_EQ(run.Out,
              "ToolCount\tTools\t" + tree.Path("laz/shared/toolsh.inc") + ":2:3\tconstant\n");
}

TEST(WhichCommand, SaysWhichIdentifiersNoUnitDeclares)
{
    const TIndexCommandTree tree;
    // An implementation part's identifier is no unit's to give; a unit's name alone is none.
    const TRun run = tree.Which({"Hidden", "Limit", "Nowhere", "Shared"});
    // One identifier without a unit is enough for status 1, even though Limit is found and
    // printed.
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Out, "Limit\tShared\t" + tree.Path("lib/") + "Shared.pas:10:3\tconstant\n");
    // The misses go to the error stream, one line each in the order asked, so standard output
    // holds nothing but answers.
    EXPECT_EQ(run.Err, "tessaly which: no unit declares Hidden\n"
                       "tessaly which: no unit declares Nowhere\n"
                       "tessaly which: no unit declares Shared\n");
}

TEST(WhichCommand, SaysOnceThatCompiledUnitsAreKnownByNameOnlyWithoutTheirReader)
{
    const TIndexCommandTree tree;
    // The content is only a placeholder: with no dumper to read it, the file name is what makes
    // the unit known.
    tree.Write("lib/Old.ppu", "PPU");
    // A second compiled unit gives "once" its meaning: two units without a source must still bring
    // a single note.
    tree.Write("lib/Older.ppu", "PPU");
    // The variable points at a path this test never creates, so the result is the same on a
    // machine where ppudump is installed.
    const std::vector<std::string> noDumper = {"TESSALY_PPUDUMP=" + tree.Path("no-ppudump")};
    for (int run = 0; run < 2; ++run) { // the database already knows them the second time
        SCOPED_TRACE(run);
        const TRun limit = tree.Run({"which", "--library-path", "lib", "Limit"}, noDumper);
        EXPECT_EQ(limit.Exit, 0) << limit.Err;
        // The comparison is of the whole stream, so a note repeated for the second unit would
        // fail. The status stays 0 because Limit comes from a source in lib and does not depend on
        // the compiled units.
        EXPECT_EQ(limit.Err, "tessaly which: note: ppudump (Free Pascal's utilities) is not "
                             "installed: the compiled units without a source are known by name "
                             "only\n");
    }
    // With the sources beside them, nothing is known by name only.
    tree.Write("lib/Old.pas", "unit Old;\ninterface\nimplementation\nend.\n");
    // Both units need a source here, as one left without would still be known by name only.
    tree.Write("lib/Older.pas", "unit Older;\ninterface\nimplementation\nend.\n");
    // This run uses the same tree as the two before it, so a database that went on treating the
    // units as having no source would bring the note back.
    const TRun sources = tree.Run({"which", "--library-path", "lib", "Limit"}, noDumper);
    EXPECT_EQ(sources.Exit, 0);
    EXPECT_EQ(sources.Err, "");
}

TEST(WhichCommand, JsonHasOneEntryPerIdentifierInTheOrderAsked)
{
    const TIndexCommandTree tree;
    const TRun run = tree.Which({"--json", "Nowhere", "TShared", "Flag"});
    // The missing identifier sets the status, but the JSON document is still complete and can be
    // read.
    EXPECT_EQ(run.Exit, 1);
    const QJsonObject document =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
    // Output that is not JSON parses to an empty object without keys, so the test stops here with
    // the raw text instead of failing on the lookups below.
    ASSERT_EQ(document.keys(), QStringList{"identifiers"}) << run.Out;
    const QJsonArray identifiers = document["identifiers"].toArray();
    ASSERT_EQ(identifiers.size(), 3) << run.Out;
    // An identifier that no unit declares keeps its place with an empty list, so a reader can
    // match entries to arguments by position.
    EXPECT_EQ(identifiers[0].toObject(),
              (QJsonObject{{"name", "Nowhere"}, {"units", QJsonArray()}}));
    EXPECT_EQ(identifiers[1].toObject()["name"].toString(), "TShared");
    const QJsonArray units = identifiers[1].toObject()["units"].toArray();
    ASSERT_EQ(units.size(), 2) << run.Out;
    // The whole object is compared, so a key added, dropped or renamed fails, as does a line or
    // column written as a string instead of a number.
    EXPECT_EQ(units[0].toObject(),
              (QJsonObject{{"unit", "uMain"},
                           {"file", QString::fromStdString(tree.Path("proj/uMain.pas"))},
                           {"line", 6},
                           {"column", 3},
                           {"kind", "class"},
                           {"conditional", false}}));
    EXPECT_EQ(units[1].toObject()["unit"].toString(), "Shared");
    const QJsonObject flag = identifiers[2].toObject()["units"].toArray()[0].toObject();
    // The text form writes "variable (conditional)"; here the kind stays bare and the condition is
    // a boolean of its own.
    EXPECT_EQ(flag["kind"].toString(), "variable");
    EXPECT_TRUE(flag["conditional"].toBool());
}

TEST(WhichCommand, NulSeparatedFilesAndPrefixes)
{
    const TIndexCommandTree tree;
    const TRun files = tree.Which({"-0", "TShared", "Today"});
    EXPECT_EQ(files.Exit, 0) << files.Err;
    // With -0 only the paths are printed, each closed by a NUL, the last one too, and no newline
    // follows. The NUL is built as a string of length one because a "\0" literal would be appended
    // as empty text.
    EXPECT_EQ(files.Out, tree.Path("proj/uMain.pas") + std::string(1, '\0') +
                             tree.Path("lib/Shared.pas") + std::string(1, '\0') +
                             tree.Path("lib/Demo.Dates.pas") + std::string(1, '\0'));

    // The first row fixes two rules. Today comes before TShared because the order ignores case:
    // "o" sorts before "s", whereas a comparison of bytes would put the capital "S" first. TShared
    // is listed once although two units declare it.
    const struct {
        std::vector<std::string> args;
        int exit;
        // A std::string can hold the NUL that the -0 row expects; that row passes the length 6,
        // five letters and the NUL, since without it the text would end at "Limit".
        std::string out;
    } rows[] = {
        {{"--prefix", "t"}, 0, "Today\nTShared\n"},
        {{"--prefix=HEL"}, 0, "Helper\n"},
        {{"-0", "--prefix", "Li"}, 0, std::string("Limit\0", 6)},
        {{"--json", "--prefix", "T"}, 0, "{\"prefix\":\"T\",\"names\":[\"Today\",\"TShared\"]}\n"},
        {{"--prefix", "Hid"}, 1, ""}, // the implementation part's
        {{"--prefix", "zz"}, 1, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.back());
        const TRun run = tree.Which(row.args);
        // A prefix that matches nothing gives status 1, like an identifier that is not found, and
        // leaves standard output empty.
        EXPECT_EQ(run.Exit, row.exit) << run.Err;
        EXPECT_EQ(run.Out, row.out);
    }
}

TEST(WhichCommand, AWrongCommandLineIsRefusedWithTheUsage)
{
    const TIndexCommandTree tree;
    const struct {
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {{"which"}, "no identifier given"},
        {{"which", "1st"}, "'1st' is not an identifier"},
        {{"which", "Shared."}, "'Shared.' is not an identifier"},
        {{"which", "--json", "-0", "Limit"}, "--json and -0 cannot be used together"},
        {{"which", "--prefix", "L", "Limit"}, "--prefix lists identifiers: it takes no IDENT"},
        {{"which", "--prefix"}, "--prefix needs a value"},
        {{"which", "--project=", "Limit"}, "--project needs a project file"},
        {{"which", "--library-path"}, "--library-path needs a value"},
        {{"which", "--json=yes", "Limit"}, "option '--json' takes no value"},
        {{"which", "--first", "Limit"}, "unknown option '--first'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        const TRun run = tree.Run(row.args);
        // Status 2 is for a command line that cannot be understood, which scripts can tell from 1,
        // where the question was valid but had no full answer.
        EXPECT_EQ(run.Exit, 2);
        EXPECT_EQ(run.Out, "");
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test. The message and the word "Usage: " on the next line are fixed; the
        // rest of the usage text may change freely.
        EXPECT_EQ(run.Err.rfind(std::string("tessaly which: ") + row.message + "\nUsage: ", 0), 0u)
            << run.Err;
    }
}

TEST(WhichCommand, AProjectOrADatabaseThatCannotBeOpenedIsAFailureSaidSo)
{
    const TIndexCommandTree tree;
    // The command line is well formed and only the file is absent, so status 1 is expected here
    // and not 2.
    const TRun missing = tree.Run({"which", "--project", "proj/Gone.dpr", "Limit"});
    EXPECT_EQ(missing.Exit, 1);
    EXPECT_EQ(missing.Out, "");
    EXPECT_EQ(missing.Err.rfind("tessaly which: ", 0), 0u) << missing.Err;
    // Only the opening and the file's name are checked, which leaves the wording of the reason
    // open.
    EXPECT_NE(missing.Err.find("Gone.dpr"), std::string::npos) << missing.Err;
}

// The cache folder's place is taken by a file: no database can be made there, and the answer is
// given from an index of this run, said once.
TEST(WhichCommand, AnUnusableCacheFolderStillAnswersForThisRun)
{
    const TIndexCommandTree tree;
    tree.Write("cache", "not a folder");
    // The names are sorted because a directory iterator gives them in no defined order. Only the
    // top level is listed.
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tree.Root()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // Taken after the cache file is written and before the run, so the comparison at the end shows
    // only what the run itself added or removed.
    const std::vector<std::string> before = listing();
    const TRun noCache = tree.Run({"which", "--library-path", "lib", "Limit"},
                                  {"XDG_CACHE_HOME=" + tree.Path("cache")});
    EXPECT_EQ(noCache.Exit, 0) << noCache.Err;
    EXPECT_EQ(noCache.Out, "Limit\tShared\t" + tree.Path("lib/Shared.pas") + ":10:3\tconstant\n");
    EXPECT_EQ(noCache.Err.rfind("tessaly which: note: " + tree.Path("cache"), 0), 0u)
        << noCache.Err;
    EXPECT_TRUE(noCache.Err.ends_with("; the index is kept for this run only\n")) << noCache.Err;
    // One newline in the whole stream means one note. Together with the checks of its beginning
    // and end, this leaves only the middle of the message open.
    EXPECT_EQ(std::count(noCache.Err.begin(), noCache.Err.end(), '\n'), 1) << noCache.Err;
    EXPECT_EQ(tree.Read("cache"), "not a folder");
    // Nothing of the index is left in the folder the tool ran in.
    EXPECT_EQ(listing(), before);
}

// With no paths configured, which and add-unit --for look where the compiler finds its units,
// after a project's own folders.
TEST(WhichCommand, WithoutPathsTheCompilersFoldersAreSearched)
{
    const TIndexCommandTree tree;
    tree.Write("fpcunits/System.pas", "unit System;\n\ninterface\n\nprocedure Halt;\n\n"
                                      "implementation\n\nprocedure Halt;\nbegin\nend;\n\nend.\n");
    tree.Write("fpcunits/SysUtils.pas", "unit SysUtils;\n\ninterface\n\nfunction IntToStr(I: "
                                        "Integer): string;\n\nimplementation\n\nend.\n");
    // This TShared has the same name as the class in the project's uMain, which lets a row below
    // show the project's unit coming before the one from the compiler's folders.
    tree.Write(
        "fpcunits/Types.pas",
        "unit Types;\n\ninterface\n\ntype\n  TShared = Integer;\n\nimplementation\n\nend.\n");
    tree.Write("bin/fpc",
               "#!/bin/sh\necho '[0.004] Handling option \"-Fu" + tree.Path("fpcunits") + "\"'\n");
    // The script must be executable, or a search of the PATH would not run it.
    std::filesystem::permissions(tree.Path("bin/fpc"), std::filesystem::perms::owner_all);
    // The unit has no uses clause, so the add-unit row has to create one, as its expected message
    // says.
    tree.Write("app/Hello.pas", "unit Hello;\n\ninterface\n\nimplementation\n\nend.\n");
    // The script's folder comes first, so it is taken before an fpc installed in /usr/bin.
    const std::vector<std::string> env = {"PATH=" + tree.Path("bin") + ":/usr/bin:/bin"};
    // A library path switches the compiler's folders off: IntToStr is not in lib, so those rows
    // end with status 1. A project alone does not, and its row still reaches SysUtils. That row
    // also lacks the Shared unit, because nothing names lib there.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exit;
        std::string out;
    } rows[] = {
        {"which",
         {"which", "IntToStr"},
         0,
         "IntToStr\tSysUtils\t" + tree.Path("fpcunits/SysUtils.pas") + ":5:10\tfunction\n"},
        {"add-unit --for",
         {"add-unit", "--for", "IntToStr", "app/Hello.pas"},
         0,
         "app/Hello.pas: SysUtils added to a new interface uses clause for IntToStr\n"},
        {"configured paths are searched alone",
         {"which", "--library-path", "lib", "IntToStr"},
         1,
         ""},
        {"a project's folders first, then the compiler's",
         {"which", "--project", "proj/Demo.dpr", "TShared", "IntToStr"},
         0,
         "TShared\tuMain\t" + tree.Path("proj/uMain.pas") + ":6:3\tclass\n" + "TShared\tTypes\t" +
             tree.Path("fpcunits/Types.pas") + ":6:3\ttype\n" + "IntToStr\tSysUtils\t" +
             tree.Path("fpcunits/SysUtils.pas") + ":5:10\tfunction\n"},
        {"a project with a library path",
         {"which", "--project", "proj/Demo.dpr", "--library-path", "lib", "IntToStr"},
         1,
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TRun run = tree.Run(row.args, env);
        EXPECT_EQ(run.Exit, row.exit) << run.Err;
        EXPECT_EQ(run.Out, row.out);
    }
}

// Without a compiler on the PATH, what would have been searched is said, once; with a path
// configured nothing is missed and nothing is said.
TEST(WhichCommand, WithoutACompilerTheNoteSaysWhatIsNotSearched)
{
    const TIndexCommandTree tree;
    std::filesystem::create_directories(tree.Path("no-fpc"));
    // The empty folder is the whole PATH, so a compiler installed on the machine cannot be found
    // either.
    const std::vector<std::string> env = {"PATH=" + tree.Path("no-fpc")};
    const std::string uMain = "TShared\tuMain\t" + tree.Path("proj/uMain.pas") + ":6:3\tclass\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string out, err;
    } rows[] = {
        {"a project alone",
         {"which", "--project", "proj/Demo.dpr", "TShared"},
         uMain,
         "tessaly which: note: the Free Pascal compiler (fpc) is not on the PATH: the folders "
         "where it finds units are not searched; name them in the library path\n"},
        {"a project with a library path",
         {"which", "--project", "proj/Demo.dpr", "--library-path", "lib", "TShared"},
         uMain + "TShared\tShared\t" + tree.Path("lib/Shared.pas") + ":6:3\trecord\n",
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TRun run = tree.Run(row.args, env);
        // The note is no failure: the project's own unit still answers, so both rows end with
        // status 0.
        EXPECT_EQ(run.Exit, 0) << run.Err;
        EXPECT_EQ(run.Out, row.out);
        EXPECT_EQ(run.Err, row.err);
    }
}

// The runtime as most users have it: the sources of Classes and SysUtils, whose interfaces come
// from include files in folders of their own.
TEST(WhichCommand, FindsTheRuntimesClassesAndRoutinesThroughTheirIncludeFiles)
{
    // The folder is fixed when the test is built and may be empty. Looking for classes.pp itself,
    // and not just for the folder, skips the test when the sources are only partly there.
    const std::string fpc = TESSALY_FPC_ROOT;
    if (fpc.empty() || !std::filesystem::exists(fpc + "/rtl/unix/classes.pp"))
        GTEST_SKIP() << "the Free Pascal sources (fpc-source) are not installed";
    const TIndexCommandTree tree;
    const std::string rtl = fpc + "/rtl/";
    // The library path is one argument with its folders separated by semicolons. The include
    // files' folders must be listed beside the one with the units, or the declarations would not
    // be reached.
    const TRun run = tree.Run({"which", "--json", "--library-path",
                               rtl + "unix;" + rtl + "objpas/classes;" + rtl + "objpas/sysutils",
                               "TStringList", "IntToStr"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    const QJsonArray identifiers = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out))
                                       .object()["identifiers"]
                                       .toArray();
    ASSERT_EQ(identifiers.size(), 2) << run.Out;
    const struct {
        const char* unit;
        const char* includeFile;
        const char* kind;
    } expected[] = {{"Classes", "classesh.inc", "class"}, {"SysUtils", "sysstrh.inc", "function"}};
    // The answers come in the order asked, so one index serves both the answers and the expected
    // rows.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].unit);
        const QJsonArray units = identifiers[i].toObject()["units"].toArray();
        ASSERT_FALSE(units.isEmpty()) << run.Out;
        // Only the best unit is checked, as others in these folders may declare the same name.
        const QJsonObject best = units[0].toObject();
        // Pascal ignores letter case in unit names, so the spelling in the installed sources does
        // not matter.
        EXPECT_TRUE(platform::SameText(best["unit"].toString().toStdString(), expected[i].unit));
        // The file must be the include file where the declaration is written, not the unit's own
        // source; its folder is left out of the comparison.
        EXPECT_EQ(std::filesystem::path(best["file"].toString().toStdString()).filename(),
                  expected[i].includeFile);
        EXPECT_EQ(best["kind"].toString().toStdString(), expected[i].kind);
    }
}

} // namespace

// The compiled-unit reader: the installed units and a unit compiled here as the dumper lists
// them, and dumpers that print nonsense, too much or nothing at all.

#include "index/uCompiledUnitDump.h"
#include "index/uCompiledUnitReader.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <poll.h>
#include <sys/syscall.h>

#include <unistd.h>

namespace {

using namespace identifiers;

// "Name kind file:line:col" for each declaration named, "Name missing" for the others.
std::string Described(const TUnitDeclarations& unit, const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        // Counting goes on after the first match because the first row gives the position while a
        // duplicate shows as a suffix: two rows for Foo would print "(2 rows)" and fail any
        // expectation written without it.
        size_t count = 0;
        const TDeclaration* found = nullptr;
        for (const TDeclaration& d : unit.Declarations) {
            // The comparison is exact, case included, so a test must spell a name as the unit
            // declares it or it is reported missing.
            if (d.Name != name)
                continue;
            if (found == nullptr)
                found = &d;
            ++count;
        }
        if (found == nullptr) {
            text += name + " missing\n";
            continue;
        }
        text += name + " " + DeclKindName(found->Kind) + " " + found->File + ":" +
                std::to_string(found->Line) + ":" + std::to_string(found->Column);
        text += count > 1 ? " (" + std::to_string(count) + " rows)\n" : "\n";
    }
    return text;
}

// An empty root gives an empty path rather than "/rtl/...", which would point at the file system's
// root. The skip macro below takes the empty path to mean that no units are installed.
std::string InstalledUnit(const std::string& relative)
{
    const std::string root = TESSALY_FPC_UNITS_ROOT;
    return root.empty() ? std::string() : root + "/" + relative;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which
// must be the test itself. It expands to two if statements and leaves the last semicolon to the
// caller, so it belongs on a line of its own inside braces.
#define SKIP_WITHOUT_DUMPER(unitPath)                                                              \
  if (!CompiledUnitReaderAvailable())                                                              \
    GTEST_SKIP() << "ppudump (Free Pascal's utilities) is not on the PATH";                        \
  if ((unitPath).empty() || !std::filesystem::exists(unitPath))                                    \
  GTEST_SKIP() << "the Free Pascal units are not installed"

TEST(CompiledUnitReader, InstalledUnitsListTheirInterface)
{
    struct TCase {
        const char* Unit;
        const char* UnitName;
        std::vector<std::string> Names;
        const char* Expected;
    };
    // Lines and columns count from 1. In "  TSeekOrigin = (soBeginning" the name starts at column
    // 3, the parenthesis that begins the type at 17 and the first value at 18, hence 61:17 and
    // 61:18.
    const TCase cases[] = {
        // A type's column is where its definition begins, after the `=`.
        {"rtl/classes.ppu",
         "Classes",
         {"TStringList", "TNotifyEvent", "TSeekOrigin", "soBeginning", "MaxListSize", "TPersistent",
          "FindClass", "RegisterClass"},
         "TStringList class classesh.inc:798:17\n"
         "TNotifyEvent procedural type classesh.inc:118:18\n"
         "TSeekOrigin enumeration classesh.inc:61:17\n"
         "soBeginning enumeration value classesh.inc:61:18\n"
         "MaxListSize constant classesh.inc:44:3\n"
         "TPersistent class classesh.inc:429:17\n"
         "FindClass function classesh.inc:2225:10\n"
         "RegisterClass procedure classesh.inc:2219:11\n"},
        // Overloads once; a scoped enumeration's values left out.
        {"rtl/sysutils.ppu",
         "sysutils",
         {"IntToStr", "Exception", "rfReplaceAll", "FormatSettings", "TStringSplitOptions",
          "ExcludeEmpty"},
         "IntToStr function sysstrh.inc:115:10\n"
         "Exception class sysutilh.inc:107:16\n"
         "rfReplaceAll enumeration value sysstrh.inc:28:28\n"
         "FormatSettings variable sysinth.inc:82:3\n"
         "TStringSplitOptions enumeration syshelph.inc:55:25\n"
         "ExcludeEmpty missing\n"},
        // Resource strings are stored as string constants.
        {"rtl/sysconst.ppu",
         "SysConst",
         {"SAbortError"},
         "SAbortError constant sysconst.pp:30:3\n"},
        // Float constants that the dumper writes as no JSON number can be.
        {"rtl/math.ppu",
         "Math",
         {"NaN", "Infinity", "MaxFloat", "Power"},
         "NaN constant math.pp:152:8\n"
         "Infinity constant math.pp:153:8\n"
         "MaxFloat constant math.pp:113:10\n"
         "Power function math.pp:397:10\n"},
        // Generics under their plain names; a dump of 150 MB.
        {"rtl-generics/generics.collections.ppu",
         "Generics.Collections",
         {"TList", "TDictionary", "cnAdded"},
         "TList class generics.collections.pas:225:14\n"
         "TDictionary class inc/generics.dictionariesh.inc:649:31\n"
         "cnAdded enumeration value generics.collections.pas:112:30\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Unit);
        const std::string path = InstalledUnit(c.Unit);
        // This skips the whole test and not just the current case: the first unit that is not
        // installed also ends the cases listed after it.
        SKIP_WITHOUT_DUMPER(path);
        const TUnitDeclarations unit = ReadCompiledUnit(path);
        // Checked apart from the names, so that a dump that could not be read is told from one
        // that was read but lacks a declaration.
        EXPECT_FALSE(unit.NamesOnly);
        EXPECT_EQ(unit.UnitName, c.UnitName);
        EXPECT_EQ(Described(unit, c.Names), c.Expected);
    }
}

// A unit compiled here, with what the installed units lack: scoped and unscoped enumerations,
// a generic, a thread variable, a typed constant, an implementation-only routine.
TEST(CompiledUnitReader, CompiledFixtureListsEachKindOnce)
{
    if (!CompiledUnitReaderAvailable())
        GTEST_SKIP() << "ppudump (Free Pascal's utilities) is not on the PATH";
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::ofstream(folder + "/fixture.pas") << R"(unit Fixture;
{$mode delphi}
interface
type
  TColor = (clRed, clGreen);
{$SCOPEDENUMS ON}
  TScoped = (scOne, scTwo);
{$SCOPEDENUMS OFF}
  TColorHelper = record helper for TColor
    function Name: string;
  end;
  IShape = interface
    procedure Draw;
  end;
  TBox<T> = class
    Item: T;
  end;
  TOld = object
    X: Integer;
  end;
  TPoint = record X, Y: Integer; end;
  PPoint = ^TPoint;
  TColors = set of TColor;
  TCallback = procedure(Sender: TObject);
  TCount = 0..9;
resourcestring
  SHello = 'hello';
const
  CMax = 10;
  CTyped: Integer = 3;
var
  GVar: Integer;
threadvar
  GThread: Integer;
procedure Foo; overload;
procedure Foo(X: Integer); overload;
function Bar: Integer;
implementation
function TColorHelper.Name: string; begin Result := ''; end;
procedure Foo; begin end;
procedure Foo(X: Integer); begin end;
function Bar: Integer; begin Result := 0; end;
procedure Hidden; begin end;
end.
)";
    QProcess fpc;
    fpc.setWorkingDirectory(dir.path());
    fpc.start("fpc", {"-Mdelphi", "fixture.pas"});
    // Only a compiler that cannot be started skips the test. One that starts and then fails, or
    // runs for over two minutes, is a test failure, since there would be no unit to read.
    if (!fpc.waitForStarted())
        GTEST_SKIP() << "fpc is not on the PATH";
    ASSERT_TRUE(fpc.waitForFinished(120000));
    ASSERT_EQ(fpc.exitCode(), 0) << fpc.readAll().toStdString();

    const TUnitDeclarations unit = ReadCompiledUnit(folder + "/fixture.ppu");
    EXPECT_FALSE(unit.NamesOnly);
    EXPECT_EQ(unit.UnitName, "Fixture");
    // Foo has two overloads but must come back as one row, at the first one's position. clRed is
    // listed and scOne is not, because a scoped value can't be used without its type's name.
    // CTyped counts as a variable although it stands under const, and Hidden is missing because
    // only the implementation has it.
    EXPECT_EQ(Described(unit, {"TColor", "clRed",  "TScoped", "scOne",  "TColorHelper", "IShape",
                               "TBox",   "TOld",   "TPoint",  "PPoint", "TColors",      "TCallback",
                               "TCount", "SHello", "CMax",    "CTyped", "GVar",         "GThread",
                               "Foo",    "Bar",    "Hidden"}),
              "TColor enumeration fixture.pas:5:12\n"
              "clRed enumeration value fixture.pas:5:13\n"
              "TScoped enumeration fixture.pas:7:13\n"
              "scOne missing\n"
              "TColorHelper helper fixture.pas:9:18\n"
              "IShape interface fixture.pas:12:12\n"
              "TBox class fixture.pas:15:13\n"
              "TOld object fixture.pas:18:10\n"
              "TPoint record fixture.pas:21:12\n"
              "PPoint pointer fixture.pas:22:12\n"
              "TColors set fixture.pas:23:13\n"
              "TCallback procedural type fixture.pas:24:15\n"
              "TCount type fixture.pas:25:12\n"
              "SHello constant fixture.pas:27:3\n"
              "CMax constant fixture.pas:29:3\n"
              "CTyped variable fixture.pas:30:3\n"
              "GVar variable fixture.pas:32:3\n"
              "GThread variable fixture.pas:34:3\n"
              "Foo procedure fixture.pas:35:11\n"
              "Bar function fixture.pas:37:10\n"
              "Hidden missing\n");
}

// A dumper that is a shell script of the test's own.
class TFakeDumper {
public:
    // Each script starts by setting "here" to its own folder, so that a body can leave files where
    // the test finds them. The stream is closed by the end of the first statement, which matters
    // because a file still open for writing may be refused execution.
    explicit TFakeDumper(const std::string& body)
    {
        std::ofstream(Path()) << "#!/bin/sh\nhere='" << FDir.path().toStdString() << "'\n" << body;
        // A newly written file has no execute permission, and without it the script could not be
        // started as a program.
        std::filesystem::permissions(Path(), std::filesystem::perms::owner_all);
    }
    std::string Path() const { return FDir.path().toStdString() + "/ppudump"; }
    std::string Folder() const { return FDir.path().toStdString(); }

private:
    // The folder goes away with this object, so files left by the script, such as its pid file,
    // must be read while the dumper is still in scope.
    QTemporaryDir FDir;
};

// Still running, for a process id that a fake dumper left in a file, once a kill sent to it has
// had the time to take effect: a SIGKILL is delivered asynchronously, so the process is awaited
// (through a pidfd, which becomes readable when it ends) for a while before it counts as alive.
bool StillRunning(const std::string& pidFile)
{
    // Stays 0 when the file does not exist, so the scripts that leave no process id count as not
    // running.
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    if (pid <= 0)
        return false;
    // Called by number, so the C library need not have a wrapper for it. The descriptor stays tied
    // to this one process, so a process id used again while waiting cannot mislead the poll.
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return false; // gone already
    pollfd ended{fd, POLLIN, 0};
    // poll returns 0 only when the ten seconds pass without an event, so that result alone means
    // alive. A process that ends sooner makes it return at once, and the full wait is spent only
    // on a failure.
    const bool alive = poll(&ended, 1, 10000) == 0;
    close(fd);
    return alive;
}

TEST(CompiledUnitReader, MisbehavingDumpersGiveNamesOnly)
{
    struct TCase {
        const char* Name;
        const char* Body;
        TDumperLimits Limits;
    };
    // The bodies that hang write down the id of their background child ($!), not of the shell, so
    // the check shows that the children are ended too. The one that closes its output first shows
    // that end of output must not be taken for the end of the process. The failure status follows
    // a complete, well-formed dump, so only the status can reject it.
    const TCase cases[] = {
        {"not JSON", "echo 'An unhandled exception occurred'\n", {}},
        {"JSON of another shape", "echo '{\"Type\": \"unit\"}'\n", {}},
        {"cut short", "printf '[{\"Type\":\"unit\",\"Name\":\"U\",\"Interface\":[{\"Type\"'\n", {}},
        {"a failure status after a good dump",
         "echo '[{\"Type\":\"unit\",\"Name\":\"U\",\"Interface\":[]}]'; exit 3\n",
         {}},
        {"endless output", "yes '[{\"Type\":\"unit\",'\n", {60 * 1000, 1 << 20}},
        {"a hang, with a child", "sleep 1000 & echo $! > \"$here/pid\"; wait\n", {300, 1 << 20}},
        {"its output closed, then a hang",
         "exec >&-; sleep 1000 & echo $! > \"$here/pid\"; wait\n",
         {300, 1 << 20}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new dumper, and so a new folder, for each case: a pid file from an earlier case can't
        // be mistaken for this one's.
        TFakeDumper dumper(c.Body);
        // No unit.ppu is needed, since the scripts never look at their arguments.
        const TUnitDeclarations unit = ReadCompiledUnitWith(dumper.Path(), "unit.ppu", c.Limits);
        EXPECT_TRUE(unit.NamesOnly);
        EXPECT_TRUE(unit.Declarations.empty());
        EXPECT_FALSE(StillRunning(dumper.Folder() + "/pid"));
    }
    // With an empty path or a program that does not exist there is nothing to run, and the answer
    // must be the same names-only unit, not an exception.
    EXPECT_TRUE(ReadCompiledUnitWith("", "unit.ppu", {}).NamesOnly);
    EXPECT_TRUE(ReadCompiledUnitWith("/nonexistent/ppudump", "unit.ppu", {}).NamesOnly);
}

// One entry the dumper wrote wrongly costs that entry only; a number JSON cannot hold costs
// nothing.
TEST(CompiledUnitReader, BrokenEntryIsSkipped)
{
    // The doubled comma makes the entry named Broken invalid. -Inf is no JSON number, and
    // 1.1E+4932 is far beyond a double's range of about 1.8E+308. "File": 1 stands for the first
    // entry of Files, u.pas, so the numbering starts at 1.
    const std::string json = R"([{"Type": "unit", "Name": "U", "Files": [{"Name": "u.pas"}],
      "Interface": [
        {"Type": "var", "Name": "A", "SymId": 1, "Pos": {"File": 1, "Line": 2, "Col": 3}},
        {"Type": "var", "Name": "Broken", "SymId": 2,, "Pos": {}},
        {"Type": "const", "Name": "B", "SymId": 3, "Pos": {"File": 1, "Line": 4, "Col": 5},
         "ValType": "float", "Value":    -Inf, "TypeRef": {"Id": 1}},
        {"Type": "const", "Name": "C", "SymId": 4, "Pos": {"File": 1, "Line": 5, "Col": 5},
         "ValType": "float", "Value":  1.1E+4932}
      ]}])";
    const std::optional<TUnitDeclarations> unit = DeclarationsFromDump(json);
    // An assertion and not an expectation, because the next line dereferences the optional. B and
    // C being found shows that reading picks up again after the broken entry.
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(Described(*unit, {"A", "Broken", "B", "C"}),
              "A variable u.pas:2:3\nBroken missing\nB constant u.pas:4:5\nC constant u.pas:5:5\n");
}

} // namespace

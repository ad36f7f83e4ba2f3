// The source reader: what the interface part of a unit declares, from small units written in a
// temporary folder (with their include files) and from the installed Free Pascal runtime.
#include "index/uIncludeFinder.h"
#include "index/uIncludeLookups.h"
#include "index/uInterfaceReader.h"
#include "index/uInterfaceScan.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace identifiers;
namespace fs = std::filesystem;

namespace {

// A folder of source files that lives as long as the test.
class TSourceTree {
public:
    std::string Root() const { return FDir.path().toStdString(); }
    std::string Path(const std::string& relative) const { return Root() + "/" + relative; }

    // Makes the missing folders first, since an ofstream does not create them, then replaces the
    // whole file if it exists. It returns the absolute path, so that a test can hand it straight
    // to the reader. Binary mode keeps line ends as written, which the places of declarations
    // depend on.
    std::string Write(const std::string& relative, const std::string& text) const
    {
        const std::string path = Path(relative);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

private:
    // Removes the folder with all its files when the tree goes, so a path that Write returned must
    // not be used after the tree that made it.
    QTemporaryDir FDir;
};

// The declarations as `Name kind`, `?` after a conditional one, `@file` after one from an
// include file (its name relative to root), one per line.
std::string Render(const TUnitDeclarations& unit, const std::string& root = {})
{
    // Keeps the order of unit.Declarations, so that comparing the whole text also catches a
    // declaration that is doubled, out of place or too many, not just one that is missing.
    std::string out;
    for (const TDeclaration& d : unit.Declarations) {
        out += d.Name + " " + DeclKindName(d.Kind) + (d.Conditional ? "?" : "");
        // An empty File means the unit's own text declares the name. With root /t, a File of
        // /t/src/more.inc ends the line with " @src/more.inc". A caller that gives no root must
        // have no include files in its text, as is the case in ReadText.
        if (!d.File.empty())
            out += " @" + fs::path(d.File).lexically_relative(root).string();
        out += "\n";
    }
    return out;
}

// Scans a text straight from memory, with no file involved. The scanner is bound to unit when it
// is made and puts what it finds there during Scan, so unit has to be declared before the scanner
// and rendered after the scan.
std::string ReadText(const std::string& text)
{
    TUnitDeclarations unit;
    TInterfaceScanner scanner(unit);
    scanner.Scan(text.c_str(), {});
    return Render(unit);
}

// One row of the table below: Name labels a failure, Text is the source handed to the scanner, and
// Expected is the whole of Render's output with a line end after each declaration. An empty
// Expected means that nothing may be listed.
struct TUnitCase {
    const char* Name;
    const char* Text;
    const char* Expected;
};

// Runs the scanner over small texts, one language feature or oddity to a row. Many rows end with a
// plain declaration such as TAfter or TNext after the difficult part: it appears only if the
// scanner found the right end of what came before, so keep such a last declaration when changing a
// row.
TEST(InterfaceReader, DeclarationsOfTheInterfacePart)
{
    // A name is marked conditional by the place where it is first met. In the last row Area stands
    // outside any block, so its repetition under IFDEF IMPLEMENTATION neither adds a row nor marks
    // it, while Helper occurs only in that block and gets the question mark. The method body
    // TShape.Draw there gives no row. Words with a special meaning elsewhere can still be names:
    // Name and Index are listed as routines, but cvar and external after a variable are not
    // listed.
    const TUnitCase cases[] = {
        {"a class: its nested type, fields, methods and properties left out",
         "unit A; interface type\n"
         "  TShape = class(TObject)\n"
         "  private type TInner = record X: Integer; end;\n"
         "  private FSize: Integer; class var FCount: Integer;\n"
         "  public class function Make: TShape; procedure Draw; virtual; abstract;\n"
         "    class operator Add(a, b: TShape): TShape;\n"
         "    property Size: Integer read FSize write FSize default 0;\n"
         "  end;\n"
         "  TAfter = Integer;\n"
         "implementation end.",
         "TShape class\nTAfter type\n"},
        {"a forward class declaration is one row",
         "unit A; interface type TNode = class; TList = class Head: TNode; end;\n"
         "TNode = class(TObject) Next: TNode; end; IThing = interface; IThing = interface end;\n"
         "implementation end.",
         "TNode class\nTList class\nIThing interface\n"},
        {"routines: overloads once, operators, external names, hints",
         "unit A; interface\n"
         "function Twice(X: Integer): Integer; overload;\n"
         "function Twice(X: Double): Double; overload; inline;\n"
         "procedure Beep; external 'libc' name 'beep'; deprecated 'use Bell';\n"
         "operator + (const a, b: TPoint) r: TPoint;\n"
         "operator := (const s: string): TPoint;\n"
         "operator ** (a, b: TPoint): TPoint;\n"
         "operator and (a, b: TPoint): TPoint; operator T -(a: T): T; operator * {x} * (a: T): T;\n"
         "generic function First<T>(const a: array of T): T;\n"
         "procedure Name; function Index: Integer;\n"
         "implementation function Twice(X: Integer): Integer; begin end; end.",
         "Twice function\nBeep procedure\n+ function\n:= function\n** function\nand function\n"
         "First function\nName procedure\nIndex function\n"},
        {"kinds of types",
         "unit A; interface type\n"
         "TR = packed record A: Integer; case Integer of 0: (B: Byte); 1: (C: record D: Byte end); end;\n"
         "TObj = object(TParent) procedure Run; end;\n"
         "ID = dispinterface ['{00000000-0000-0000-0000-000000000000}'] property P: Integer dispid 1; end;\n"
         "TCH = class helper for TObject procedure X; end;\n"
         "TRH = record helper for TR end;\n"
         "TTH = type helper for Integer function Odd: Boolean; end;\n"
         "TS = set of Byte; TP = ^TR; TF = function(X: Integer): Integer of object;\n"
         "TProc = reference to procedure(X: Integer);\n"
         "TC = class of TObject; TA = array[0..1] of record X: Integer end; TT = type string;\n"
         "TSpec = specialize TFPGList<Integer>; TReference = reference;\n"
         "implementation end.",
         "TR record\nTObj object\nID interface\nTCH helper\nTRH helper\nTTH helper\nTS set\n"
         "TP pointer\nTF procedural type\nTProc procedural type\nTC type\nTA type\nTT type\n"
         "TSpec type\nTReference type\n"},
        {"enumeration values, except under scoped enumerations",
         "unit A; interface type\n"
         "TColor = (clRed, clGreen = 5, clBlue := 7);\n"
         "{$SCOPEDENUMS ON} TScoped = (scA, scB); {$SCOPEDENUMS OFF}\n"
         "TAgain = (agA); TFlags = set of (flX, flY); TRange = (Low(Byte) + 1)..9;\n"
         "var Mode: (mdOn, mdOff);\n"
         "implementation type TImpl = (imA); end.",
         "TColor enumeration\nclRed enumeration value\nclGreen enumeration value\n"
         "clBlue enumeration value\nTScoped enumeration\nTAgain enumeration\n"
         "agA enumeration value\nTFlags set\nflX enumeration value\nflY enumeration value\n"
         "TRange type\nMode variable\nmdOn enumeration value\nmdOff enumeration value\n"},
        {"conditional blocks: both branches, marked, a repeated name once",
         "unit A; interface\n"
         "{$IFDEF UNIX} const PathDelim = '/'; {$ELSE} const PathDelim = '\\'; AltDelim = '/';"
         " {$ENDIF}\n"
         "(*$IFNDEF X*) var Shown: Boolean; (*$ENDIF*) var Plain: Integer;\n"
         "{$IF defined(A)}{$IFOPT R+} type TDeep = Byte; {$ENDIF}{$IFEND}\n"
         "implementation end.",
         "PathDelim constant?\nAltDelim constant?\nShown variable?\nPlain variable\n"
         "TDeep type?\n"},
        {"a class whose heading differs in each branch",
         "unit A; interface type\n"
         "{$IFDEF X} TBase = class(TA) {$ELSE} TBase = class(TB) {$ENDIF}\n"
         "  procedure Run;\n"
         "  end;\n"
         "  TNext = Integer;\n"
         "implementation end.",
         "TBase class?\nTNext type\n"},
        {"constants, resource strings, variables, thread variables",
         "unit A; interface\n"
         "const Max = 10; Origin: TPoint = (X: 0; Y: 0); Names: array[0..1] of string = ('a', 'b');\n"
         "resourcestring SHello = 'Hello'; SBye = 'Bye' + '!';\n"
         "var A, B, C: Integer; D: Integer absolute A; E: Integer = 1; cvar; external;\n"
         "threadvar Local: Integer;\n"
         "implementation var Hidden: Integer; end.",
         "Max constant\nOrigin constant\nNames constant\nSHello resource string\n"
         "SBye resource string\nA variable\nB variable\nC variable\nD variable\nE variable\n"
         "Local thread variable\n"},
        {"generic types are listed by their name",
         "unit A; interface type\n"
         "TBox<T> = class Value: T; end; generic TPair<A, B> = record X: A; Y: B; end;\n"
         "TList<T: class, constructor>= class end; TBox = class end;\n"
         "implementation end.",
         "TBox class\nTPair record\nTList class\n"},
        {"attributes before declarations",
         "unit A; interface type [Serializable] [Name('x')] TData = class end;\n"
         "[Test] procedure Run;\n"
         "implementation end.",
         "TData class\nRun procedure\n"},
        {"a unit without an implementation part",
         "unit A; interface const Last = 1; end.\nconst NotRead = 2;", "Last constant\n"},
        {"a program declares nothing", "program P; const X = 1; begin end.", ""},
        {"an enumeration with values in both branches",
         "unit A; interface type TNum = (nFloat, nInt {$IFNDEF JS} , nInt64, nQWord {$ELSE}"
         " , nNative {$ENDIF});\nimplementation end.",
         "TNum enumeration\nnFloat enumeration value\nnInt enumeration value\n"
         "nInt64 enumeration value?\nnQWord enumeration value?\nnNative enumeration value?\n"},
        {"the values of a field's enumeration, not a constant record's names",
         "unit A; interface type TView = object Phase: (phFocused, phPre); end;\n"
         "TVariant = record case Integer of 0: (B: Byte); 1: (W: Word); end;\n"
         "const Pair: TPair = (Names: (SOne, STwo));\nimplementation end.",
         "TView object\nphFocused enumeration value\nphPre enumeration value\n"
         "TVariant record\nPair constant\n"},
        {"a property of the unit",
         "unit A; interface function GetErrno: Integer;\n"
         "property errno: Integer read GetErrno;\nimplementation end.",
         "GetErrno function\nerrno variable\n"},
        {"a keyword used as a method's name",
         "unit A; interface type TEquals = class class function &Class(A: TObject): Boolean;"
         " function &String: string; end;\nTNext = Integer;\nimplementation end.",
         "TEquals class\nTNext type\n"},
        {"a branch left by the compiler that holds no Pascal",
         "unit A; interface const {$IF defined(CPUARM)} Size = 1;\n#endif\n{$ENDIF}\n"
         "const Lib = 'ffi';\nimplementation end.",
         "Size constant?\nLib constant\n"},
        {"Mac Pascal conditionals",
         "unit A; interface {$IFC TARGET_OS_MAC} const OnMac = 1; {$ELSEC} const Elsewhere = 2;"
         " {$ENDC} const Always = 3;\nimplementation end.",
         "OnMac constant?\nElsewhere constant?\nAlways constant\n"},
        {"a branch of routines between branches of types",
         "unit A; interface type TFirst = Integer;\n"
         "{$IFDEF FUNCTIONS} const Max = 1; function F: Integer; {$ENDIF}\n"
         "{$IFDEF TYPES} TSecond = (sA, sB); {$ENDIF}\n"
         "implementation end.",
         "TFirst type\nMax constant?\nF function?\nTSecond enumeration?\n"
         "sA enumeration value?\nsB enumeration value?\n"},
        {"a type read in a constant section",
         "unit A; interface const X = 1; TRec = record A: Integer; end; TNext = Integer;\n"
         "implementation end.",
         "X constant\nTRec record\nTNext type\n"},
        {"an enumeration read in a constant section",
         "unit A; interface const X = 1; TKind = (kA, kB); implementation end.",
         "X constant\nTKind enumeration\nkA enumeration value\nkB enumeration value\n"},
        {"constants in brackets",
         "unit A; interface const Y = (Z1); W = (1 + 2); implementation end.",
         "Y constant\nW constant\n"},
        {"routine bodies in a branch meant for the implementation part",
         "unit A; interface type TShape = class procedure Draw; end;\n"
         "function Area: Integer;\n"
         "{$IFDEF IMPLEMENTATION}\n"
         "procedure TShape.Draw; begin end;\n"
         "function Helper: Integer; var Local: Integer; begin case Local of 1: ; end; end;\n"
         "function Area: Integer; begin try Result := 1; finally end; end;\n"
         "{$ENDIF}\n"
         "const After = 1;\nimplementation end.",
         "TShape class\nArea function\nHelper function?\nAfter constant\n"},
    };
    for (const TUnitCase& c : cases) {
        // Puts the row's name into the message of a failure. As the check does not stop the test,
        // one run reports all the rows that fail.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReadText(c.Text), c.Expected);
    }
}

// Checks the dotted unit name without the hint that follows it, and the line and column of each
// name. Both count from 1.
TEST(InterfaceReader, UnitNameAndPlaces)
{
    TUnitDeclarations unit;
    TInterfaceScanner scanner(unit);
    // The text mixes the three line ends, CR LF, LF and a lone CR, and each has to count as one
    // line, inside a comment too. The string in the last line but one is left open on purpose.
    const std::string text = "unit Foo.Bar platform;\r\ninterface\r\ntype\r\n  TLater = class;\n"
                             "\tTLater = class\r  end;\r\n{ a comment\r of two lines }  X = 1;\n"
                             "const S = 'never closed\n; Y = 2;";
    scanner.Scan(text.c_str(), {});
    EXPECT_EQ(unit.UnitName, "Foo.Bar");
    std::string places;
    for (const TDeclaration& d : unit.Declarations)
        places += d.Name + " " + std::to_string(d.Line) + ":" + std::to_string(d.Column) + "\n";
    EXPECT_EQ(places, "TLater 5:2\nX 8:18\nS 9:7\nY 10:3\n");
}

// Checks that an include file's text counts as if it stood at its directive: it takes over the
// conditional block around it, and can even end the interface part of the unit.
TEST(InterfaceReader, IncludeFilesWhereTheyStand)
{
    TSourceTree tree;
    // The blank in the name makes the quotes in the directive necessary. This file includes
    // another one in turn, so FromNested gets its conditional mark from the IFDEF in u.pas, two
    // levels up.
    tree.Write("src/my decls.inc", "function IntToStr(V: Integer): string;\n{$I more}\n");
    tree.Write("src/more.inc", "  const FromNested = 1;\n");
    // This file and the next one really exist under the names that the directives %DATE% and +
    // would give. Without them the test could not tell a directive that is rightly not taken for
    // an include from a file that was looked for and not found.
    tree.Write("src/%DATE%", "const NotAFile = 1;");
    tree.Write("src/+", "const NotAFileEither = 1;");
    // The word implementation in this file also ends the interface of the unit that includes it.
    // That is why neither Hidden nor NeverRead, which follows the directive in u.pas, is expected.
    tree.Write("src/body.inc", "type TLast = Byte;\nimplementation\nconst Hidden = 1;\n");
    const std::string unitPath = tree.Write(
        "src/u.pas", "unit U;\ninterface\n{$IFDEF X}{$INCLUDE 'my decls.inc'}{$ENDIF}\n"
                     "{$I missing.inc} {$I %DATE%} {$I+} {$I-,R-} const AfterMissing = 2;\n"
                     "{$I body.inc}\nconst NeverRead = 3;\nend.");
    const TUnitDeclarations unit = ReadSourceUnit(unitPath, {});
    EXPECT_EQ(unit.UnitName, "U");
    EXPECT_FALSE(unit.NamesOnly);
    // AfterMissing shows that an include file which cannot be found is passed over and the reading
    // goes on behind it, here also behind the switches I+ and I-,R-.
    EXPECT_EQ(Render(unit, tree.Root()), "IntToStr function? @src/my decls.inc\n"
                                         "FromNested constant? @src/more.inc\n"
                                         "AfterMissing constant\n"
                                         "TLast type @src/body.inc\n");
    // The files that were read, nested ones among them, in the order they were reached. The
    // missing file is not listed.
    std::string includes;
    for (const std::string& path : unit.Includes)
        includes += fs::path(path).lexically_relative(tree.Root()).string() + "\n";
    EXPECT_EQ(includes, "src/my decls.inc\nsrc/more.inc\nsrc/body.inc\n");
    ASSERT_FALSE(unit.Declarations.empty());
    // The place is counted in the include file, not in the unit: IntToStr stands in the first line
    // of its file, and "function " takes nine columns before it.
    EXPECT_EQ(unit.Declarations[0].Line, 1);
    EXPECT_EQ(unit.Declarations[0].Column, 10);
}

// A unit may include one file several times with other symbols defined, to take its
// variables in one section and its types in another.
TEST(InterfaceReader, IncludeFileReadAgainInAnotherSection)
{
    TSourceTree tree;
    // The blocks hold bare declarations without a section word, so what they declare depends on
    // the section open at the directive. A reader that passed over a file it had already read
    // would leave the type section of the unit without its include.
    tree.Write("parts.inc", "{$IFDEF VARS} Count: Integer; {$ENDIF}\n"
                            "{$IFDEF TYPES} TPart = Integer; {$ENDIF}\n");
    const std::string unitPath =
        tree.Write("u.pas", "unit U; interface\nvar {$DEFINE VARS}{$I parts.inc}{$UNDEF VARS}\n"
                            "type {$DEFINE TYPES}{$I parts.inc}\nimplementation end.");
    const TUnitDeclarations unit = ReadSourceUnit(unitPath, {});
    EXPECT_EQ(Render(unit, tree.Root()), "Count variable? @parts.inc\nTPart type? @parts.inc\n");
    // The file is read twice but listed once.
    EXPECT_EQ(unit.Includes.size(), 1u);
}

// A declaration whose name ends one text and whose rest begins the next is the name's file's.
TEST(InterfaceReader, NameAtTheEndOfAnIncludeFile)
{
    TSourceTree tree;
    tree.Write("head.inc", "\n  function Split");
    const std::string unitPath =
        tree.Write("u.pas", "unit U; interface {$I head.inc}: Integer; implementation end.");
    const TUnitDeclarations unit = ReadSourceUnit(unitPath, {});
    ASSERT_EQ(Render(unit, tree.Root()), "Split function @head.inc\n");
    EXPECT_EQ(unit.Declarations[0].Line, 2);
    EXPECT_EQ(unit.Declarations[0].Column, 12);
}

// As the compiler, 32 files open at once at most: the unit and 31 include files in each other.
TEST(InterfaceReader, IncludeNestingIsLimited)
{
    TSourceTree tree;
    // Forty files make the chain longer than the limit, so n32.inc exists and is still not read.
    // Each constant stands before the directive that goes deeper, which gives the declarations the
    // order of the levels.
    for (int i = 1; i <= 40; ++i)
        tree.Write("n" + std::to_string(i) + ".inc", "const C" + std::to_string(i) +
                                                         " = 1;\n{$I 'n" + std::to_string(i + 1) +
                                                         ".inc'}");
    const std::string unitPath =
        tree.Write("u.pas", "unit U; interface {$I 'n1.inc'} const Own = 1; implementation end.");
    const TUnitDeclarations unit = ReadSourceUnit(unitPath, {});
    EXPECT_EQ(unit.Includes.size(), 31u);
    // The constants C1 to C31 and the unit's own one. Own comes last and shows that reaching the
    // limit stops the descent only: the rest of the unit is still read. The count is asserted
    // because the lines below index into the list.
    ASSERT_EQ(unit.Declarations.size(), 32u);
    EXPECT_EQ(unit.Declarations[30].Name, "C31");
    EXPECT_EQ(unit.Declarations[31].Name, "Own");
}

// Each file including the next one twice would be read 2^30 times: the reads are bounded.
TEST(InterfaceReader, IncludeFilesDoublingAtEveryLevelEnd)
{
    TSourceTree tree;
    // The first way down passes d1 to d30 one after the other and so meets each file once. Those
    // 30 levels stay below the 31 that the test above allows, so the nesting limit does not keep
    // the number of reads down here. The directive in d30.inc names a d31.inc that does not exist.
    for (int i = 1; i <= 30; ++i) {
        const std::string next = "{$I d" + std::to_string(i + 1) + ".inc}";
        tree.Write("d" + std::to_string(i) + ".inc",
                   "const D" + std::to_string(i) + " = 1;\n" + next + next);
    }
    const std::string unitPath =
        tree.Write("u.pas", "unit U; interface {$I d1.inc} const Own = 1; implementation end.");
    const TUnitDeclarations unit = ReadSourceUnit(unitPath, {});
    EXPECT_EQ(unit.Includes.size(), 30u);
    // One constant for each of the 30 files, however often a file is read again, and then Own,
    // which must be read even after the bound on the reads has taken effect.
    ASSERT_EQ(unit.Declarations.size(), 31u);
    EXPECT_EQ(unit.Declarations[29].Name, "D30");
    EXPECT_EQ(unit.Declarations[30].Name, "Own");
}

// Include files that lead back to each other, and to the unit itself, must neither hang the reader
// nor list anything twice.
TEST(InterfaceReader, IncludeCycleEnds)
{
    TSourceTree tree;
    tree.Write("a.inc", "const InA = 1;\n{$I b.inc}\n");
    // Both directives point to files still being read at that moment: a.inc, which included this
    // one, and u.pas, where the reading began.
    tree.Write("b.inc", "const InB = 1;\n{$I a.inc}{$I u.pas}\n");
    const std::string unitPath =
        tree.Write("u.pas", "unit U; interface {$I a.inc} const Own = 1; implementation end.");
    const TUnitDeclarations unit = ReadSourceUnit(unitPath, {});
    // Own has no file after it, so it was taken from the unit's own text and not from u.pas read
    // as an include file of b.inc.
    EXPECT_EQ(Render(unit, tree.Root()),
              "InA constant @a.inc\nInB constant @b.inc\nOwn constant\n");
    // The files a.inc and b.inc: the unit does not count among its own include files.
    EXPECT_EQ(unit.Includes.size(), 2u);
}

// A unit whose file is gone is no error for the caller. The result still has a name, taken from
// the file name without its extension, and NamesOnly tells it from a unit that was read and
// declares nothing.
TEST(InterfaceReader, FileThatCannotBeReadIsKnownByName)
{
    TSourceTree tree;
    const TUnitDeclarations unit = ReadSourceUnit(tree.Path("Gone.pas"), {});
    EXPECT_TRUE(unit.NamesOnly);
    EXPECT_EQ(unit.UnitName, "Gone");
    EXPECT_TRUE(unit.Declarations.empty());
}

// A refresh reads unit after unit on each thread: each declares what it declares when read
// alone, whatever a longer unit read before it on the thread left behind.
TEST(InterfaceReader, UnitsReadOneAfterAnotherEachDeclareTheirOwn)
{
    TSourceTree tree;
    std::string longer = "unit Long; interface\nconst\n";
    // Makes the text far longer than that of any other unit here, so that remains of it would
    // reach well past the end of a shorter one.
    for (int i = 0; i < 400; ++i)
        longer += "  Long" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    const std::string longPath = tree.Write("Long.pas", longer + "implementation\nend.\n");
    // The text stops right after the constant, without an implementation part or an end. Nothing
    // in the text itself would then keep a scanner from running on into what an earlier, longer
    // unit left behind, and constants of Long would show up.
    const std::string shortPath = tree.Write("Short.pas", "unit Short; interface\nconst S = 1;");
    tree.Write("shared.inc", "type TShared = Integer;\n");
    const std::string withInclude =
        tree.Write("Inc.pas", "unit Inc; interface\n{$I shared.inc}\nimplementation end.");
    const TIncludeSearch search;
    TIncludeLookups lookups(search);
    // The order matters: the short unit and the missing file come after longer ones, and the first
    // two units return at the end, when the lookups have already served other units.
    for (const std::string& path :
         {longPath, shortPath, tree.Path("Gone.pas"), withInclude, longPath, shortPath}) {
        SCOPED_TRACE(path);
        // This form of ReadSourceUnit needs the argument, but the test does not look at what it
        // holds afterwards.
        std::shared_ptr<const TPackedFolders> lookedIn;
        const TUnitDeclarations unit = ReadSourceUnit(path, lookups, lookedIn);
        // The same unit by the form that gets only the search folders, without the lookups that
        // the loop carries from unit to unit.
        const TUnitDeclarations alone = ReadSourceUnit(path, search);
        EXPECT_EQ(unit.UnitName, alone.UnitName);
        EXPECT_EQ(unit.NamesOnly, alone.NamesOnly);
        EXPECT_EQ(Render(unit, tree.Root()), Render(alone, tree.Root()));
    }
    std::shared_ptr<const TPackedFolders> lookedIn;
    ReadSourceUnit(longPath, lookups, lookedIn);
    // Compared with a fixed text, because both readings in the loop run on this one thread and
    // could be wrong in the same way. The long unit is read directly before, which is the case
    // most likely to leave something behind.
    EXPECT_EQ(Render(ReadSourceUnit(shortPath, lookups, lookedIn)), "S constant\n");
}

// Each row takes away the file the previous one found, so the next place in the order wins.
TEST(IncludeFinder, SearchOrder)
{
    // Walks down the search order by removal, so the steps depend on each other: a step put in or
    // moved changes what the later ones find. The tree needs a file system that tells upper from
    // lower case, or x.inc and X.INC would be one file.
    TSourceTree tree;
    const std::vector<std::string> files = {
        "proj/src/x.inc", // beside the unit
        "incpath/x.inc",  // the include path
        "proj/lib/x.inc", // the unit folder nearest proj/src
        "far/away/x.inc", // a unit folder listed first but farther away
        "proj/src/X.INC", // beside again: the name in upper case comes after it as written
    };
    for (const std::string& f : files)
        tree.Write(f, "");
    // These are for names without an extension. As y.pp stands beside the unit and y.inc only on
    // the include path, they show whether the folder or the extension counts first.
    tree.Write("proj/src/y", "");
    tree.Write("proj/src/y.pp", "");
    tree.Write("incpath/y.inc", "");
    tree.Write("proj/src/z", "");
    // The include path comes first, then the unit folders. The farther unit folder is listed
    // before the nearer one on purpose, so that the order of the list alone would give the wrong
    // answer.
    const TIncludeSearch search{{tree.Path("incpath")},
                                {tree.Path("far/away"), tree.Path("proj/lib")}};
    // One finder serves all the steps, so it must not go on answering with a file that has been
    // removed since its last look-up.
    TIncludeFinder finder(search, tree.Path("proj/src"));
    // The file holding the directive. It is never written: the look-ups get by with its path.
    const std::string unit = tree.Path("proj/src/u.pas");
    // Gives "-" when the finder returns an empty path, and otherwise the path relative to the
    // tree. Normalizing first turns a path such as proj/src/../src/y.pp into proj/src/y.pp, so a
    // step can name the file plainly.
    auto found = [&](const std::string& name) {
        const std::string path = finder.Find(name, unit);
        return path.empty()
                   ? std::string("-")
                   : fs::path(path).lexically_normal().lexically_relative(tree.Root()).string();
    };
    struct TStep {
        const char* Name;
        const char* Remove; // taken away after the look-up
        const char* Expected;
    };
    // With y gone, y.inc on the include path wins over y.pp beside the unit: one extension is
    // tried in all the folders before the next one. The step with backslashes shows that they
    // separate folders as slashes do and that the name is taken from the unit's folder. The dot at
    // the end of "z." stands for no extension, so z itself is found.
    const TStep steps[] = {
        {"x.inc", "proj/src/x.inc", "proj/src/x.inc"},
        {"x.inc", "proj/src/X.INC", "proj/src/X.INC"},
        {"x.inc", "incpath/x.inc", "incpath/x.inc"},
        {"x.inc", "proj/lib/x.inc", "proj/lib/x.inc"},
        {"x.inc", "far/away/x.inc", "far/away/x.inc"},
        {"x.inc", nullptr, "-"},
        // Without an extension: the name as given comes before `.inc` in every folder.
        {"y", "proj/src/y", "proj/src/y"},
        {"y", "incpath/y.inc", "incpath/y.inc"},
        {"y", nullptr, "proj/src/y.pp"},
        {"..\\src\\y.pp", nullptr, "proj/src/y.pp"},
        {"z.", nullptr, "proj/src/z"},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Name);
        EXPECT_EQ(found(s.Name), s.Expected);
        // A null Remove leaves the tree as it is, so the next step still finds the same files.
        if (s.Remove)
            fs::remove(tree.Path(s.Remove));
    }
}

// The folders' names are kept between units; a file added since is still found, beside the
// unit as in a unit folder, even in folders whose time stamps say nothing changed for long.
TEST(InterfaceReader, IncludeFileAddedLaterIsFound)
{
    TSourceTree tree;
    // Makes the folder lib exist, with a name in it, before the first reading.
    tree.Write("lib/other.inc", "");
    const std::string unitPath = tree.Write(
        "src/u.pas", "unit U; interface {$I late.inc} {$I near.inc} implementation end.");
    // The folders are given an old time only after the files are written, because adding a file
    // renews the time of its folder. The two values are the access and the modification time, both
    // set to the year 2001.
    for (const char* dir : {"lib", "src"}) {
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, tree.Path(dir).c_str(), old, 0), 0);
    }
    const TIncludeSearch search{{}, {tree.Path("lib")}};
    // Finds neither file, but is more than a check: it makes the reader look into both folders
    // before the files are there. Without this first reading the second would not show whether
    // names kept from before hide a new file.
    EXPECT_EQ(Render(ReadSourceUnit(unitPath, search), tree.Root()), "");
    tree.Write("lib/late.inc", "const Late = 1;");
    tree.Write("src/near.inc", "const Near = 1;");
    // Late was added to a unit folder and Near beside the unit, so both ways of looking are
    // covered. They come in the order of their directives.
    EXPECT_EQ(Render(ReadSourceUnit(unitPath, search), tree.Root()),
              "Late constant @lib/late.inc\nNear constant @src/near.inc\n");
}

// The installed Free Pascal runtime: most of its units declare their interface in include
// files found through the runtime's own folders.
TEST(InterfaceReader, FreePascalRuntime)
{
    const fs::path root = TESSALY_FPC_SOURCE_ROOT;
    std::error_code ec;
    // The empty root is tested on its own, because an empty path joined with "rtl" would mean a
    // folder of that name in the working directory. The form with an error code returns false
    // instead of throwing.
    if (root.empty() || !fs::is_directory(root / "rtl", ec))
        GTEST_SKIP() << "the Free Pascal sources are not installed (fpc-source)";
    const fs::path rtl = root / "rtl";
    TIncludeSearch search;
    for (const char* dir : {"inc", "unix", "linux", "x86_64", "objpas", "objpas/sysutils",
                            "objpas/classes", "linux/x86_64"})
        search.UnitDirs.push_back((rtl / dir).string());
    // One name to look for in a unit of the runtime. File is a bare file name, since the search
    // folders decide where the include file lies.
    struct TFind {
        const char* Unit;
        const char* Identifier;
        TDeclKind Kind;
        const char* File; // the include file that declares it
    };
    const TFind finds[] = {
        {"unix/sysutils.pp", "IntToStr", TDeclKind::dkFunction, "sysstrh.inc"},
        {"unix/sysutils.pp", "Exception", TDeclKind::dkClass, "sysutilh.inc"},
        {"unix/classes.pp", "TStringList", TDeclKind::dkClass, "classesh.inc"},
        {"unix/classes.pp", "TNotifyEvent", TDeclKind::dkProceduralType, "classesh.inc"},
    };
    for (const TFind& f : finds) {
        SCOPED_TRACE(f.Identifier);
        const TUnitDeclarations unit = ReadSourceUnit((rtl / f.Unit).string(), search);
        // Stays null if the unit does not declare the name. It points into unit.Declarations, so
        // it is valid only within this turn of the loop.
        const TDeclaration* found = nullptr;
        for (const TDeclaration& d : unit.Declarations)
            if (d.Name == f.Identifier)
                found = &d;
        // Has to stop the test, as the lines below read through the pointer.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->Kind, f.Kind);
        EXPECT_EQ(fs::path(found->File).filename(), f.File);
        // The line holds the name at the column given.
        std::ifstream in(found->File);
        std::string line;
        for (int i = 0; i < found->Line; ++i)
            std::getline(in, line);
        // The column counts from 1 and substr from 0, hence the subtraction: a name in column 10
        // starts at index 9.
        EXPECT_EQ(
            line.substr(static_cast<size_t>(found->Column - 1), std::string(f.Identifier).size()),
            f.Identifier);
        // A class may be announced before it is declared in full, and the place kept must be that
        // of the full declaration. For the identifiers that are not classes this holds anyway.
        EXPECT_EQ(line.find("= class;"), std::string::npos) << "the forward declaration: " << line;
    }
}

} // namespace

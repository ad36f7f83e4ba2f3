// The add-unit editor on the workbench core, over real files: the edited buffer is rendered as
// text and compared whole, with every question, clipboard text and undo step.

#include "uEditingHost.h"

#include "editing/uAddUnitHelper.h"
#include "ide/uIDEHelpers.h"
#include "platform/uDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace editing_test;
using lokset::TAddUnitHelper;
using lokset::TUsesSection;
using lokset::usImplementation;
using lokset::usInterface;
using lokset::usProgram;
using platform::IDCANCEL;
using platform::IDNO;
using platform::IDYES;

namespace {

// The host records a question as its title, then the buttons and icon in brackets, then the text,
// and the rows compare that whole string. A changed button set or line break therefore fails as
// surely as changed wording. The break here is \r\n, while the one in MoveQuestion is a lone \r.
const std::string ClipboardQuestion =
    "Add Unit [YesNo,Question] Could not add the selected unit because of errors in the uses clause.\r\n"
    "Would you like to copy the unit name to the clipboard?";

// The name appears as it was asked for, not as the clause spells it: adding "c" to a unit whose
// implementation lists C must ask about "Unit c", and the interface clause then gets "c" too.
std::string MoveQuestion(const std::string& name)
{
    return "Add Unit [YesNoCancel,Question] Unit " + name +
           " is already used in the implementation part.\rWould you like to move the unit to the interface part?";
}

// Turns a list into one string, so that a failed comparison prints the questions one below the
// other. An empty list gives "", which is what a row with an empty Clipboard is compared with.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    // The separator depends on what has been gathered so far, not on the index: {"A", "B"} gives
    // "A", then "A\nB", with no break at either end.
    for (const std::string& line : lines)
        out += (out.empty() ? "" : "\n") + line;
    return out;
}

// The line breaks around a clause stay when the clause is empty. UnitText("", "uses Math;") has
// four \n between `interface` and `implementation`. A new clause goes in right after the keyword
// as "\n\nuses\n  Windows;" and pushes those four down, which is why the expected text of such
// rows has three blank lines before `implementation`.
std::string UnitText(const std::string& interfaceUses, const std::string& implementationUses)
{
    return "unit U;\n\ninterface\n\n" + interfaceUses + "\n\nimplementation\n\n" +
           implementationUses + "\n\nend.\n";
}

// The common input of rows that need both clauses. SysUtils and Classes stand for names used in
// the interface and Math for one used in the implementation; Windows and Forms are in neither. The
// heading's U matches the file name U.pas, on which the row about the unit's own name relies.
const std::string Base = UnitText("uses SysUtils, Classes;", "uses Math;");

// Puts the `;` of the list at character index 72 of its line.
const std::string At72 = "uses A" + std::string(66, 'b') + ";";

// One run of the command with its whole outcome. The rows are filled by position, so a new field
// must go at the end with a default, as RightMargin does, or the existing rows shift or stop
// compiling.
struct TAddRow {
    const char* Name;
    // More than a place to store the input: the rows about own names expect "u" to be refused in
    // U.pas and "Tool" in Tool.dpr.
    const char* File;
    std::string Input;
    std::vector<std::string> Units; ///< added in order, as the command does, until one raises
    // Goes with each name in Units; a row cannot mix sections.
    TUsesSection Section;
    // Button codes given in turn to the questions that come up. A row lists as many as it has
    // Questions: a move that is accepted but finds no place in the interface list needs two, one
    // for the move and one for the clipboard offer.
    std::vector<int> Answers;
    // The entire text after the last name, written with bare \n. For a refusal or an error on the
    // first name it equals Input, which proves that nothing was half done.
    std::string Expected;
    // The full texts in the order asked. An empty list is a check too: the command must then
    // finish, or raise, without asking.
    std::vector<std::string> Questions;
    // What the clipboard offer copied: the bare unit name after Yes, nothing after No.
    std::string Clipboard;
    std::string Error; ///< message of the error that left AddUnit; "<abort>" for the silent abort
    // A plain addition counts as one step and an accepted move as two, since it changes both the
    // interface and the implementation list. Two names added in one row also make two steps.
    int UndoSteps;     ///< undo steps that lead back to the input
    // The name stays on the line while the index of the `;` plus the length of the name does not
    // exceed the margin. At 80, 72 + 8 = 80 stays and 72 + 9 = 81 breaks. At 20, the `;` of "uses
    // SysUtils;" is at 13, and 13 + 8 for Windowsx gives 21, so it breaks. The comma and blank are
    // not counted.
    int32_t RightMargin = 80;
};

// The rows run from plain additions through margins and programs to refusals, names already used,
// moves and invalid names. Three outcomes without a change must be kept apart: a clause that
// cannot take the name brings the clipboard question and no error, a name that is used or invalid
// raises an error with a message, and a cancelled move aborts silently.
const std::vector<TAddRow> AddRows = {
    {"interface list, same line",
     "U.pas",
     Base,
     {"Windows"},
     usInterface,
     {},
     UnitText("uses SysUtils, Classes, Windows;", "uses Math;"),
     {},
     "",
     "",
     1},
    {"implementation list, same line",
     "U.pas",
     Base,
     {"Windows"},
     usImplementation,
     {},
     UnitText("uses SysUtils, Classes;", "uses Math, Windows;"),
     {},
     "",
     "",
     1},
    {"new interface clause",
     "U.pas",
     "unit U;\n\ninterface\n\nimplementation\n\nend.\n",
     {"Windows"},
     usInterface,
     {},
     "unit U;\n\ninterface\n\nuses\n  Windows;\n\nimplementation\n\nend.\n",
     {},
     "",
     "",
     1},
    {"new implementation clause",
     "U.pas",
     "unit U;\n\ninterface\n\nimplementation\n\nend.\n",
     {"Windows"},
     usImplementation,
     {},
     "unit U;\n\ninterface\n\nimplementation\n\nuses\n  Windows;\n\nend.\n",
     {},
     "",
     "",
     1},
    {"new interface clause while the implementation has one",
     "U.pas",
     UnitText("", "uses Math;"),
     {"Windows"},
     usInterface,
     {},
     "unit U;\n\ninterface\n\nuses\n  Windows;\n\n\n\nimplementation\n\nuses Math;\n\nend.\n",
     {},
     "",
     "",
     1},
    {"margin: 72 + 8 stays on the line",
     "U.pas",
     UnitText(At72, ""),
     {"Abcdefgh"},
     usInterface,
     {},
     UnitText(At72.substr(0, 72) + ", Abcdefgh;", ""),
     {},
     "",
     "",
     1},
    {"margin: 72 + 9 goes on a new line",
     "U.pas",
     UnitText(At72, ""),
     {"Abcdefghi"},
     usInterface,
     {},
     UnitText(At72.substr(0, 72) + ",\n  Abcdefghi;", ""),
     {},
     "",
     "",
     1},
    {"margin from the editor's options",
     "U.pas",
     UnitText("uses SysUtils;", ""),
     {"Windowsx"},
     usInterface,
     {},
     UnitText("uses SysUtils,\n  Windowsx;", ""),
     {},
     "",
     "",
     1,
     20},
    {"margin counts the column of the ; in its own line",
     "U.pas",
     UnitText("uses\n  A" + std::string(70, 'b') + ",\n  C;", ""),
     {"Abcdefghi"},
     usInterface,
     {},
     UnitText("uses\n  A" + std::string(70, 'b') + ",\n  C, Abcdefghi;", ""),
     {},
     "",
     "",
     1},
    {"comment and directives before the ;",
     "U.pas",
     UnitText("uses A{$IFDEF X}, B{$ENDIF} {last};", ""),
     {"Windows"},
     usInterface,
     {},
     UnitText("uses A{$IFDEF X}, B{$ENDIF} {last}, Windows;", ""),
     {},
     "",
     "",
     1},
    {"program: in clause and comment, always a new line",
     "P.dpr",
     "program P;\n\nuses\n  Forms, Unit1 in 'Unit1.pas' {Form1};\n\nbegin\nend.\n",
     {"Windows"},
     usProgram,
     {},
     "program P;\n\nuses\n  Forms, Unit1 in 'Unit1.pas' {Form1},\n  Windows;\n\nbegin\nend.\n",
     {},
     "",
     "",
     1},
    {"program without uses clause",
     "P.dpr",
     "program P;\n\nbegin\nend.\n",
     {"Windows"},
     usProgram,
     {},
     "program P;\n\nuses\n  Windows;\n\nbegin\nend.\n",
     {},
     "",
     "",
     1},
    {"program without uses clause: after the switches that follow the heading",
     "hello.pas",
     "program hello;\n\n{$mode objfpc}{$H+}\n\nbegin\nend.\n",
     {"SysUtils"},
     usProgram,
     {},
     "program hello;\n\n{$mode objfpc}{$H+}\n\nuses\n  SysUtils;\n\nbegin\nend.\n",
     {},
     "",
     "",
     1},
    {"library file",
     "L.dpr",
     "library L;\n\nuses A;\n\nbegin\nend.\n",
     {"Windows"},
     usProgram,
     {},
     "library L;\n\nuses A,\n  Windows;\n\nbegin\nend.\n",
     {},
     "",
     "",
     1},
    {"program heading without ;: clipboard Yes",
     "P.dpr",
     "program P\n\nbegin\nend.\n",
     {"Windows"},
     usProgram,
     {IDYES},
     "program P\n\nbegin\nend.\n",
     {ClipboardQuestion},
     "Windows",
     "",
     0},
    {"no implementation keyword: clipboard No",
     "U.pas",
     "unit U;\n\ninterface\n\nuses A;\n\nend.\n",
     {"Windows"},
     usInterface,
     {IDNO},
     "unit U;\n\ninterface\n\nuses A;\n\nend.\n",
     {ClipboardQuestion},
     "",
     "",
     0},
    {"list not ending in ;",
     "U.pas",
     UnitText("uses A, B\n\ntype\n  T = Integer;", ""),
     {"Windows"},
     usInterface,
     {IDYES},
     UnitText("uses A, B\n\ntype\n  T = Integer;", ""),
     {ClipboardQuestion},
     "Windows",
     "",
     0},
    // A name put before the first branch's `;` would be missing when the other branch is
    // compiled.
    {"list ending in one branch of a conditional",
     "U.pas",
     UnitText("uses A,\n{$IFDEF X}\n  B;\n{$ELSE}\n  C;\n{$ENDIF}", ""),
     {"Windows"},
     usInterface,
     {IDYES},
     UnitText("uses A,\n{$IFDEF X}\n  B;\n{$ELSE}\n  C;\n{$ENDIF}", ""),
     {ClipboardQuestion},
     "Windows",
     "",
     0},
    {"program list ending in one branch of a conditional",
     "P.dpr",
     "program P;\n\nuses\n  A,\n{$IFDEF X}\n  B;\n{$ELSE}\n  C;\n{$ENDIF}\n\nbegin\nend.\n",
     {"Windows"},
     usProgram,
     {IDNO},
     "program P;\n\nuses\n  A,\n{$IFDEF X}\n  B;\n{$ELSE}\n  C;\n{$ENDIF}\n\nbegin\nend.\n",
     {ClipboardQuestion},
     "",
     "",
     0},
    // Alternatives of a clause in a conditional's branches: a name added to one would be missing
    // from the others, and the second is no implementation clause.
    {"interface clause with an alternative",
     "U.pas",
     UnitText("{$IFDEF WINDOWS}\nuses Windows;\n{$ELSE}\nuses BaseUnix;\n{$ENDIF}", ""),
     {"StrUtils"},
     usInterface,
     {IDYES},
     UnitText("{$IFDEF WINDOWS}\nuses Windows;\n{$ELSE}\nuses BaseUnix;\n{$ENDIF}", ""),
     {ClipboardQuestion},
     "StrUtils",
     "",
     0},
    {"implementation addition beside an interface clause with an alternative",
     "U.pas",
     UnitText("{$IFDEF WINDOWS}\nuses Windows;\n{$ELSE}\nuses BaseUnix;\n{$ENDIF}",
              "uses Classes;"),
     {"StrUtils"},
     usImplementation,
     {IDYES},
     UnitText("{$IFDEF WINDOWS}\nuses Windows;\n{$ELSE}\nuses BaseUnix;\n{$ENDIF}",
              "uses Classes;"),
     {ClipboardQuestion},
     "StrUtils",
     "",
     0},
    {"program clause with an alternative",
     "P.dpr",
     "program P;\n{$IFDEF WINDOWS}\nuses Windows;\n{$ELSE}\nuses BaseUnix;\n{$ENDIF}\nbegin\nend.\n",
     {"StrUtils"},
     usProgram,
     {IDNO},
     "program P;\n{$IFDEF WINDOWS}\nuses Windows;\n{$ELSE}\nuses BaseUnix;\n{$ENDIF}\nbegin\nend.\n",
     {ClipboardQuestion},
     "",
     "",
     0},
    {"entry read as a keyword",
     "U.pas",
     UnitText("uses Index;", ""),
     {"Windows"},
     usInterface,
     {IDYES},
     UnitText("uses Index;", ""),
     {ClipboardQuestion},
     "Windows",
     "",
     0},
    {"program file with a unit section",
     "P.dpr",
     "program P;\n\nuses A;\n\nbegin\nend.\n",
     {"Windows"},
     usImplementation,
     {IDNO},
     "program P;\n\nuses A;\n\nbegin\nend.\n",
     {ClipboardQuestion},
     "",
     "",
     0},
    {"unit with the program section",
     "U.pas",
     Base,
     {"Windows"},
     usProgram,
     {IDNO},
     Base,
     {ClipboardQuestion},
     "",
     "",
     0},
    {"used in the interface, interface wanted",
     "U.pas",
     Base,
     {"SysUtils"},
     usInterface,
     {},
     Base,
     {},
     "",
     "SysUtils is already used in this unit",
     0},
    {"used in the interface, implementation wanted",
     "U.pas",
     Base,
     {"SysUtils"},
     usImplementation,
     {},
     Base,
     {},
     "",
     "SysUtils is already used in this unit",
     0},
    {"used in the interface, program wanted",
     "U.pas",
     Base,
     {"Classes"},
     usProgram,
     {},
     Base,
     {},
     "",
     "Classes is already used in this unit",
     0},
    {"the name check ignores case",
     "U.pas",
     Base,
     {"classes"},
     usImplementation,
     {},
     Base,
     {},
     "",
     "classes is already used in this unit",
     0},
    {"used in the implementation, implementation wanted",
     "U.pas",
     Base,
     {"Math"},
     usImplementation,
     {},
     Base,
     {},
     "",
     "Math is already used in this unit",
     0},
    {"only clause in the implementation: moved into a new interface clause",
     "U.pas",
     UnitText("", "uses Math;"),
     {"Math"},
     usInterface,
     {IDYES},
     "unit U;\n\ninterface\n\nuses\n  Math;\n\n\n\nimplementation\n\n\n\nend.\n",
     {MoveQuestion("Math")},
     "",
     "",
     2},
    {"only clause in the implementation: move declined",
     "U.pas",
     UnitText("", "uses Math;"),
     {"Math"},
     usInterface,
     {IDNO},
     UnitText("", "uses Math;"),
     {MoveQuestion("Math")},
     "",
     "",
     0},
    {"only clause in the implementation, wanted there",
     "U.pas",
     UnitText("", "uses Math;"),
     {"Math"},
     usImplementation,
     {},
     UnitText("", "uses Math;"),
     {},
     "",
     "Math is already used in this unit",
     0},
    {"Bar is another unit than Foo.Bar",
     "U.pas",
     UnitText("uses Foo.Bar;", ""),
     {"Bar"},
     usInterface,
     {},
     UnitText("uses Foo.Bar, Bar;", ""),
     {},
     "",
     "",
     1},
    {"Foo.Bar is used as Foo.Bar",
     "U.pas",
     UnitText("uses Foo.Bar;", ""),
     {"foo.bar"},
     usImplementation,
     {},
     UnitText("uses Foo.Bar;", ""),
     {},
     "",
     "foo.bar is already used in this unit",
     0},
    {"move accepted: middle entry",
     "U.pas",
     UnitText("uses SysUtils;", "uses A, B, C;"),
     {"B"},
     usInterface,
     {IDYES},
     UnitText("uses SysUtils, B;", "uses A, C;"),
     {MoveQuestion("B")},
     "",
     "",
     2},
    {"move accepted: last entry",
     "U.pas",
     UnitText("uses SysUtils;", "uses A, B, C;"),
     {"c"},
     usInterface,
     {IDYES},
     UnitText("uses SysUtils, c;", "uses A, B;"),
     {MoveQuestion("c")},
     "",
     "",
     2},
    {"move accepted: only entry",
     "U.pas",
     UnitText("uses SysUtils;", "uses\n  C;"),
     {"C"},
     usInterface,
     {IDYES},
     UnitText("uses SysUtils, C;", ""),
     {MoveQuestion("C")},
     "",
     "",
     2},
    {"move accepted: dotted entry",
     "U.pas",
     UnitText("uses SysUtils;", "uses A, Lib.C;"),
     {"Lib.C"},
     usInterface,
     {IDYES},
     UnitText("uses SysUtils, Lib.C;", "uses A;"),
     {MoveQuestion("Lib.C")},
     "",
     "",
     2},
    {"move refused",
     "U.pas",
     UnitText("uses SysUtils;", "uses A, B;"),
     {"B"},
     usInterface,
     {IDNO},
     UnitText("uses SysUtils;", "uses A, B;"),
     {MoveQuestion("B")},
     "",
     "",
     0},
    {"move cancelled",
     "U.pas",
     UnitText("uses SysUtils;", "uses A, B;"),
     {"B", "Windows"},
     usInterface,
     {IDCANCEL},
     UnitText("uses SysUtils;", "uses A, B;"),
     {MoveQuestion("B")},
     "",
     "<abort>",
     0},
    // Removing the entry first would leave the unit in neither list.
    {"move accepted, interface list not ending in ;: nothing moved",
     "U.pas",
     UnitText("uses SysUtils\n\ntype\n  T = Integer;", "uses A, B;"),
     {"B"},
     usInterface,
     {IDYES, IDYES},
     UnitText("uses SysUtils\n\ntype\n  T = Integer;", "uses A, B;"),
     {MoveQuestion("B"), ClipboardQuestion},
     "B",
     "",
     0},
    {"move accepted, interface list ending in a conditional branch: nothing moved",
     "U.pas",
     UnitText("uses SysUtils {$IFDEF X}, Foo; {$ELSE}; {$ENDIF}", "uses A, B;"),
     {"B"},
     usInterface,
     {IDYES, IDYES},
     UnitText("uses SysUtils {$IFDEF X}, Foo; {$ELSE}; {$ENDIF}", "uses A, B;"),
     {MoveQuestion("B"), ClipboardQuestion},
     "B",
     "",
     0},
    // The entry cannot be taken out without breaking the list's conditional branches: adding it
    // to the interface as well would name it twice.
    {"move accepted, entry inside a conditional list: nothing changes",
     "U.pas",
     UnitText("uses SysUtils;", "uses A, {$IFDEF FPC} B, {$ENDIF} C;"),
     {"C"},
     usInterface,
     {IDYES},
     UnitText("uses SysUtils;", "uses A, {$IFDEF FPC} B, {$ENDIF} C;"),
     {MoveQuestion("C")},
     "",
     "C cannot be moved out of the implementation's uses list, whose compiler directives would "
     "lose their entries; move it by hand",
     0},
    // The dialog hands over what was typed: only a unit name goes into the clause.
    {"a typed name with a blank",
     "U.pas",
     Base,
     {"Foo Bar"},
     usInterface,
     {},
     Base,
     {},
     "",
     "\"Foo Bar\" is not a valid unit name",
     0},
    {"nothing typed",
     "U.pas",
     Base,
     {""},
     usInterface,
     {},
     Base,
     {},
     "",
     "\"\" is not a valid unit name",
     0},
    {"a reserved word typed",
     "U.pas",
     Base,
     {"begin"},
     usImplementation,
     {},
     Base,
     {},
     "",
     "\"begin\" is not a valid unit name",
     0},
    {"a semicolon typed",
     "P.dpr",
     "program P;\n\nuses A;\n\nbegin\nend.\n",
     {"Foo;"},
     usProgram,
     {},
     "program P;\n\nuses A;\n\nbegin\nend.\n",
     {},
     "",
     "\"Foo;\" is not a valid unit name",
     0},
    // Named in a uses clause, System and the file's own name are duplicate identifiers.
    {"System is never named",
     "U.pas",
     Base,
     {"system"},
     usImplementation,
     {},
     Base,
     {},
     "",
     "System is used by every unit without being named",
     0},
    {"the unit's own name",
     "U.pas",
     Base,
     {"u"},
     usImplementation,
     {},
     Base,
     {},
     "",
     "u is the file being edited",
     0},
    {"the program's own name",
     "Tool.dpr",
     "program Tool;\n\nuses A;\n\nbegin\nend.\n",
     {"Tool"},
     usProgram,
     {},
     "program Tool;\n\nuses A;\n\nbegin\nend.\n",
     {},
     "",
     "Tool is the file being edited",
     0},
    {"three names, the second used",
     "U.pas",
     Base,
     {"Windows", "SysUtils", "Forms"},
     usInterface,
     {},
     UnitText("uses SysUtils, Classes, Windows;", "uses Math;"),
     {},
     "",
     "SysUtils is already used in this unit",
     1},
    {"three names, each against the buffer the last one left",
     "U.pas",
     Base,
     {"Windows", "Forms", "windows"},
     usImplementation,
     {},
     UnitText("uses SysUtils, Classes;", "uses Math, Windows, Forms;"),
     {},
     "",
     "windows is already used in this unit",
     2},
};

// Runs each row through the real open, edit and undo path. The text, questions, clipboard and
// error are compared first, because the undo loop at the end takes the edits back.
TEST(AddUnitHelper, AddUnit)
{
    for (const TAddRow& row : AddRows) {
        SCOPED_TRACE(row.Name);
        // A fresh host for each row keeps questions, clipboard texts, open modules and undo steps
        // of one row out of the next.
        TEditingHost host;
        // Set before the file is opened and the helper is built, so the margin holds whenever the
        // editor options are read.
        host.Core.Options().RightMargin = row.RightMargin;
        host.Write(row.File, row.Input);
        ota::TComPtr<ota::IOTAModule> module = host.Core.OpenFile(host.Path(row.File));
        // The lines below dereference the module. A failure here leaves the whole test, so the
        // remaining rows do not run.
        ASSERT_TRUE(module);
        host.Answers.assign(row.Answers.begin(), row.Answers.end());

        // Stays empty when no name raises, and so matches a row whose Error is "".
        std::string error;
        {
            // One helper takes all names of the row, so a later name is judged against the text
            // the earlier ones left: after Windows has been added, "windows" must be found as
            // used.
            TAddUnitHelper helper(lokset::GetSourceEditor(module.Get()).Get());
            try {
                // The try block encloses the loop, so the first error ends the row's list: of
                // Windows, SysUtils and Forms, the first is added, the second raises and Forms is
                // never tried.
                for (const std::string& name : row.Units)
                    helper.AddUnit(name, row.Section);
            } catch (const platform::EAbort&) {
                // Caught ahead of the general handler so that a cancel is told apart from an error
                // with a message. An exception of neither type leaves the test body and is
                // reported by gtest as a failure.
                error = "<abort>";
            } catch (const platform::Exception& e) {
                error = e.what();
            }
        }
        EXPECT_EQ(row.Expected, host.Text(row.File));
        EXPECT_EQ(Joined(row.Questions), Joined(host.Questions));
        EXPECT_EQ(row.Clipboard, Joined(host.Clipboard));
        EXPECT_EQ(row.Error, error);

        workbench::TEditBuffer* buffer = workbench::EditBufferOf(module.Get());
        // Each step must succeed. A row that counts too many steps fails here, and one that counts
        // too few fails at the CanUndo check below.
        for (int i = 0; i < row.UndoSteps; ++i)
            EXPECT_TRUE(buffer->Undo());
        // Also shows that opening the file leaves no undo step of its own, and that a refused
        // command records no empty one.
        EXPECT_FALSE(buffer->CanUndo());
        // The buffer holds CRLF line ends, so the input is converted before the comparison.
        EXPECT_EQ(CrLf(row.Input), buffer->Text()) << "undo does not lead back byte for byte";
    }
}

// The table above compares messages only; this pins the classes that callers can catch.
TEST(AddUnitHelper, ErrorTypes)
{
    TEditingHost host;
    host.Write("U.pas", Base);
    ota::TComPtr<ota::IOTAModule> module = host.Core.OpenFile(host.Path("U.pas"));
    ASSERT_TRUE(module);
    // Relies on the file opened above: without it there is no current source editor, which is the
    // case NeedsAnEditBuffer tests.
    TAddUnitHelper helper; // the current source editor
    // Math is already in the implementation clause of Base, so this is the error for a used name.
    EXPECT_THROW(helper.AddUnit("Math", usImplementation), lokset::EUsesClauseErrors);
    try {
        helper.AddUnit("Windows", static_cast<TUsesSection>(3));
        ADD_FAILURE() << "no assertion for a section out of range";
    } catch (const platform::EAssertionFailed& e) {
        EXPECT_EQ("uAddUnitHelper", e.UnitName());
        // The reported number is part of the expectation, so a change to what the assertion
        // reports must be made here as well.
        EXPECT_EQ(102, e.Line());
    }
    // Neither of the two failed calls may have touched the text.
    EXPECT_EQ(Base, host.Text("U.pas"));
}

// Both ways to build a helper without an editor must fail in the constructor, before a section or
// name is given.
TEST(AddUnitHelper, NeedsAnEditBuffer)
{
    // No file is opened in this host, so the default constructor finds no current source editor.
    TEditingHost host;
    for (bool current : {false, true}) {
        SCOPED_TRACE(current ? "no current source editor" : "no source editor given");
        try {
            if (current)
                TAddUnitHelper helper;
            else
                TAddUnitHelper helper(nullptr);
            ADD_FAILURE() << "no assertion";
        } catch (const platform::EAssertionFailed& e) {
            EXPECT_EQ("uAddUnitHelper", e.UnitName());
            // The same number is expected on both passes: the two constructors must end in the
            // same assertion.
            EXPECT_EQ(50, e.Line());
        }
    }
}

// Gives failures a readable name instead of a number. The switch has no default, so a compiler
// that checks enum switches can point out a section added later.
const char* SectionName(TUsesSection section)
{
    switch (section) {
    case usInterface: return "usInterface";
    case usImplementation: return "usImplementation";
    case usProgram: return "usProgram";
    }
    return "?";
}

struct TSectionRow {
    const char* Name;
    const char* File;
    std::string Input; ///< `|` marks the cursor
    TUsesSection Expected;
};

// The cursor rows fix the boundary: a cursor at the first letter of `implementation` already
// counts as the implementation part, one blank earlier it is still the interface. With a tab on
// each side of the cursor, the keyword starts at index 2 of its line, but the cursor's displayed
// column can be larger; usInterface is expected, so the position must be counted in characters.
// The program rows cover both extensions and a `program` heading in a .pas file, behind a comment
// or byte order mark.
const std::vector<TSectionRow> SectionRows = {
    {"cursor in the interface part", "U.pas",
     "unit U;\ninterface\nuses A;|\nimplementation\nend.\n", usInterface},
    {"cursor on the implementation keyword", "U.pas", "unit U;\ninterface\n|implementation\nend.\n",
     usImplementation},
    {"cursor in the implementation part", "U.pas", "unit U;\ninterface\nimplementation\n|end.\n",
     usImplementation},
    {"cursor right before the keyword", "U.pas", "unit U;\ninterface\n| implementation\nend.\n",
     usInterface},
    {"tabs before the cursor are displayed wide", "U.pas",
     "unit U;\ninterface\n\t|\timplementation\nend.\n", usInterface},
    {"no implementation keyword", "U.pas", "unit U;\ninterface\nuses A;\nend.\n|", usInterface},
    {"keyword only in a comment", "U.pas", "unit U;\ninterface\n{ implementation }\n|end.\n",
     usInterface},
    {"program file", "P.dpr", "program P;\n|begin\nend.\n", usProgram},
    {"program file, extension in capitals", "Q.DPR", "program Q;\n|begin\nend.\n", usProgram},
    {"a package is no program file", "K.dpk", "package K;\n|end.\n", usInterface},
    {"Lazarus program file", "tool.lpr", "program tool;\n|begin\nend.\n", usProgram},
    {"Free Pascal program in a .pas file", "hello.pas",
     "{ greets }\nprogram hello;\n\n{$mode objfpc}\n|begin\nend.\n", usProgram},
    {"program in a .pas file with a byte order mark", "hello.pas",
     "\xEF\xBB\xBFprogram hello;\n{$mode objfpc}\n|begin\nend.\n", usProgram},
    {"Free Pascal unit, implementation", "strutils.pp",
     "unit strutils;\ninterface\nimplementation\n|end.\n", usImplementation},
};

TEST(AddUnitHelper, DefaultSection)
{
    for (const TSectionRow& row : SectionRows) {
        SCOPED_TRACE(row.Name);
        TEditingHost host;
        size_t cursor = row.Input.find('|');
        // Without the mark, the erase below would throw for a position past the end.
        ASSERT_NE(std::string::npos, cursor);
        std::string input = row.Input;
        // Removing the mark leaves the text before it as it was, so `cursor` is still the right
        // index into `input`.
        input.erase(cursor, 1);
        host.Write(row.File, input);
        ota::TComPtr<ota::IOTAModule> module = host.Core.OpenFile(host.Path(row.File));
        ASSERT_TRUE(module);
        workbench::TEditBuffer* buffer = workbench::EditBufferOf(module.Get());
        ASSERT_TRUE(buffer);
        // The offset counts CRLF line ends, the index in the row only \n. For the cursor on the
        // implementation keyword, the text before it is 18 characters with two line ends, so the
        // offset is 20; passing 18 would put the cursor in the line above.
        buffer->SetCursorOffset(int32_t(CrLf(input.substr(0, cursor)).size()));
        TAddUnitHelper helper(lokset::GetSourceEditor(module.Get()).Get());
        // On two const char* values EXPECT_EQ compares pointers, not characters. Both sides
        // therefore go through SectionName, where equal sections come from the same return
        // statement; a literal written here need not compare equal.
        EXPECT_EQ(SectionName(row.Expected), SectionName(helper.DefaultSection()));
    }
}

} // namespace

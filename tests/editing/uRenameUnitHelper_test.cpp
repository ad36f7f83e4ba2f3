// The unit rename on the workbench core, over real files: what is left on disk, every question,
// the message-view lines with their positions, the corrected buffers and the cursor.

#include "uEditingHost.h"

#include "editing/uRenameUnitHelper.h"
#include "platform/uDialogs.h"
#include "platform/uFileSystem.h"
#include "platform/uSysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace editing_test;
using lokset::TRenameUnitHelper;
using platform::IDCANCEL;
using platform::IDNO;
using platform::IDYES;

namespace {

using TFiles = std::vector<std::pair<std::string, std::string>>;

// The separator goes in only once there is text, so empty strings at the front leave no trace:
// {"", "a"} gives "a", and an empty list and a list of one empty string both give "".
std::string Joined(const std::vector<std::string>& lines, const char* separator = "\n")
{
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : separator) + line;
    return out;
}

// The text has to match the dialog to the character, including the \r before the second sentence.
// The part in brackets is how the host records the buttons and the icon, and the project goes by
// its name without extension.
std::string ScanQuestion(const std::string& oldUnit, const std::string& newUnit,
                         const std::string& project = "Project1")
{
    return "Rename Unit [YesNo,Question] Unit " + oldUnit + " was successfully renamed to " +
           newUnit + ".\rWould you like to scan " + project + " files and correct all " + oldUnit +
           " references to " + newUnit + "?";
}

// The dialog names the full path, which is known only once the host has its folder; that is why
// the rows hold a short "@name" and this text is built while a row runs.
std::string ReadOnlyQuestion(const TEditingHost& host, const std::string& name)
{
    return "Rename Unit [YesNoCancel,Question] File " + host.Path(name) +
           " is read only. Delete anyway?";
}

const std::string Project1 =
    "program Project1;\n\nuses\n  Unit1 in 'Unit1.pas' {Form1},\n  Unit2 in 'Unit2.pas';\n\nbegin\nend.\n";
const std::string Unit1 = "unit Unit1;\n\ninterface\n\nimplementation\n\n{$R *.dfm}\n\nend.\n";

// Declared ahead of its body because the constant below calls it during initialization. The
// default argument belongs here and may not be repeated at the definition.
std::string Unit2With(const std::string& interfaceUses, const std::string& implementationUses = "");
const std::string Unit2 = Unit2With("uses Windows, Unit1, Forms;");

// The parameter is a copy that is moved into the list, so a row can pass its own Unit2 while the
// shared constant stays intact for the others.
TFiles StandardFiles(std::string unit2 = Unit2)
{
    return {{"Project1.dpr", Project1},
            {"Unit1.pas", Unit1},
            {"Unit1.dfm", "object Form1: TForm1\nend\n"},
            {"Unit1.dcu", "compiled"},
            {"Unit2.pas", std::move(unit2)}};
}

std::string Unit2With(const std::string& interfaceUses, const std::string& implementationUses)
{
    return "unit Unit2;\n\ninterface\n\n" + interfaceUses + "\n\nimplementation\n\n" +
           implementationUses + "\n\nend.\n";
}

// Unit1 is named without a file, so the host leaves that entry to the rename.
const std::string ProjectWithGone =
    "program Project1;\n\nuses\n  Unit1,\n  Gone in 'Gone.pas',\n  Unit2 in 'Unit2.pas';\n\nbegin\nend.\n";

// The rows fill this aggregate by position, so a field added or moved in the middle shifts the
// values in each row and in ScanRow. A new optional field belongs at the end with a default, as
// the last one has.
struct TRenameRow {
    const char* Name;
    TFiles Files;
    std::vector<std::string> ReadOnly;
    const char* Project; ///< opened first; "" for none
    const char* Unit;    ///< the module renamed
    // Name given to the save dialog; no value means that the user cancelled it, and the files and
    // buffers then have to stay as they were.
    std::optional<std::string> SaveAs;
    // Replies in the order of the questions. {IDYES, IDNO} would accept the scan and then keep a
    // read-only file, since the scan is asked about before the first deletion.
    std::vector<int> Answers;
    // Names separated by blanks, with upper case sorted before lower case. Some rows hold Unit1
    // and unit1 side by side, so they need a file system that tells the two apart.
    std::string Listing;                ///< the folder afterwards
    std::vector<std::string> Questions; ///< "@name" stands for the read-only question about name
    std::string Messages;
    // Just the files named here are compared; an empty list leaves the buffers to the undo check
    // at the end of RunRow.
    TFiles Texts; ///< rendered buffers afterwards
    // Empty for a normal end, "<abort>" for EAbort, otherwise the message of the exception. The
    // first "@" stands for the host's folder.
    std::string Error;
    // The cursor changes in order, joined by a blank. It is empty where the command ends before
    // any work starts, and it ends in "default" even after an abort or an error.
    const char* Cursor;
    const char* LostAfterSave = nullptr; ///< a new file that vanishes as soon as the host saved it
};

// The common case: Project1 open, Unit1 saved as Main, the scan accepted, no error.
TRenameRow ScanRow(const char* name, TFiles files, std::string listing, std::string messages,
                   TFiles texts)
{
    // The values follow the field order of TRenameRow. The unit, the new name and the question are
    // fixed here, so a row with another unit, a second question or an expected error has to be
    // written out in full.
    return {name,
            std::move(files),
            {},
            "Project1.dpr",
            "Unit1.pas",
            "Main.pas",
            {IDYES},
            std::move(listing),
            {ScanQuestion("Unit1", "Main")},
            std::move(messages),
            std::move(texts),
            "",
            "hourglass default"};
}

const std::vector<TRenameRow> RenameRows = {
    ScanRow("form file and compiled unit deleted, reference corrected", StandardFiles(),
            "Main.dfm Main.pas Project1.dpr Unit2.pas",
            "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main\n"
            "Unit2.pas:5:15 Rename Unit: Replaced Unit1 with Main",
            {{"Unit2.pas", Unit2With("uses Windows, Main, Forms;")},
             {"Main.pas", "unit Main;\n\ninterface\n\nimplementation\n\n{$R *.dfm}\n\nend.\n"}}),
    ScanRow("Free Pascal's compiled unit and object file go too, named as fpc names them",
            {{"Project1.dpr", Project1},
             {"Unit1.pas", Unit1},
             {"Unit2.pas", Unit2},
             {"unit1.ppu", "compiled"},
             {"unit1.o", "object"},
             {"Unit1.ppu", "compiled, named as the source"},
             {"unit2.ppu", "another unit's"}},
            "Main.pas Project1.dpr Unit2.pas unit2.ppu",
            "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main\n"
            "Unit2.pas:5:15 Rename Unit: Replaced Unit1 with Main",
            {}),
    ScanRow("no compiled unit: nothing said",
            {{"Project1.dpr", Project1}, {"Unit1.pas", Unit1}, {"Unit2.pas", Unit2}},
            "Main.pas Project1.dpr Unit2.pas",
            "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main\n"
            "Unit2.pas:5:15 Rename Unit: Replaced Unit1 with Main",
            {}),
    {"save cancelled",
     StandardFiles(),
     {},
     "Project1.dpr",
     "Unit1.pas",
     std::nullopt,
     {},
     "Project1.dpr Unit1.dcu Unit1.dfm Unit1.pas Unit2.pas",
     {},
     "",
     {{"Unit1.pas", Unit1}},
     "",
     ""},
    {"same name in another case",
     StandardFiles(),
     {},
     "Project1.dpr",
     "Unit1.pas",
     "unit1.pas",
     {},
     "Project1.dpr Unit1.dcu Unit1.dfm Unit1.pas Unit2.pas unit1.dfm unit1.pas",
     {},
     "",
     {},
     "",
     ""},
    {"read-only file: Yes deletes it",
     StandardFiles(),
     {"Unit1.pas"},
     "Project1.dpr",
     "Unit1.pas",
     "Main.pas",
     {IDYES, IDYES},
     "Main.dfm Main.pas Project1.dpr Unit2.pas",
     {ScanQuestion("Unit1", "Main"), "@Unit1.pas"},
     "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main\n"
     "Unit2.pas:5:15 Rename Unit: Replaced Unit1 with Main",
     {},
     "",
     "hourglass default"},
    {"read-only file: No keeps it, the rest goes on",
     StandardFiles(),
     {"Unit1.pas"},
     "Project1.dpr",
     "Unit1.pas",
     "Main.pas",
     {IDNO, IDNO},
     "Main.dfm Main.pas Project1.dpr Unit1.pas Unit2.pas",
     {ScanQuestion("Unit1", "Main"), "@Unit1.pas"},
     "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main",
     {},
     "",
     "hourglass default"},
    {"read-only file: Cancel ends the command",
     StandardFiles(),
     {"Unit1.pas"},
     "Project1.dpr",
     "Unit1.pas",
     "Main.pas",
     {IDYES, IDCANCEL},
     "Main.dfm Main.pas Project1.dpr Unit1.dcu Unit1.dfm Unit1.pas Unit2.pas",
     {ScanQuestion("Unit1", "Main"), "@Unit1.pas"},
     "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main\n"
     "Unit2.pas:5:15 Rename Unit: Replaced Unit1 with Main",
     {{"Unit2.pas", Unit2With("uses Windows, Main, Forms;")}},
     "<abort>",
     "hourglass default"},
    {"read-only compiled unit: No",
     StandardFiles(),
     {"Unit1.dcu"},
     "Project1.dpr",
     "Unit1.pas",
     "Main.pas",
     {IDNO, IDNO},
     "Main.dfm Main.pas Project1.dpr Unit1.dcu Unit2.pas",
     {ScanQuestion("Unit1", "Main"), "@Unit1.dcu"},
     "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main",
     {},
     "",
     "hourglass default"},
    {"no project: no question",
     {{"Unit1.pas", Unit1}, {"Unit1.dfm", "object Form1: TForm1\nend\n"}},
     {},
     "",
     "Unit1.pas",
     "Main.pas",
     {},
     "Main.dfm Main.pas",
     {},
     "",
     {},
     "",
     "hourglass default"},
    {"scan refused",
     StandardFiles(),
     {},
     "Project1.dpr",
     "Unit1.pas",
     "Main.pas",
     {IDNO},
     "Main.dfm Main.pas Project1.dpr Unit2.pas",
     {ScanQuestion("Unit1", "Main")},
     "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main",
     {},
     "",
     "hourglass default"},
    ScanRow("reference in lower case, one entry per line",
            StandardFiles(Unit2With("uses\n  Windows,\n  unit1;")),
            "Main.dfm Main.pas Project1.dpr Unit2.pas",
            "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main\n"
            "Unit2.pas:7:3 Rename Unit: Replaced Unit1 with Main",
            {{"Unit2.pas", Unit2With("uses\n  Windows,\n  Main;")}}),
    ScanRow("both clauses name the unit: the first is replaced",
            StandardFiles(Unit2With("uses Unit1;", "uses Unit1;")),
            "Main.dfm Main.pas Project1.dpr Unit2.pas",
            "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main\n"
            "Unit2.pas:5:6 Rename Unit: Replaced Unit1 with Main\n"
            "Unit2.pas:9:6 Rename Unit: still uses Unit1",
            {{"Unit2.pas", Unit2With("uses Main;", "uses Unit1;")}}),
    {"a unit named like a keyword: each reference left behind listed",
     {{"Project1.dpr",
       "program Project1;\n\nuses\n  Index in 'Index.pas',\n  Unit2 in 'Unit2.pas';\n\nbegin\nend.\n"},
      {"Index.pas", "unit Index;\n\ninterface\n\nimplementation\n\nend.\n"},
      {"Unit2.pas", Unit2With("uses Windows, Index, Forms;", "uses Name, index;")}},
     {},
     "Project1.dpr",
     "Index.pas",
     "Catalog.pas",
     {IDYES},
     "Catalog.pas Project1.dpr Unit2.pas",
     {ScanQuestion("Index", "Catalog")},
     "Project1.dpr:4:3 Rename Unit: Replaced Index with Catalog\n"
     "Unit2.pas:5:15 Rename Unit: still uses Index\n"
     "Unit2.pas:9:12 Rename Unit: still uses Index",
     {{"Unit2.pas", Unit2With("uses Windows, Index, Forms;", "uses Name, index;")},
      {"Catalog.pas", "unit Catalog;\n\ninterface\n\nimplementation\n\nend.\n"}},
     "",
     "hourglass default"},
    ScanRow("both branches of a conditional name the unit: the second listed after all corrections",
            {{"Project1.dpr", "program Project1;\n\nuses\n  Unit1 in 'Unit1.pas' {Form1},\n"
                              "  Unit2 in 'Unit2.pas',\n  Unit3 in 'Unit3.pas';\n\nbegin\nend.\n"},
             {"Unit1.pas", Unit1},
             {"Unit2.pas",
              Unit2With("uses\n{$IFDEF DEBUG}\n  Unit1, Log;\n{$ELSE}\n  Unit1;\n{$ENDIF}")},
             {"Unit3.pas", "unit Unit3;\n\ninterface\n\nuses Unit1;\n\nimplementation\n\nend.\n"}},
            "Main.pas Project1.dpr Unit2.pas Unit3.pas",
            "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main\n"
            "Unit2.pas:7:3 Rename Unit: Replaced Unit1 with Main\n"
            "Unit3.pas:5:6 Rename Unit: Replaced Unit1 with Main\n"
            "Unit2.pas:9:3 Rename Unit: still uses Unit1",
            {{"Unit2.pas",
              Unit2With("uses\n{$IFDEF DEBUG}\n  Main, Log;\n{$ELSE}\n  Unit1;\n{$ENDIF}")}}),
    ScanRow(
        "code qualified by the unit's name: told, not changed",
        StandardFiles(Unit2With("uses Windows, Unit1, Forms;",
                                "procedure Show;\nbegin\n  Unit1.Form1.Show; // Unit1.Gone\n"
                                "  Caption := 'Unit1.x' + Lib.Unit1.Name + UNIT1 .Tag;\n"
                                "end;")),
        "Main.dfm Main.pas Project1.dpr Unit2.pas",
        "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main\n"
        "Unit2.pas:5:15 Rename Unit: Replaced Unit1 with Main\n"
        "Unit2.pas:11:3 Rename Unit: still uses Unit1\n"
        "Unit2.pas:12:43 Rename Unit: still uses Unit1",
        {{"Unit2.pas", Unit2With("uses Windows, Main, Forms;",
                                 "procedure Show;\nbegin\n  Unit1.Form1.Show; // Unit1.Gone\n"
                                 "  Caption := 'Unit1.x' + Lib.Unit1.Name + UNIT1 .Tag;\nend;")}}),
    ScanRow("Lib.Unit1 is another unit", StandardFiles(Unit2With("uses Lib.Unit1, Unit1;")),
            "Main.dfm Main.pas Project1.dpr Unit2.pas",
            "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main\n"
            "Unit2.pas:5:17 Rename Unit: Replaced Unit1 with Main",
            {{"Unit2.pas", Unit2With("uses Lib.Unit1, Main;")}}),
    ScanRow("only Lib.Unit1 used: nothing replaced", StandardFiles(Unit2With("uses Lib.Unit1;")),
            "Main.dfm Main.pas Project1.dpr Unit2.pas",
            "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main",
            {{"Unit2.pas", Unit2With("uses Lib.Unit1;")}}),
    {"dotted unit renamed: the whole entry replaced",
     {{"Project1.dpr",
       "program Project1;\n\nuses\n  Lib.Unit1 in 'Lib.Unit1.pas',\n  Unit2 in 'Unit2.pas';\n\nbegin\nend.\n"},
      {"Lib.Unit1.pas", "unit Lib.Unit1;\n\ninterface\n\nimplementation\n\nend.\n"},
      {"Unit2.pas", Unit2With("uses Windows, lib . Unit1, Forms;")}},
     {},
     "Project1.dpr",
     "Lib.Unit1.pas",
     "Lib.Main.pas",
     {IDYES},
     "Lib.Main.pas Project1.dpr Unit2.pas",
     {ScanQuestion("Lib.Unit1", "Lib.Main")},
     "Project1.dpr:4:3 Rename Unit: Replaced Lib.Unit1 with Lib.Main\n"
     "Unit2.pas:5:15 Rename Unit: Replaced Lib.Unit1 with Lib.Main",
     {{"Unit2.pas", Unit2With("uses Windows, Lib.Main, Forms;")}},
     "",
     "hourglass default"},
    ScanRow(
        "project file corrected, a module that cannot be opened logged, the scan goes on",
        {{"Project1.dpr", ProjectWithGone}, {"Unit1.pas", Unit1}, {"Unit2.pas", Unit2}},
        "Main.pas Project1.dpr Unit2.pas",
        "Project1.dpr:4:3 Rename Unit: Replaced Unit1 with Main\n"
        "Gone.pas:0:0 Rename Unit: Cannot open file \"Gone.pas\": the file does not exist\n"
        "Unit2.pas:5:15 Rename Unit: Replaced Unit1 with Main",
        {{"Project1.dpr",
          "program Project1;\n\nuses\n  Main,\n  Gone in 'Gone.pas',\n  Unit2 in 'Unit2.pas';\n\nbegin\nend.\n"},
         {"Unit2.pas", Unit2With("uses Windows, Main, Forms;")}}),
    {"a new file missing after the save: nothing deleted",
     StandardFiles(),
     {},
     "Project1.dpr",
     "Unit1.pas",
     "Main.pas",
     {},
     "Main.pas Project1.dpr Unit1.dcu Unit1.dfm Unit1.pas Unit2.pas",
     {},
     "",
     {},
     "File @Main.dfm was not found after saving. The old files were kept.",
     "hourglass default",
     "Main.dfm"},
};

// Stages a save that reports success but leaves a file missing: the file is removed while the core
// announces the new name, before the helper goes on to check what was saved.
struct TLoseAfterSave : workbench::TWorkbenchCore::TObserver {
    std::string FileName;
    // The module is ignored because a row renames a single one. Removing a file that is not there
    // just returns false, so a repeated call does no harm.
    void ModuleRenamed(ota::IOTAModule*) override { std::filesystem::remove(FileName); }
};

// Returns void because the ASSERT macros leave the function with a plain return. A failed
// precondition therefore ends this row and the caller goes on with the next, which gets a host of
// its own.
void RunRow(const TRenameRow& row)
{
    TEditingHost host;
    TLoseAfterSave lose;
    if (row.LostAfterSave) {
        lose.FileName = host.Path(row.LostAfterSave);
        host.Core.AddObserver(&lose);
    }
    for (const auto& [name, text] : row.Files)
        host.Write(name, text);
    // The attribute is set after all files are written, since a read-only file could not be filled
    // any more.
    for (const std::string& name : row.ReadOnly)
        ASSERT_TRUE(platform::FileSetAttr(host.Path(name), platform::faReadOnly));
    std::string error;
    // Tests the first character, so "" means that no project is opened. The helper then has
    // nothing to scan and must not ask.
    if (*row.Project) {
        ASSERT_TRUE(host.Core.OpenProject(host.Path(row.Project), true, &error)) << error;
    }
    ota::TComPtr<ota::IOTAModule> module = host.Core.OpenFile(host.Path(row.Unit), &error);
    ASSERT_TRUE(module) << error;
    host.SaveAs = row.SaveAs;
    host.Answers.assign(row.Answers.begin(), row.Answers.end());

    // The variable still carries what the two opens left in it, so a row that expects no error
    // also requires them to have reported none. The helper is built inside the block, which covers
    // its constructor as well.
    try {
        TRenameUnitHelper helper(module.Get());
        helper.Execute();
    } catch (const platform::EAbort&) {
        error = "<abort>";
    } catch (const platform::Exception& e) {
        error = e.what();
    }
    // The core was given the address of a local that is destroyed before the host is, so it has to
    // let go of it while both exist.
    if (row.LostAfterSave)
        host.Core.RemoveObserver(&lose);
    // The folder differs from run to run, so it is filled in here: "File @Main.dfm was not found"
    // becomes the same sentence with the full path of Main.dfm.
    std::string expectedError = row.Error;
    if (size_t at = expectedError.find('@'); at != std::string::npos)
        expectedError.replace(at, 1, host.Path(""));
    EXPECT_EQ(expectedError, error);
    EXPECT_EQ(row.Listing, host.Listing());
    std::vector<std::string> questions;
    for (const std::string& q : row.Questions)
        questions.push_back(q[0] == '@' ? ReadOnlyQuestion(host, q.substr(1)) : q);
    // Comparing the joined texts checks number, order and wording together; a question too many
    // fails as surely as a missing one.
    EXPECT_EQ(Joined(questions), Joined(host.Questions));
    EXPECT_EQ(row.Messages, host.MessageLines());
    EXPECT_EQ(row.Cursor, Joined(host.Cursor, " "));
    // The save dialog has to come up once and offer the current file name, also in the rows where
    // it is cancelled.
    EXPECT_EQ(row.Unit, Joined(host.SaveAsAsked));
    // A renamed unit is looked up under its new name, such as Main.pas. This has to come before
    // the undo check below, which takes the corrections back.
    for (const auto& [name, text] : row.Texts)
        EXPECT_EQ(text, host.Text(name)) << name;
    // One step of the pump after each replacement, and each replacement one undo step.
    int replacements = 0;
    for (const workbench::TToolMessage& m : host.Core.Messages()) {
        // A test for the start of the text: lines such as "still uses Unit1" or "Cannot open file"
        // report something left alone and do not count as replacements.
        if (m.Text.rfind("Replaced ", 0) != 0)
            continue;
        ++replacements;
        // Messages carry full paths while the rows are keyed by bare names, so the path is cut
        // down before the lookup.
        std::string name = std::filesystem::path(m.FileName).filename().string();
        auto original = std::find_if(row.Files.begin(), row.Files.end(),
                                     [&](const auto& f) { return f.first == name; });
        workbench::TEditBuffer* buffer =
            workbench::EditBufferOf(host.Core.FindModule(m.FileName).Get());
        // The replacement has been counted by now; what is skipped is just the undo check. It
        // needs a buffer that is still open and the text the row started with.
        if (name == row.Project || original == row.Files.end() || !buffer)
            continue; // the host's own change of the project entry is a step too
        // A single undo has to bring back the starting text and leave nothing more to undo. For
        // Unit2 that turns Main into Unit1 in one step, which also shows that the correction
        // touched nothing else.
        EXPECT_TRUE(buffer->Undo()) << name;
        EXPECT_FALSE(buffer->CanUndo()) << name;
        // The buffer holds CR LF line ends while the rows are written with LF, so the starting
        // text is converted first.
        EXPECT_EQ(CrLf(original->second), buffer->Text()) << name;
    }
    // Counts the project file's line too: an accepted scan of the standard files makes two
    // replacements and two calls, a refused scan one of each, a cancelled save none.
    EXPECT_EQ(replacements, host.ProcessMessagesCalls);
}

TEST(RenameUnitHelper, Execute)
{
    for (const TRenameRow& row : RenameRows) {
        // Puts the row's name into each failure message, since all rows share the same lines of
        // code.
        SCOPED_TRACE(row.Name);
        RunRow(row);
    }
}

// The read-only question comes at the first old file the rename tries to delete: by then the
// project and every corrected unit name the new unit on disk, so that a kill at that moment, or
// a Discard of the buffers, leaves a program that still builds.
TEST(RenameUnitHelper, EveryChangeIsOnDiskBeforeTheFirstOldFileIsDeleted)
{
    TEditingHost host;
    for (const auto& [name, text] : StandardFiles())
        host.Write(name, text);
    // This makes the rename stop and ask before it deletes the file, which gives the test a moment
    // in the middle of the command to look at the disk.
    ASSERT_TRUE(platform::FileSetAttr(host.Path("Unit1.pas"), platform::faReadOnly));
    std::string error;
    ASSERT_TRUE(host.Core.OpenProject(host.Path("Project1.dpr"), true, &error)) << error;
    ota::TComPtr<ota::IOTAModule> module = host.Core.OpenFile(host.Path("Unit1.pas"), &error);
    ASSERT_TRUE(module) << error;
    host.SaveAs = "Main.pas";

    std::string atFirstDeletion;
    // Takes the place of the scripted answers, because here the reply has to be given after a look
    // at the state of the files. It tells the two questions apart by their wording.
    platform::SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
        if (text.find("read only") == std::string::npos)
            return IDYES; // correct the references
        // Reads the files from disk, not the buffers, as that is what would survive a kill. With
        // one read-only file the question comes once, so the snapshot is not overwritten.
        atFirstDeletion =
            host.Listing() + "\n" + host.Read("Project1.dpr") + host.Read("Unit2.pas");
        // Each file with unsaved changes adds a line to the snapshot. The expected text has no
        // such line, so one forgotten save fails the comparison and names the file.
        for (int32_t i = 0; i < host.Core.ModuleCount(); ++i)
            for (const std::string& file :
                 workbench::TWorkbenchCore::ModifiedFiles(host.Core.Module(i).Get()))
                atFirstDeletion += "unsaved: " + file + "\n";
        // Agreeing lets the command run to its end, so the last check can see the old files gone.
        return IDYES;
    });
    TRenameUnitHelper(module.Get()).Execute();

    // Old and new files stand side by side, and Unit1.dcu and Unit1.dfm among them show that
    // nothing was deleted before the question. The project entry has its name and path changed but
    // keeps the form in braces.
    EXPECT_EQ(atFirstDeletion,
              "Main.dfm Main.pas Project1.dpr Unit1.dcu Unit1.dfm Unit1.pas Unit2.pas\n"
              "program Project1;\n\nuses\n  Main in 'Main.pas' {Form1},\n"
              "  Unit2 in 'Unit2.pas';\n\nbegin\nend.\n" +
                  Unit2With("uses Windows, Main, Forms;"));
    EXPECT_EQ(host.Listing(), "Main.dfm Main.pas Project1.dpr Unit2.pas");
}

TEST(RenameUnitHelper, UnitNameOf)
{
    // Both slashes separate folders whatever the platform. Just the last extension is cut, so
    // Lib.Unit1.pas keeps its dotted name, and in a.b/Unit1 the dot belongs to the folder and cuts
    // nothing. A path that ends in a separator has no unit name and gives "".
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"dir/Lib.Unit1.pas", "Lib.Unit1"},
        {"C:\\src\\Unit1.pas", "Unit1"},
        {"a.b/Unit1", "Unit1"},
        {"Unit1.pas", "Unit1"},
        {"dir\\sub/x.dpr", "x"},
        {"dir/", ""},
    };
    for (const auto& [fileName, expected] : rows)
        EXPECT_EQ(expected, TRenameUnitHelper::UnitNameOf(fileName)) << fileName;
}

} // namespace

// Saving on disk: in place and under a new name, with the unit heading and the project's entry
// following the unit, line ends and permissions kept, and nothing half-written on failure.

#include "uCoreTestUtil.h"

#include <functional>
#include <sstream>

namespace workbench::test {
namespace {

// Runs saves against real files in a temporary folder, then compares the disk, the module objects
// and the edit buffers. The fixture opens the modules and answers for the user: the save-as prompt
// records the name it is offered in FAsked and replies with FAnswer, so a test sets FAnswer before
// it calls Save(true, ...). Tests that loop over rows with different files make a folder and a
// core per row, which keeps one row's open modules out of the next. A unit's save-as writes the
// unit at once but changes the project only in its buffer, so the project needs a save of its own
// before its files are read.
class CoreSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads FAnswer when it is called, so a test can change the answer between two
        // saves without installing the prompt again. std::nullopt, the initial value, means that
        // the user cancelled.
        FCore.SetSaveAsPrompt([this](const std::string& fileName) -> std::optional<std::string> {
            FAsked.push_back(fileName);
            return FAnswer;
        });
    }

    /// Writes the files, opens `project` (if any), then `unit`, which becomes the current module.
    ota::TComPtr<ota::IOTAModule> OpenUnit(const std::string& unit, const std::string& project = {})
    {
        // The project goes first so that it is already loaded when the unit it lists is opened.
        // The checks are EXPECT and not ASSERT because googletest's ASSERT macros cannot be used
        // in a function that returns a value.
        if (!project.empty()) {
            EXPECT_TRUE(FCore.OpenFile(FDir / project));
        }
        auto m = FCore.OpenFile(FDir / unit);
        EXPECT_TRUE(m);
        return m;
    }

    // Gives the project's text as the editor holds it: CR LF line ends whatever the file has, and
    // edits that are not on disk yet. The project must be open already.
    std::string ProjectText(const std::string& project)
    {
        return EditBufferOf(FCore.FindModule(FDir / project).Get())->Text();
    }

    // Declared before FCore so that it is destroyed after it: members go in reverse order, and the
    // folder object outlives the core that works in it.
    TTempDir FDir;
    TWorkbenchCore FCore;
    std::optional<std::string> FAnswer;
    std::vector<std::string> FAsked;
};

// LF here and bare CR in Form1, so that a single save-as shows each of the two files keeping its
// own line ends.
const char* const Unit1 = "unit Unit1;\n\ninterface\n\nimplementation\n\nend.\n";
const char* const Form1 = "object Form1: TForm1\r  Caption = 'One'\rend\r";

TEST_F(CoreSave, SaveAsWritesAllFilesUnderTheNewNameAndUpdatesHeadingAndProject)
{
    // Unit10 begins with the letters of Unit1, so a plain text replacement would turn it into
    // Main0; the entry has to be matched as a whole name. The LF ends become CR LF in the buffer
    // and LF again when the project is saved.
    WriteAll(
        FDir.Path() / "Project1.dpr",
        "program Project1;\n\nuses\n  Forms,\n  Unit1 in 'Unit1.pas' {Form1},\n  Unit10 in 'Unit10.pas';\n\nbegin\nend.\n");
    WriteAll(FDir.Path() / "Unit1.pas", Unit1);
    WriteAll(FDir.Path() / "Unit1.dfm", Form1);
    // A new file commonly gets 0644, so 0640 on Main.pas later can be told apart from a mode that
    // was not carried over.
    fs::permissions(FDir.Path() / "Unit1.pas", fs::perms(0640));
    const std::string projectBefore = ReadAll(FDir.Path() / "Project1.dpr");
    auto unit = OpenUnit("Unit1.pas", "Project1.dpr");

    FAnswer = FDir / "Main.pas";
    ASSERT_TRUE(unit->Save(true, true)) << FCore.LastError();
    // The prompt is asked once and is offered the unit's current full path.
    EXPECT_EQ(FAsked, std::vector<std::string>{FDir / "Unit1.pas"});

    // Comparing the whole listing also catches a temporary file left behind by the save.
    EXPECT_EQ(FDir.Listing(),
              "Main.dfm Main.pas Project1.dpr Unit1.dfm Unit1.pas"); // the old files stay
    EXPECT_EQ(Visible(ReadAll(FDir.Path() / "Main.pas")),
              Visible("unit Main;\n\ninterface\n\nimplementation\n\nend.\n")); // LF kept
    EXPECT_EQ(Visible(ReadAll(FDir.Path() / "Main.dfm")), Visible(Form1));     // CR kept
    EXPECT_EQ(ReadAll(FDir.Path() / "Unit1.pas"), Unit1);
    // perms::all is 0777, so the mask leaves just the read, write and execute bits to compare.
    EXPECT_EQ(fs::status(FDir.Path() / "Main.pas").permissions() & fs::perms::all, fs::perms(0640));

    EXPECT_EQ(unit->GetFileName(), FDir / "Main.pas");
    EXPECT_EQ(unit->GetModuleFileEditor(0)->GetFileName(), FDir / "Main.pas");
    EXPECT_EQ(unit->GetModuleFileEditor(1)->GetFileName(), FDir / "Main.dfm");
    EXPECT_FALSE(EditBufferOf(unit.Get())->Modified());
    // The module stays the same object and only the name that finds it changes, so a pointer taken
    // before the save-as still refers to the open unit.
    EXPECT_EQ(FCore.FindModule(FDir / "Main.pas").Get(), unit.Get());
    EXPECT_FALSE(FCore.FindModule(FDir / "Unit1.pas"));

    // The project's entry follows in its buffer, and reaches the disk when the project is saved.
    auto project = ota::As<ota::IOTAProject>(FCore.FindModule(FDir / "Project1.dpr"));
    EXPECT_EQ(
        Visible(ProjectText("Project1.dpr")),
        Visible("program Project1;\r\n\r\nuses\r\n  Forms,\r\n  Main in 'Main.pas' {Form1},\r\n"
                "  Unit10 in 'Unit10.pas';\r\n\r\nbegin\r\nend.\r\n"));
    EXPECT_EQ(project->GetModule(0)->GetFileName(), FDir / "Main.pas");
    // The unit's save-as edits the project's buffer and does not write the project: the buffer
    // counts as modified while the file still equals projectBefore.
    EXPECT_TRUE(EditBufferOf(project.Get())->Modified());
    EXPECT_EQ(ReadAll(FDir.Path() / "Project1.dpr"), projectBefore);
    std::string error;
    ASSERT_TRUE(FCore.SaveAll(&error)) << error;
    EXPECT_EQ(
        ReadAll(FDir.Path() / "Project1.dpr"),
        "program Project1;\n\nuses\n  Forms,\n  Main in 'Main.pas' {Form1},\n  Unit10 in 'Unit10.pas';\n\nbegin\nend.\n");

    // Closed, the module is gone by its new name too; the old file opens as a module of its own.
    FCore.CloseModule(unit.Get());
    EXPECT_FALSE(FCore.FindModule(FDir / "Main.pas"));
    auto old = FCore.OpenFile(FDir / "Unit1.pas");
    ASSERT_TRUE(old);
    EXPECT_EQ(FCore.FindModule(FDir / "Unit1.pas").Get(), old.Get());
}

TEST_F(CoreSave, TheProjectEntryKeepsItsFolderOrGetsTheNewOne)
{
    struct TRow {
        const char* name;
        std::string unit;    // relative to the project
        std::string entry;   // as the project writes it
        std::string newPath; // relative to the project
        std::string expected;
    };
    // The folder part follows the new path, but the slash follows the old entry: 'src\Unit1.pas'
    // saved to lib/Main.pas becomes 'lib\Main.pas', while 'src/Unit1.pas' becomes 'lib/Main.pas'.
    // A name without an extension takes the unit's, so Main is written as Main.pas, and a dotted
    // name such as App.Main is kept whole as the unit name.
    const TRow rows[] = {
        {"same folder", "Unit1.pas", "Unit1 in 'Unit1.pas'", "Main.pas", "Main in 'Main.pas'"},
        {"entry's own folder kept", "src/Unit1.pas", "Unit1 in 'src\\Unit1.pas'", "src/Main.pas",
         "Main in 'src\\Main.pas'"},
        {"moved to another folder", "src/Unit1.pas", "Unit1 in 'src\\Unit1.pas'", "lib/Main.pas",
         "Main in 'lib\\Main.pas'"},
        {"entry with forward slashes", "src/Unit1.pas", "Unit1 in 'src/Unit1.pas'", "lib/Main.pas",
         "Main in 'lib/Main.pas'"},
        {"dotted new name", "Unit1.pas", "Unit1 in 'Unit1.pas'", "App.Main.pas",
         "App.Main in 'App.Main.pas'"},
        {"no extension given: the unit's own", "Unit1.pas", "Unit1 in 'Unit1.pas'", "Main",
         "Main in 'Main.pas'"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TTempDir dir;
        WriteAll(dir.Path() / "P.dpr",
                 "program P;\r\nuses\r\n  " + row.entry + ";\r\nbegin\r\nend.\r\n");
        WriteAll(dir.Path() / row.unit, Unit1);
        // The folder has to exist beforehand, because a save-as into a missing folder is refused
        // and does not create it.
        fs::create_directories(dir.Path() / "lib");
        TWorkbenchCore core;
        ASSERT_TRUE(core.OpenFile(dir / "P.dpr"));
        auto unit = core.OpenFile(dir / row.unit);
        std::string error;
        // SaveModuleAs takes the new path directly, so this core needs no prompt.
        ASSERT_TRUE(core.SaveModuleAs(unit.Get(), dir / row.newPath, &error)) << error;
        EXPECT_EQ(EditBufferOf(core.FindModule(dir / "P.dpr").Get())->Text(),
                  "program P;\r\nuses\r\n  " + row.expected + ";\r\nbegin\r\nend.\r\n");
    }
}

TEST_F(CoreSave, AnMsBuildProjectsReferenceFollowsToo)
{
    // The example is copied to the temporary folder because the test rewrites both project files,
    // and the repository's own must stay as they are.
    const fs::path demo = fs::path(RepoRoot()) / "examples/Demo";
    for (const char* name : {"Demo.dproj", "Demo.dpr", "uOrders.pas", "uCustomers.pas"})
        fs::copy_file(demo / name, FDir.Path() / name);
    auto unit = OpenUnit("uOrders.pas", "Demo.dproj");
    FAnswer = FDir / "uSales.pas";
    ASSERT_TRUE(unit->Save(true, true)) << FCore.LastError();

    auto project = ota::As<ota::IOTAProject>(FCore.FindModule(FDir / "Demo.dproj"));
    // uOrders is the second unit in the project's list, hence index 1; the renamed unit keeps that
    // place.
    EXPECT_EQ(project->GetModule(1)->GetFileName(), FDir / "uSales.pas");
    // The buffer of the .dproj module holds the program's source, so the uses entry is looked for
    // here and the XML reference only after the save.
    EXPECT_NE(ProjectText("Demo.dproj").find("  uSales in 'uSales.pas',\r\n"), std::string::npos);
    // One save of the project writes two files: the reference in Demo.dproj and the uses entry in
    // Demo.dpr. If only one of them followed, the two would name different units.
    ASSERT_TRUE(FCore.SaveModule(project.Get()));
    std::string xml = ReadAll(FDir.Path() / "Demo.dproj");
    EXPECT_NE(xml.find("<DCCReference Include=\"uSales.pas\" />"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("uOrders"), std::string::npos);
    EXPECT_NE(ReadAll(FDir.Path() / "Demo.dpr").find("uSales in 'uSales.pas'"), std::string::npos);
}

TEST_F(CoreSave, SaveAsUpdatesTheUnitInEveryProjectOfTheGroupThatListsIt)
{
    struct TRow {
        const char* name;
        std::string open;                 // what is opened first
        std::vector<std::string> leftOut; // files of the demo not copied
        std::string projects;             // the group's projects after the save-as
        std::string saved;                // the entries on disk after Save All
    };
    // The lines are in the order of the file names in the loop below, each with its file's own
    // indentation after the name and colon.
    const std::string dprojEntries = "Demo.dpr:   Main in 'Main.pas',\n"
                                     "Demo.dproj:     <DCCReference Include=\"Main.pas\" />\n"
                                     "DemoTests.dpr:   Main in 'Main.pas',\n"
                                     "DemoTests.dproj:     <DCCReference Include=\"Main.pas\" />\n";
    // The second row opens a .bpg and still expects .dproj projects. The third leaves out
    // DemoTests.dproj, so that project opens as its .dpr and its expected text has no .dproj line.
    const TRow rows[] = {
        {"msbuild group",
         "Demo.groupproj",
         {},
         "Demo.dproj: Main.pas uOrders.pas uMainForm.pas\nDemoTests.dproj: Main.pas uOrders.pas\n",
         dprojEntries},
        {"make-file group: its programs open as their msbuild projects",
         "Demo.bpg",
         {},
         "Demo.dproj: Main.pas uOrders.pas uMainForm.pas\nDemoTests.dproj: Main.pas uOrders.pas\n",
         dprojEntries},
        {"a program without a .dproj beside it",
         "Demo.bpg",
         {"DemoTests.dproj"},
         "Demo.dproj: Main.pas uOrders.pas uMainForm.pas\nDemoTests.dpr: Main.pas uOrders.pas\n",
         "Demo.dpr:   Main in 'Main.pas',\n"
         "Demo.dproj:     <DCCReference Include=\"Main.pas\" />\n"
         "DemoTests.dpr:   Main in 'Main.pas',\n"},
    };
    const fs::path demo = fs::path(RepoRoot()) / "examples/Demo";
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TTempDir dir;
        // copy_file fails on a folder, so this loop needs examples/Demo to hold plain files only.
        for (const auto& entry : fs::directory_iterator(demo)) {
            const std::string name = entry.path().filename().string();
            if (std::find(row.leftOut.begin(), row.leftOut.end(), name) == row.leftOut.end())
                fs::copy_file(entry.path(), dir.Path() / name);
        }
        TWorkbenchCore core;
        std::string error;
        ASSERT_TRUE(core.OpenFile(dir / row.open, &error)) << error;
        auto unit = core.OpenFile(dir / "uCustomers.pas", &error);
        ASSERT_TRUE(unit) << error;
        ASSERT_TRUE(core.SaveModuleAs(unit.Get(), dir / "Main.pas", &error)) << error;

        std::string projects;
        // The group is opened before the unit, which makes it module 0.
        auto group = ota::As<ota::IOTAProjectGroup>(core.Module(0));
        // The projects are compared before Save All, so this shows that their module lists change
        // with the save-as itself and do not wait for the disk. Paths are made relative because
        // the temporary folder's name differs from run to run.
        for (const auto& project : core.ProjectsOf(group.Get())) {
            projects += Rel(project->GetFileName(), dir.Path().string()) + ":";
            for (int32_t i = 0; i < project->GetModuleCount(); ++i)
                projects += " " + Rel(project->GetModule(i)->GetFileName(), dir.Path().string());
            projects += "\n";
        }
        EXPECT_EQ(projects, row.projects);

        ASSERT_TRUE(core.SaveAll(&error)) << error;
        std::string saved;
        for (const char* name : {"Demo.dpr", "Demo.dproj", "DemoTests.dpr", "DemoTests.dproj"}) {
            std::istringstream lines(ReadAll(dir.Path() / name));
            for (std::string line; std::getline(lines, line);) {
                // getline splits at LF and leaves the CR of a CR LF file at the end of the line;
                // without this the expected text would depend on the file's line ends.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                // Lines with the old name are collected too, so an entry that was not updated
                // makes the comparison fail instead of going unnoticed.
                if (line.find("uCustomers") != std::string::npos ||
                    line.find("Main.pas") != std::string::npos)
                    saved += std::string(name) + ": " + line + "\n";
            }
        }
        EXPECT_EQ(saved, row.saved);
    }
}

TEST_F(CoreSave, CancelOrFailureChangesNothing)
{
    // lib/Money.pas is listed here but never written, so the refusal of money.pas in the last row
    // must come from the project's entry and not from a file on disk.
    WriteAll(FDir.Path() / "P.dpr", "program P;\nuses\n  Unit1 in 'Unit1.pas',\n"
                                    "  Orders in 'Orders.pas',\n  Money in 'lib/Money.pas';\n"
                                    "begin\nend.\n");
    WriteAll(FDir.Path() / "Unit1.pas", Unit1);
    WriteAll(FDir.Path() / "Orders.pas", "unit Orders;\n");
    WriteAll(FDir.Path() / "Unit1.dfm", Form1);
    WriteAll(FDir.Path() / "Spare.dfm", Form1);
    WriteAll(FDir.Path() / "Taken.pas", "unit Taken;\n");
    fs::permissions(FDir.Path() / "Taken.pas", fs::perms(0444));
    auto unit = OpenUnit("Unit1.pas", "P.dpr");
    // Opened by itself, Spare.dfm belongs to an editor other than the unit's. The listing and
    // project text are taken after this, as the state that the failures must preserve.
    ASSERT_TRUE(FCore.OpenFile(FDir / "Spare.dfm"));
    const std::string listing = FDir.Listing();
    const std::string projectText = ProjectText("P.dpr");

    struct TRow {
        const char* name;
        std::optional<std::string> answer;
        std::string error;
    };
    // A cancelled save is no error, so its message is empty. The last row gives money.pas against
    // the entry Money: unit names are compared without regard to case, so the two clash although
    // their paths differ.
    const TRow rows[] = {
        {"cancelled", std::nullopt, ""},
        {"folder missing", FDir / "missing/Main.pas",
         "Cannot write \"" + (FDir / "missing/Main.pas") + "\": the folder does not exist"},
        {"read-only target", FDir / "Taken.pas",
         "Cannot write \"" + (FDir / "Taken.pas") + "\": the file is read-only"},
        {"not a unit name", FDir / "my-unit.pas", "\"my-unit\" is not a valid unit name"},
        {"a reserved word", FDir / "File.pas", "\"File\" is not a valid unit name"},
        {"already open", FDir / "P.dpr", "\"" + (FDir / "P.dpr") + "\" is already open"},
        // Saved as Spare.pas, the form would go over Spare.dfm, which is open.
        {"open in another editor", FDir / "Spare.pas",
         "\"" + (FDir / "Spare.dfm") + "\" is open in another editor"},
        // Written over, Orders.pas would be lost and the project would list one unit twice.
        {"another module of the project", FDir / "Orders.pas",
         "\"" + (FDir / "Orders.pas") + "\" is another module of the project \"" +
             (FDir / "P.dpr") + "\": choose another name"},
        {"another unit of that name in the project", FDir / "money.pas",
         "The project \"" + (FDir / "P.dpr") + "\" has a unit money already (\"" +
             (FDir / "lib/Money.pas") + "\"): choose another name"},
    };
    // The rows share one open unit, so a row that changed its name, text or project would also
    // upset the rows after it.
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        FAnswer = row.answer;
        EXPECT_FALSE(unit->Save(true, true));
        EXPECT_EQ(FCore.LastError(), row.error);
        EXPECT_EQ(FDir.Listing(), listing); // no new file, no temporary left behind
        EXPECT_EQ(unit->GetFileName(), FDir / "Unit1.pas");
        // The buffer holds CR LF while Unit1 has LF, so the constant is normalised before the
        // comparison. An unchanged text means that the heading was not renamed ahead of the
        // failure.
        EXPECT_EQ(Visible(EditBufferOf(unit.Get())->Text()),
                  Visible(TEditBuffer::NormaliseLineEnds(Unit1)));
        EXPECT_EQ(ProjectText("P.dpr"), projectText);
        EXPECT_EQ(ReadAll(FDir.Path() / "Taken.pas"), "unit Taken;\n");
    }
    // With no one to answer the question, the save-as is cancelled.
    FCore.SetSaveAsPrompt(nullptr);
    EXPECT_FALSE(unit->Save(true, true));
    EXPECT_EQ(FDir.Listing(), listing);
}

TEST_F(CoreSave, SaveInPlaceKeepsLineEndsAndPermissions)
{
    struct TRow {
        const char* name;
        std::string file, saved;
    };
    // The text inserted below ends in LF in all three rows; on disk that line end has to become
    // the file's own, so the cr row expects {x} followed by a bare CR.
    const TRow rows[] = {
        {"lf", "unit A;\nend.\n", "{x}\nunit A;\nend.\n"},
        {"cr", "unit A;\rend.\r", "{x}\runit A;\rend.\r"},
        {"crlf", "unit A;\r\nend.\r\n", "{x}\r\nunit A;\r\nend.\r\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TTempDir dir;
        WriteAll(dir.Path() / "A.pas", row.file);
        fs::permissions(dir.Path() / "A.pas", fs::perms(0600));
        TWorkbenchCore core;
        auto m = core.OpenFile(dir / "A.pas");
        ASSERT_TRUE(m);
        // Saving with nothing to write counts as success, not failure.
        EXPECT_TRUE(m->Save(false, false)); // unmodified: nothing to do
        // A new writer starts at the beginning of the text, so {x} lands above the heading. It is
        // released with Reset before the save, as leaving the scope does in the insert helper of
        // the next test.
        auto w = ota::As<ota::IOTASourceEditor>(m->GetModuleFileEditor(0))->CreateUndoableWriter();
        w->Insert("{x}\n");
        w.Reset();
        ASSERT_TRUE(m->Save(false, false)) << core.LastError();
        EXPECT_EQ(Visible(ReadAll(dir.Path() / "A.pas")), Visible(row.saved));
        EXPECT_EQ(fs::status(dir.Path() / "A.pas").permissions() & fs::perms::all, fs::perms(0600));
        EXPECT_EQ(dir.Listing(), "A.pas");
        EXPECT_FALSE(EditBufferOf(m.Get())->Modified());
    }
}

TEST_F(CoreSave, SavingAMixedFileChangesOnlyTheEditedLines)
{
    // Mostly CR LF, with LF lines between.
    const std::string file = "unit Unit1;\n\r\ninterface\r\nuses A;\n\r\nimplementation\r\nend.\n";
    struct TRow {
        const char* name;
        std::function<void(ota::IOTASourceEditor*, TEditBuffer&)> edit;
        std::string saved;
    };
    // Inserts text before the first occurrence of before, which must be present. The offset counts
    // in the buffer's CR LF text and not in the file: "A;" is at 31 in the buffer but at 30 on
    // disk, where the first line ends in a single LF.
    const auto insert = [](ota::IOTASourceEditor* editor, TEditBuffer& buffer,
                           const std::string& before, const char* text) {
        auto w = editor->CreateUndoableWriter();
        w->CopyTo(int32_t(buffer.Text().find(before)));
        w->Insert(text);
    };
    // The file has four CR LF ends and three LF ends, so an added line gets CR LF. Lines that were
    // there keep theirs: after B is inserted, the uses line still ends in LF.
    const TRow rows[] = {
        {"saved unchanged", [](ota::IOTASourceEditor*, TEditBuffer&) {}, file},
        {"an insertion in one line",
         [&](ota::IOTASourceEditor* e, TEditBuffer& b) { insert(e, b, "A;", "B, "); },
         "unit Unit1;\n\r\ninterface\r\nuses B, A;\n\r\nimplementation\r\nend.\n"},
        {"a line inserted takes the most frequent line end",
         [&](ota::IOTASourceEditor* e, TEditBuffer& b) {
             insert(e, b, "implementation", "const X = 1;\n");
         },
         "unit Unit1;\n\r\ninterface\r\nuses A;\n\r\nconst X = 1;\r\nimplementation\r\nend.\n"},
        {"edited, then undone",
         [&](ota::IOTASourceEditor* e, TEditBuffer& b) {
             insert(e, b, "A;", "B,\n  ");
             insert(e, b, "end.", "begin\nend;\n");
             // Two inserts take two undos, as each writer makes one undo step. The first insert
             // split the uses line, so the undo must also bring back that line's LF. A failed
             // ASSERT leaves only the lambda, and the test goes on to the save.
             ASSERT_TRUE(b.Undo());
             ASSERT_TRUE(b.Undo());
         },
         file},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TTempDir dir;
        WriteAll(dir.Path() / "Unit1.pas", file);
        TWorkbenchCore core;
        auto m = core.OpenFile(dir / "Unit1.pas");
        ASSERT_TRUE(m);
        auto editor = ota::As<ota::IOTASourceEditor>(m->GetModuleFileEditor(0));
        row.edit(editor.Get(), *EditBufferOf(m.Get()));
        ASSERT_TRUE(m->Save(false, true)) << core.LastError();
        EXPECT_EQ(Visible(ReadAll(dir.Path() / "Unit1.pas")), Visible(row.saved));
    }
}

TEST_F(CoreSave, SaveAsOfAMixedUnitChangesOnlyItsHeading)
{
    // The heading itself ends in LF, the less frequent end here, so this also shows that a renamed
    // heading does not take CR LF from the majority.
    const std::string file = "unit Unit1;\n\r\ninterface\r\nuses A;\n\r\nimplementation\r\nend.\n";
    WriteAll(FDir.Path() / "Unit1.pas", file);
    auto unit = OpenUnit("Unit1.pas");
    FAnswer = FDir / "Main.pas";
    ASSERT_TRUE(unit->Save(true, true)) << FCore.LastError();
    EXPECT_EQ(Visible(ReadAll(FDir.Path() / "Main.pas")),
              Visible("unit Main;\n\r\ninterface\r\nuses A;\n\r\nimplementation\r\nend.\n"));
    // The heading's edit in the buffer keeps the other lines' ends too.
    ASSERT_TRUE(unit->Save(false, true)) << FCore.LastError();
    // The second save writes from the buffer after the rename; equal bytes show that the record of
    // line ends still matches the lines.
    EXPECT_EQ(Visible(ReadAll(FDir.Path() / "Main.pas")),
              Visible("unit Main;\n\r\ninterface\r\nuses A;\n\r\nimplementation\r\nend.\n"));
}

TEST_F(CoreSave, SaveAsOfAUnitWithAByteOrderMarkChangesItsHeading)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct TRow {
        // The heading has to be found behind the three bytes of the mark, and in the second row
        // behind a comment as well. The mark and the comment must come out unchanged.
        const char* name;
        std::string before, after;
    } rows[] = {
        {"LF", bom + "unit Unit1;\n\ninterface\n\nimplementation\n\nend.\n",
         bom + "unit Main;\n\ninterface\n\nimplementation\n\nend.\n"},
        {"CR LF, a comment first", bom + "{ Orders }\r\nunit Unit1;\r\ninterface\r\nend.\r\n",
         bom + "{ Orders }\r\nunit Main;\r\ninterface\r\nend.\r\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TTempDir dir;
        // Declared after dir, which the prompt's lambda holds by reference, so that the core and
        // its prompt are gone before dir is.
        TWorkbenchCore core;
        core.SetSaveAsPrompt(
            [&](const std::string&) -> std::optional<std::string> { return dir / "Main.pas"; });
        WriteAll(dir.Path() / "Unit1.pas", row.before);
        auto unit = core.OpenFile(dir / "Unit1.pas");
        ASSERT_TRUE(unit);
        ASSERT_TRUE(unit->Save(true, true)) << core.LastError();
        EXPECT_EQ(Visible(ReadAll(dir.Path() / "Main.pas")), Visible(row.after));
    }
}

TEST_F(CoreSave, ABinaryFormIsCopiedByteForByte)
{
    // The length is given because the data contains zero bytes: built from the pointer alone, the
    // string would end after TPF0. It has to be adjusted when the literal changes.
    const std::string form("TPF0\0\x06TForm1\x05Form1\r\n\x00\x00", 21);
    WriteAll(FDir.Path() / "Unit1.pas", Unit1);
    WriteAll(FDir.Path() / "Unit1.dfm", form);
    auto unit = OpenUnit("Unit1.pas");
    ASSERT_EQ(unit->GetModuleFileCount(), 2);
    // The binary form has a file editor but no source editor, so it offers no text to edit.
    EXPECT_FALSE(ota::Supports<ota::IOTASourceEditor>(unit->GetModuleFileEditor(1)));
    FAnswer = FDir / "Main.pas";
    ASSERT_TRUE(unit->Save(true, true)) << FCore.LastError();
    EXPECT_EQ(ReadAll(FDir.Path() / "Main.dfm"), form);
}

TEST_F(CoreSave, ANewModuleGetsCrLfAndSaveAllWritesOnlyWhatChanged)
{
    auto created =
        FCore.NewModule(FDir / "Unit2.pas", "unit Unit2;\ninterface\nimplementation\nend.\n");
    ASSERT_TRUE(created);
    WriteAll(FDir.Path() / "Other.pas", "unit Other;\n");
    auto other = FCore.OpenFile(FDir / "Other.pas");
    // The time is set back an hour so that a rewrite shows even where file times are coarse; a
    // file written twice within one tick would look untouched.
    fs::last_write_time(FDir.Path() / "Other.pas",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    // Read back instead of reusing the value set above, since the file system may round it.
    const auto otherTime = fs::last_write_time(FDir.Path() / "Other.pas");
    std::string error;
    ASSERT_TRUE(FCore.SaveAll(&error)) << error;
    // The new module was never edited through a writer and still counts as changed, so Save All
    // creates its file. With no file to take line ends from, LF in the given text becomes CR LF.
    EXPECT_EQ(Visible(ReadAll(FDir.Path() / "Unit2.pas")),
              Visible("unit Unit2;\r\ninterface\r\nimplementation\r\nend.\r\n"));
    EXPECT_EQ(fs::last_write_time(FDir.Path() / "Other.pas"), otherTime);
    EXPECT_FALSE(EditBufferOf(created.Get())->Modified());
}

} // namespace
} // namespace workbench::test

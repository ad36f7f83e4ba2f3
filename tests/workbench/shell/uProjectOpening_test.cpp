// Projects and groups opened through the action services, as an add-in's command opens them:
// the new group in the project manager, the active project's source in front.

#include "uDemoGroupTree.h"
#include "uShellTestUtil.h"

#include "workbench/shell/uEditorWidget.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uMessageView.h"
#include "workbench/shell/uProjectManager.h"
#include "workbench/shell/uWorkbench.h"

#include <QApplication>
#include <QDialog>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using namespace shelltest;
using workbench::TWorkbench;
namespace fs = std::filesystem;

// Only the last path component is kept, so the expected strings in the tables hold whatever
// temporary directory the test runs in. An empty path gives "-", the same mark RenderFront uses
// for a missing object.
std::string Name(const std::string& path)
{
    return path.empty() ? "-" : fs::path(path).filename().string();
}

// "tabs: A.pas Demo.dpr; front: Demo.dpr; current: Demo.dproj; top: Demo.dpr".
std::string RenderFront(TWorkbench& bench)
{
    // Front, current and top are asked from three places: the window, the module services and the
    // editor services. Put in one string, a disagreement between them shows in a single
    // comparison. They may differ rightly: a group without projects is current while a unit stays
    // in front.
    QTabWidget* tabs = bench.Window()->Editors();
    std::string out = "tabs:";
    for (int i = 0; i < tabs->count(); ++i)
        out += " " + tabs->tabText(i).toStdString();
    // Each of the three can be null when nothing is open, and is tested before use. An empty
    // workbench therefore renders as "tabs:; front: -; current: -; top: -".
    workbench::TEditorWidget* front = bench.Window()->CurrentEditor();
    auto current = ota::Service<ota::IOTAModuleServices>()->CurrentModule();
    auto top = ota::Service<ota::IOTAEditorServices>()->GetTopBuffer();
    out += "; front: " + (front ? Name(front->Editor()->GetFileName()) : "-");
    out += "; current: " + (current ? Name(current->GetFileName()) : "-");
    out += "; top: " + (top ? Name(top->GetFileName()) : "-");
    return out;
}

// What the add-in's command does: its modal dialog runs and is accepted, then the chosen file
// is opened through the services.
bool OpenAfterDialog(const std::function<bool(ota::IOTAActionServices&)>& open)
{
    QDialog dialog;
    // Queued before exec(), which blocks in its own event loop. The timer fires once that loop
    // runs, and accept() then lets exec() return. Started after exec() it would never be reached.
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Runs after the modal loop has ended but while the dialog object still exists, as in a
    // command handler that keeps its dialog on the stack.
    return open(*ota::Service<ota::IOTAActionServices>());
}

// Google Test builds a new fixture for each test, so each one works on its own copy of the demo
// and starts with an empty list of boxes. FBoxes answers IDOK until a test sets another answer.
class ProjectOpeningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy is made first, as the tests change, remove and lock files in it. FDemo has no
        // trailing slash; Demo() adds it.
        CopyDemo(FDir.Path());
        FDemo = (FDir.Path() / "Demo").string();
        FOther = (FDir.Path() / "lib" / "Demo.Money.pas").string();
    }
    std::string Demo(const char* name) const { return FDemo + "/" + name; }

    TTempDir FDir;
    TRecordedBoxes FBoxes;
    std::string FDemo, FOther;
};

TEST_F(ProjectOpeningTest, TheActiveProjectsSourceComesToTheFront)
{
    // Every row expects Demo.Money.pas as the first tab, since it is opened before the project. A
    // source opened behind it would give the right tabs but the wrong front.
    struct {
        const char* name;
        const char* file;
        bool asGroup; // OpenFile, else OpenProject with a new group
        std::string tree;
        const char* front;
    } rows[] = {
        {"program: it opens as the msbuild project beside it", "Demo.dpr", false,
         "ProjectGroup1.groupproj\n"
         "  Demo.dproj *\n"
         "    uCustomers.pas\n"
         "    uOrders.pas\n"
         "    uMainForm.pas\n",
         "tabs: Demo.Money.pas Demo.dpr; front: Demo.dpr; current: Demo.dproj; top: Demo.dpr"},
        {"program without an msbuild project beside it", "Solo.dpr", false,
         "ProjectGroup1.groupproj\n"
         "  Solo.dpr *\n"
         "    uCustomers.pas\n",
         "tabs: Demo.Money.pas Solo.dpr; front: Solo.dpr; current: Solo.dpr; top: Solo.dpr"},
        {"msbuild project: its source is the program beside it", "DemoTests.dproj", false,
         "ProjectGroup1.groupproj\n"
         "  DemoTests.dproj *\n"
         "    uCustomers.pas\n"
         "    uOrders.pas\n",
         "tabs: Demo.Money.pas DemoTests.dpr; front: DemoTests.dpr; current: DemoTests.dproj; "
         "top: DemoTests.dpr"},
        {"make-file group: its programs open as their msbuild projects", "Demo.bpg", true,
         DemoGroupTree("Demo.bpg"),
         "tabs: Demo.Money.pas Demo.dpr; front: Demo.dpr; current: Demo.dproj; top: Demo.dpr"},
        {"xml group", "Demo.groupproj", true, DemoGroupTree("Demo.groupproj"),
         "tabs: Demo.Money.pas Demo.dpr; front: Demo.dpr; current: Demo.dproj; top: Demo.dpr"},
    };
    // Written into this test's copy, with one unit in its uses clause, which is why the expected
    // tree has a single line below Solo.dpr.
    FDir.Write("Demo/Solo.dpr",
               "program Solo;\r\n\r\nuses\r\n  uCustomers in 'uCustomers.pas';\r\n\r\n"
               "begin\r\nend.\r\n");
    for (const auto& row : rows) {
        // Both routes must end in the same tree and front, so the five rows make ten runs.
        // OpenPath is given just the path: row.asGroup matters to the add-in's route alone.
        for (const bool commandLine : {false, true}) {
            SCOPED_TRACE(std::string(row.name) +
                         (commandLine ? ", from the command line" : ", by an add-in"));
            // A new workbench for each run, so tabs, modules and the group of the run before
            // cannot satisfy the checks.
            TWorkbench bench(Plain());
            ASSERT_TRUE(bench.Core().OpenFile(FOther)); // another editor is in front first
            const std::string file = Demo(row.file);
            if (commandLine) {
                EXPECT_TRUE(bench.Window()->OpenPath(file));
            } else {
                EXPECT_TRUE(OpenAfterDialog([&](ota::IOTAActionServices& actions) {
                    return row.asGroup ? actions.OpenFile(file) : actions.OpenProject(file, true);
                })) << bench.Core().LastError();
                // The accepted dialog must no longer count as the active modal widget once the
                // open has returned, nor may the open leave another one up.
                EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            }
            // In the rendered tree the first line is the group, projects are indented by two
            // spaces and their units by four, and "*" marks the active project.
            EXPECT_EQ(bench.Window()->ProjectManager()->Render().toStdString(), row.tree);
            EXPECT_EQ(RenderFront(bench), row.front);
        }
    }
    // The list is not cleared between runs, so a box shown in one of the ten fails here.
    EXPECT_TRUE(FBoxes.Asked.empty());
}

TEST_F(ProjectOpeningTest, AnOpenSourceComesToTheFrontWithoutASecondTab)
{
    // The tab order tells the two cases apart. A source whose tab was kept stays first, before
    // Demo.Money.pas; one whose tab was closed gets a new tab after it.
    struct {
        const char* name;
        const char* file;
        bool asGroup;
        bool closeSourceTab; // before opening again: the project stays open, its tab goes
        const char* front;
    } rows[] = {
        {"project behind another editor", "Demo.dpr", false, false,
         "tabs: Demo.dpr Demo.Money.pas; front: Demo.dpr; current: Demo.dproj; top: Demo.dpr"},
        {"group behind another editor", "Demo.bpg", true, false,
         "tabs: Demo.dpr Demo.Money.pas; front: Demo.dpr; current: Demo.dproj; top: Demo.dpr"},
        {"project whose source tab was closed", "Demo.dpr", false, true,
         "tabs: Demo.Money.pas Demo.dpr; front: Demo.dpr; current: Demo.dproj; top: Demo.dpr"},
        {"group whose source tab was closed", "Demo.groupproj", true, true,
         "tabs: Demo.Money.pas Demo.dpr; front: Demo.dpr; current: Demo.dproj; top: Demo.dpr"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TWorkbench bench(Plain());
        const std::string file = Demo(row.file);
        // Kept as one lambda because the same open is made three times: on an empty workbench,
        // behind another editor, and with the source already in front.
        auto open = [&](ota::IOTAActionServices& actions) {
            return row.asGroup ? actions.OpenFile(file) : actions.OpenProject(file, true);
        };
        ASSERT_TRUE(OpenAfterDialog(open));
        QTabWidget* tabs = bench.Window()->Editors();
        // The tab closed below is addressed by index 0, which is the project's source only while
        // it is the single tab.
        ASSERT_EQ(tabs->count(), 1);
        // Counted before Demo.Money.pas is opened. That unit adds one module, hence modules + 1
        // later; a project or group loaded again beside the first would add more.
        const auto modules = bench.Core().ModuleCount();
        const auto project = bench.Core().CurrentModule();
        // Emits the signal a tab's close button sends, so the window's own handling of it runs.
        if (row.closeSourceTab)
            emit tabs->tabCloseRequested(0);
        ASSERT_TRUE(bench.Core().OpenFile(FOther));

        EXPECT_TRUE(OpenAfterDialog(open));
        EXPECT_EQ(RenderFront(bench), row.front);
        EXPECT_EQ(bench.Core().ModuleCount(), modules + 1) << "nothing opened a second time";
        // The same object, not just the same file name: reopening must bring back the loaded
        // project instead of replacing it.
        EXPECT_EQ(bench.Core().CurrentModule().Get(), project.Get());

        // Already in front, it stays there alone.
        EXPECT_TRUE(OpenAfterDialog(open));
        EXPECT_EQ(RenderFront(bench), row.front);
    }
    EXPECT_TRUE(FBoxes.Asked.empty());
}

TEST_F(ProjectOpeningTest, TheSourceTabIsShownAgainWhenItWasTheLastOneClosed)
{
    TWorkbench bench(Plain());
    ASSERT_TRUE(ota::Service<ota::IOTAActionServices>()->OpenFile(Demo("Demo.bpg")));
    emit bench.Window()->Editors()->tabCloseRequested(0);
    // With no tab left there is no current editor, so the next open has to create the tab rather
    // than switch to one.
    ASSERT_EQ(bench.Window()->Editors()->count(), 0);
    ASSERT_TRUE(bench.Core().FindModule(Demo("Demo.dpr"))) << "closing its tab keeps the project";

    // The project was loaded through Demo.bpg and is now asked for by its source's name. The
    // result must still be Demo.dproj as the current module, with one tab for Demo.dpr.
    EXPECT_TRUE(ota::Service<ota::IOTAActionServices>()->OpenProject(Demo("Demo.dpr"), true));
    EXPECT_EQ(RenderFront(bench),
              "tabs: Demo.dpr; front: Demo.dpr; current: Demo.dproj; top: Demo.dpr");
}

TEST_F(ProjectOpeningTest, AMissingSourceOpensNoTab)
{
    // Demo.dproj stays on disk, so the group's entry still has a project file but no program to
    // show. The active mark then falls to DemoTests.dproj.
    fs::remove(Demo("Demo.dpr"));
    // Gone.dpr is never written, so this project file can be read while the source it names
    // cannot.
    const std::string noSource = FDir.Write(
        "NoSource.dproj",
        "<Project><PropertyGroup><MainSource>Gone.dpr</MainSource></PropertyGroup></Project>");
    // A group whose project list is empty still opens: it becomes the current module, but with no
    // source to show, the editor in front stays as it was.
    const std::string noProjects = FDir.Write("Empty.bpg", "PROJECTS =\n\ndefault: $(PROJECTS)\n");
    struct {
        const char* name;
        std::string file;
        bool asGroup;
        bool opens;
        const char* tree;
        const char* front;
    } rows[] = {
        {"project without its source", noSource, false, false, "",
         "tabs: Demo.Money.pas; front: Demo.Money.pas; current: Demo.Money.pas; top: Demo.Money.pas"},
        {"group: the project without a source is left out", Demo("Demo.bpg"), true, true,
         "Demo.bpg\n"
         "  DemoTests.dproj *\n"
         "    uCustomers.pas\n"
         "    uOrders.pas\n",
         "tabs: Demo.Money.pas DemoTests.dpr; front: DemoTests.dpr; current: DemoTests.dproj; "
         "top: DemoTests.dpr"},
        {"group without projects", noProjects, true, true, "Empty.bpg\n",
         "tabs: Demo.Money.pas; front: Demo.Money.pas; current: Empty.bpg; top: Demo.Money.pas"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TWorkbench bench(Plain());
        ASSERT_TRUE(bench.Core().OpenFile(FOther));
        EXPECT_EQ(OpenAfterDialog([&](ota::IOTAActionServices& actions) {
                      return row.asGroup ? actions.OpenFile(row.file)
                                         : actions.OpenProject(row.file, true);
                  }),
                  row.opens);
        // When the open fails the tree must be empty, so no new group may be left behind by the
        // project that did not load.
        EXPECT_EQ(bench.Window()->ProjectManager()->Render().toStdString(), row.tree);
        EXPECT_EQ(RenderFront(bench), row.front);
    }
    // The caller is told false; the user is told why, as the IDE tells them when an add-in's
    // open fails.
    ASSERT_EQ(FBoxes.Asked.size(), 1u);
    EXPECT_NE(FBoxes.Asked[0].Text.find("NoSource.dproj"), std::string::npos)
        << FBoxes.Asked[0].Text;
}

// The messages are about the group they came with: opening another group clears them, opening a
// unit does not.
TEST_F(ProjectOpeningTest, AnotherGroupStartsWithNoMessages)
{
    TWorkbench bench(Plain());
    auto messages = ota::Service<ota::IOTAMessageServices>();
    // Counts the messages in the core and the rows in the view together, so clearing one without
    // the other shows up.
    const auto shown = [&bench] {
        return std::to_string(bench.Core().Messages().size()) + " in the core, " +
               std::to_string(bench.Window()->MessageView()->count()) + " shown";
    };
    ASSERT_TRUE(bench.Core().OpenFile(Demo("Demo.bpg")));
    messages->AddToolMessage(Demo("uOrders.pas"), "about Demo.bpg", "Rename Unit", 3, 1);
    ASSERT_EQ(shown(), "1 in the core, 1 shown");
    ASSERT_TRUE(bench.Core().OpenFile(FOther));
    EXPECT_EQ(shown(), "1 in the core, 1 shown");
    struct {
        const char* name;
        bool asGroup;
        std::string file;
    } rows[] = {{"a group file", true, Demo("Demo.groupproj")},
                {"a project in a new group", false, Demo("DemoTests.dproj")}};
    // The rows share one workbench and run in order, so the second replaces the group opened by
    // the first. Before the first open there are two messages, the one about Demo.bpg and the one
    // added here; before the second there is one. Both must end at 0.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        messages->AddToolMessage(Demo("uOrders.pas"), "about the group before", "Rename Unit", 3,
                                 1);
        EXPECT_TRUE(OpenAfterDialog([&](ota::IOTAActionServices& actions) {
            return row.asGroup ? actions.OpenFile(row.file) : actions.OpenProject(row.file, true);
        }));
        EXPECT_EQ(shown(), "0 in the core, 0 shown");
    }
    EXPECT_TRUE(FBoxes.Asked.empty());
}

TEST_F(ProjectOpeningTest, ReplacingTheGroupAsksAboutItsUnsavedProjects)
{
    // Demo.bpg is open with its Demo.dproj edited (in its source, Demo.dpr); the open that
    // replaces the group asks first.
    struct {
        const char* name;
        int answer;
        bool commandLine; // OpenPath of Demo.groupproj, else an add-in's OpenProject(DemoTests)
        bool readOnly;
        bool opens;
        bool saved;
        const char* group; // the project manager's group afterwards
        const char* asked; // the message boxes after the question, "" for none
    } rows[] = {
        {"cancel, by an add-in", platform::IDCANCEL, false, false, false, false, "Demo.bpg", ""},
        {"cancel, from the command line: no error after it", platform::IDCANCEL, true, false, false,
         false, "Demo.bpg", ""},
        {"no, by an add-in", platform::IDNO, false, false, true, false, "ProjectGroup1.groupproj",
         ""},
        {"yes, from the command line", platform::IDYES, true, false, true, true, "Demo.groupproj",
         ""},
        {"yes, but the file is read-only: the failure shown", platform::IDYES, true, true, false,
         false, "Demo.bpg",
         "Cannot write \"%D\": the file is read-only; opening \"%G\" was cancelled"},
    };
    // Kept to compare with the file after each row and to put it back, since the row that saves
    // changes it on disk.
    const std::string original = ReadFile(Demo("Demo.dpr"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Mode 0444 lets the project load but makes the save fail, which is the case where the
        // user answers yes and the open must still be called off.
        fs::permissions(Demo("Demo.dpr"), row.readOnly ? fs::perms(0444) : fs::perms(0644));
        TWorkbench bench(Plain());
        ASSERT_TRUE(bench.Window()->OpenPath(Demo("Demo.bpg")));
        // Asked for by the name of the source, the core gives the project itself. The pointer is
        // compared further down to tell whether this project survived.
        auto project = bench.Core().FindModule(Demo("Demo.dpr"));
        // The writer inserts at the start of the buffer, so a saved file is exactly "{edited}"
        // followed by the original text. Nothing is written to disk yet.
        ota::As<ota::IOTASourceEditor>(project->GetModuleFileEditor(0))
            ->CreateUndoableWriter()
            ->Insert("{edited}");
        // Cleared after the group is open, so that Asked[0] is the first box of the open under
        // test. The answer is returned to every box that follows, including an error box.
        FBoxes.Asked.clear();
        FBoxes.Answer = row.answer;

        const bool opened = row.commandLine
                                ? bench.Window()->OpenPath(Demo("Demo.groupproj"))
                                : OpenAfterDialog([&](ota::IOTAActionServices& actions) {
                                      return actions.OpenProject(Demo("DemoTests.dpr"), true);
                                  });
        EXPECT_EQ(opened, row.opens);
        ASSERT_FALSE(FBoxes.Asked.empty());
        // The file written in, as the question about several files lists it.
        EXPECT_EQ(FBoxes.Asked[0].Text, "Save changes to Demo.dpr?");
        EXPECT_EQ(FBoxes.Asked[0].Caption, "Workbench");
        EXPECT_EQ(FBoxes.Asked[0].Flags, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
        std::string after;
        // Starts at 1 to pass over the question. Several boxes would be joined with " | ", so an
        // extra one makes the comparison fail.
        for (size_t i = 1; i < FBoxes.Asked.size(); ++i)
            after += (after.empty() ? "" : " | ") + FBoxes.Asked[i].Text;
        std::string expected = row.asked;
        // The full paths are known only at run time, so the table holds marks of two characters:
        // "%D" becomes the path of Demo.dpr and "%G" that of Demo.groupproj. Rows without marks
        // stay as they are.
        for (const auto& [mark, file] :
             {std::pair{"%D", "Demo.dpr"}, std::pair{"%G", "Demo.groupproj"}})
            if (size_t at = expected.find(mark); at != std::string::npos)
                expected.replace(at, 2, Demo(file));
        EXPECT_EQ(after, expected);
        const std::string tree = bench.Window()->ProjectManager()->Render().toStdString();
        // Only the first line, the group's name, is compared; the projects below it are covered by
        // other tests.
        EXPECT_EQ(tree.substr(0, tree.find('\n')), row.group);
        EXPECT_EQ(ReadFile(Demo("Demo.dpr")), (row.saved ? "{edited}" : "") + original);
        // The edited project is closed when the open goes through; a Demo.dproj open then is
        // the new group's.
        auto dproj = bench.Core().FindModule(Demo("Demo.dproj"));
        // The old project must still be the one found exactly when the open did not go through.
        // After "no" the new group holds DemoTests alone, so the lookup gives null, which also
        // differs from the old project.
        EXPECT_EQ(dproj.Get() == project.Get(), !row.opens);
        EXPECT_EQ(bench.Core().FindModule(Demo("Demo.dpr")).Get(), dproj.Get())
            << "the project is found by its source's name";
        // The group read after the question: its Demo.dproj shows what was saved.
        if (dproj && dproj.Get() != project.Get()) {
            // Reached just in the "yes" row that succeeds, where Demo.groupproj brings a
            // Demo.dproj of its own. A group read before the save would show the text without
            // "{edited}".
            EXPECT_EQ(workbench::EditBufferOf(dproj.Get())->Text().rfind("{edited}", 0) == 0,
                      row.saved);
        }
        // Write permission comes back first, since the 0444 file could not be opened for the
        // rewrite. The next row then starts from the original text.
        fs::permissions(Demo("Demo.dpr"), fs::perms(0644));
        std::ofstream(Demo("Demo.dpr"), std::ios::binary) << original;
    }
}

} // namespace

namespace {

TEST_F(ProjectOpeningTest, AGroupIsShownItemByItemAsARebuildShowsIt)
{
    // The tree follows a group's projects as they open, one item each: what it shows must be
    // what rebuilding it from the core shows, a project named twice and one that cannot be read
    // included, and closing the group empties it.
    for (const char* id : {"1", "2", "3"})
        FDir.Write(std::string("Group/P") + id + ".dpr",
                   std::string("program P") + id + ";\n\nuses\n  U" + id + " in 'U" + id +
                       ".pas',\n  Shared in 'Shared.pas';\n\nbegin\nend.\n");
    std::string rules;
    // P1 appears twice, as in the PROJECTS line below, and Missing gets a rule although no
    // Missing.dpr is written.
    for (const char* name : {"P1", "P2", "P1", "Missing", "P3"})
        rules += std::string(name) + ".exe: " + name + ".dpr\n  $(DCC)\n\n";
    const std::string group = FDir.Write(
        "Group/Three.bpg",
        "VERSION = BWS.01\nPROJECTS = P1.exe P2.exe P1.exe Missing.exe P3.exe\n\n" + rules);
    TWorkbench bench(Plain());
    workbench::TProjectManager& tree = *bench.Window()->ProjectManager();
    ASSERT_TRUE(bench.Window()->OpenPath(group));
    const std::string shown = tree.Render().toStdString();
    // Five entries give three items: the second P1 adds none and Missing is left out. Shared.pas
    // is listed under each project that uses it.
    EXPECT_EQ(shown, "Three.bpg\n"
                     "  P1.dpr *\n    U1.pas\n    Shared.pas\n"
                     "  P2.dpr\n    U2.pas\n    Shared.pas\n"
                     "  P3.dpr\n    U3.pas\n    Shared.pas\n");
    for (int i = 0; i < tree.topLevelItem(0)->childCount(); ++i)
        EXPECT_TRUE(tree.topLevelItem(0)->child(i)->isExpanded()) << i;
    // Refresh() rebuilds the tree from the core, so equal text proves that adding items one by one
    // gave the same result.
    tree.Refresh();
    EXPECT_EQ(tree.Render().toStdString(), shown);

    bench.Core().CloseModule(bench.Core().FindModule(group).Get());
    // Pending events are run before the check, so work the close has put off to the event loop is
    // done by then.
    QApplication::processEvents();
    EXPECT_EQ(tree.Render().toStdString(), "");
}

// A project file with a document type declaration opens nothing: one error box names it, at
// once, however many entities it would expand.
TEST_F(ProjectOpeningTest, AProjectFileWithADocumentTypeIsRefusedWithOneBox)
{
    std::string references;
    // The text is 200,000 × 3 = 600,000 characters, but with an entity of 4,000 characters it
    // would expand to 800,000,000.
    for (int i = 0; i < 200000; ++i)
        references += "&e;";
    std::string dproj;
    {
        std::ifstream in(Demo("Demo.dproj"), std::ios::binary);
        dproj.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The first row has a "[" inside a quoted literal, where it does not open an internal subset.
    // The second changes dproj in place: 15 is the length of "<PropertyGroup>", which is written
    // back with the note after it.
    const struct {
        const char* name;
        std::string file;
    } rows[] = {
        {"a Lazarus project with a bracket in its system literal",
         FDir.Write("Demo/Greeter.lpi", "<?xml version=\"1.0\"?>\n<!DOCTYPE CONFIG SYSTEM \"[\">\n"
                                        "<CONFIG><ProjectOptions/></CONFIG>\n")},
        {"an msbuild project with an entity repeated 200,000 times",
         FDir.Write("Demo/Entities.dproj",
                    "<!DOCTYPE Project [<!ENTITY e \"" + std::string(4000, 'x') + "\">]>\n" +
                        dproj.replace(dproj.find("<PropertyGroup>"), 15,
                                      "<PropertyGroup><Note>" + references + "</Note>"))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TWorkbench bench(Plain());
        // Cleared for each row, so the count of one below applies to each file by itself.
        FBoxes.Asked.clear();
        EXPECT_FALSE(bench.Window()->OpenPath(row.file));
        ASSERT_EQ(FBoxes.Asked.size(), 1u);
        EXPECT_EQ(FBoxes.Asked[0].Text, "\"" + row.file +
                                            "\" is not read: project files with a document type "
                                            "declaration (<!DOCTYPE>) are refused");
        EXPECT_EQ(FBoxes.Asked[0].Flags, platform::MB_OK | platform::MB_ICONERROR);
        EXPECT_EQ(bench.Window()->ProjectManager()->Render().toStdString(), "");
        EXPECT_EQ(RenderFront(bench), "tabs:; front: -; current: -; top: -");
    }
}

} // namespace

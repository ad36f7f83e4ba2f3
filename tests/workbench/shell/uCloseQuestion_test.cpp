// Several modified files about to be closed, at exit or when another project group replaces the
// open one: one question lists them all, answered with real keys; Save All saves each, Discard
// drops them, Cancel keeps everything open and as typed.
#include "uShellTestUtil.h"

#include "tests/dialogs/uModalDriver.h"

#include "workbench/core/uEditBuffer.h"
#include "workbench/shell/uEditorWidget.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uWorkbench.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace shelltest;
using workbench::TWorkbench;

struct TAnswer {
    const char* name;
    std::function<void(QMessageBox&)> press; // real keys into the box
    bool saved, closed;
};

// Save All is the default button, Cancel the escape one; Discard is reached as a keyboard user
// reaches it: the button focused, then Space.
const TAnswer cAnswers[] = {
    {"Save All", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, true, true},
    {"Discard",
     [](QMessageBox& box) {
         QAbstractButton* discard = box.button(QMessageBox::Discard);
         ASSERT_NE(discard, nullptr);
         discard->setFocus();
         QTest::keyClick(discard, Qt::Key_Space);
     },
     false, true},
    {"Cancel", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false, false},
};

class CloseQuestionTest : public ::testing::Test {
protected:
    // Types `typed` at the start of the module's source with real keys, as the user would.
    static void TypeInto(TWorkbench& bench, const std::string& file, const char* typed)
    {
        auto module = bench.Core().FindModule(file);
        ASSERT_TRUE(module) << file;
        workbench::TEditorWidget* page =
            bench.Window()->EditorPage(module->GetModuleFileEditor(0).Get());
        ASSERT_NE(page, nullptr) << file;
        bench.Window()->ShowEditor(page->Editor());
        QTest::keyClicks(page, typed);
        ASSERT_TRUE(page->Buffer()->Modified()) << file;
    }

    // Runs `command`, answering the one question it asks with `answer`; the question's list of
    // files, "" when none was asked.
    static std::string RunAsked(const TAnswer& answer, const std::function<void()>& command)
    {
        std::string listed;
        const bool asked = RunAnswering(
            [&](QWidget& dialog) {
                auto* box = qobject_cast<QMessageBox*>(&dialog);
                ASSERT_NE(box, nullptr) << "not a message box";
                EXPECT_EQ(box->text().toStdString(), "Save changes to these files?");
                listed = box->informativeText().replace('\n', ' ').toStdString();
                answer.press(*box);
            },
            command);
        return asked ? listed : "";
    }

    TTempDir FDir;
    TRecordedBoxes FBoxes; // any other box is recorded, and fails the test below
};

TEST_F(CloseQuestionTest, ExitAsksOnceAboutAllModifiedFiles)
{
    const char* const units[] = {"A.pas", "B.pas", "C.pas"};
    for (const TAnswer& answer : cAnswers) {
        SCOPED_TRACE(answer.name);
        TWorkbench bench(Plain());
        bench.Window()->show();
        for (const char* unit : units) {
            const std::string text = std::string("unit ") + unit[0] + ";\nend.\n";
            ASSERT_TRUE(bench.Window()->OpenPath(FDir.Write(unit, text)));
            TypeInto(bench, (FDir.Path() / unit).string(), "{x}");
        }
        bool closed = false;
        EXPECT_EQ(RunAsked(answer, [&] { closed = bench.Window()->close(); }), "A.pas B.pas C.pas");
        EXPECT_EQ(closed, answer.closed);
        for (const char* unit : units) {
            const std::string text = std::string("unit ") + unit[0] + ";\nend.\n";
            EXPECT_EQ(ReadFile(FDir.Path() / unit), answer.saved ? "{x}" + text : text) << unit;
            // Cancel loses nothing: the typed text is still there, still to be saved.
            auto module = bench.Core().FindModule((FDir.Path() / unit).string());
            ASSERT_TRUE(module) << unit;
            const workbench::TEditBuffer* buffer = workbench::EditBufferOf(module.Get());
            EXPECT_EQ(buffer->Text().substr(0, 3), "{x}") << unit;
            EXPECT_EQ(buffer->Modified(), !answer.saved) << unit;
        }
    }
    EXPECT_TRUE(FBoxes.Asked.empty()) << FBoxes.Asked.front().Text;
}

TEST_F(CloseQuestionTest, AnotherGroupAsksOnceAboutTheModifiedProjectsOfTheOpenOne)
{
    std::string projects, rules;
    for (const char* id : {"1", "2", "3"}) {
        const std::string name = std::string("P") + id;
        projects += " " + name + ".exe";
        rules += name + ".exe: " + name + ".dpr\n  $(DCC)\n\n";
    }
    const std::string group = FDir.Write("G.bpg", "PROJECTS =" + projects + "\n\n" + rules);
    FDir.Write("R.dpr", "program R;\n\nbegin\nend.\n");
    const std::string other = FDir.Write("H.bpg", "PROJECTS = R.exe\n\nR.exe: R.dpr\n  $(DCC)\n");
    for (const TAnswer& answer : cAnswers) {
        SCOPED_TRACE(answer.name);
        for (const char* id : {"1", "2", "3"})
            FDir.Write(std::string("P") + id + ".dpr",
                       std::string("program P") + id + ";\n\nbegin\nend.\n");
        TWorkbench bench(Plain());
        bench.Window()->show();
        ASSERT_TRUE(bench.Window()->OpenPath(group));
        for (const char* id : {"1", "2", "3"})
            TypeInto(bench, (FDir.Path() / (std::string("P") + id + ".dpr")).string(), "{x}");
        bool opened = false;
        EXPECT_EQ(RunAsked(answer, [&] { opened = bench.Window()->OpenPath(other); }),
                  "P1.dpr P2.dpr P3.dpr");
        EXPECT_EQ(opened, answer.closed);
        EXPECT_EQ(bench.Core().FindModule(group) == nullptr, answer.closed);
        for (const char* id : {"1", "2", "3"}) {
            const std::string name = std::string("P") + id;
            const std::string text = "program " + name + ";\n\nbegin\nend.\n";
            EXPECT_EQ(ReadFile(FDir.Path() / (name + ".dpr")), answer.saved ? "{x}" + text : text);
            if (!answer.closed) {
                auto module = bench.Core().FindModule((FDir.Path() / (name + ".dpr")).string());
                ASSERT_TRUE(module) << name;
                EXPECT_EQ(workbench::EditBufferOf(module.Get())->Text().substr(0, 3), "{x}");
            }
        }
    }
    EXPECT_TRUE(FBoxes.Asked.empty()) << FBoxes.Asked.front().Text;
}

// A unit saved under a new name changes the entry in its project's own file too (.dproj,
// .lpi): that file is listed and saved with the rest, and Discard is asked about it even when
// the project's source did not change.
TEST_F(CloseQuestionTest, TheProjectFileASaveAsChangedIsListed)
{
    const std::string lpr = "program P;\n\nbegin\nend.\n";
    const std::string dpr = "program D;\n\nuses\n  Extra in 'Extra.pas';\n\nbegin\nend.\n";
    const std::string dproj =
        "<Project>\n  <ItemGroup>\n    <DCCReference Include=\"Extra.pas\" />\n"
        "  </ItemGroup>\n</Project>\n";
    const std::string lpi =
        "<?xml version=\"1.0\"?>\n<CONFIG>\n  <ProjectOptions>\n    <Units>\n"
        "      <Unit><Filename Value=\"P.lpr\"/><IsPartOfProject Value=\"True\"/></Unit>\n"
        "      <Unit><Filename Value=\"Extra.pas\"/><IsPartOfProject Value=\"True\"/></Unit>\n"
        "    </Units>\n  </ProjectOptions>\n</CONFIG>\n";
    struct TRow {
        const char* name;
        std::vector<std::pair<const char*, std::string>> files; // the project file first
        std::string listed;
        std::vector<std::string> changed; // the files a save writes
    } rows[] = {
        {"an MSBuild project: its source and its project file",
         {{"D.dproj", dproj}, {"D.dpr", dpr}},
         "D.dpr D.dproj",
         {"D.dproj", "D.dpr"}},
        {"a Lazarus project whose program does not name the unit",
         {{"P.lpi", lpi}, {"P.lpr", lpr}},
         "Save changes to P.lpi?",
         {"P.lpi"}},
    };
    for (const TRow& row : rows)
        for (const TAnswer& answer : {cAnswers[0], cAnswers[1]}) {
            SCOPED_TRACE(std::string(row.name) + ", " + answer.name);
            TTempDir dir;
            for (const auto& [name, text] : row.files)
                dir.Write(name, text);
            dir.Write("Extra.pas", "unit Extra;\n\ninterface\n\nimplementation\n\nend.\n");
            TWorkbench bench(Plain());
            bench.Window()->show();
            const std::string project = (dir.Path() / row.files.front().first).string();
            ASSERT_TRUE(bench.Window()->OpenPath(project));
            auto unit = bench.Core().OpenFile((dir.Path() / "Extra.pas").string());
            ASSERT_TRUE(unit);
            std::string error;
            ASSERT_TRUE(bench.Core().SaveModuleAs(unit.Get(), "Spare.pas", &error)) << error;
            bool closed = false;
            // One file is asked about on its own, a list of them in one box.
            FBoxes.Answer = answer.saved ? platform::IDYES : platform::IDNO;
            std::string asked = RunAsked(answer, [&] { closed = bench.Window()->close(); });
            if (asked.empty() && FBoxes.Asked.size() == 1) {
                asked = FBoxes.Asked.front().Text;
                FBoxes.Asked.clear();
            }
            EXPECT_EQ(asked, row.listed);
            EXPECT_TRUE(closed);
            for (const auto& [name, text] : row.files) {
                const bool changed =
                    answer.saved &&
                    std::find(row.changed.begin(), row.changed.end(), name) != row.changed.end();
                const std::string now = ReadFile(dir.Path() / name);
                EXPECT_EQ(now == text, !changed) << name;
                EXPECT_EQ(now.find("Spare") != std::string::npos, changed) << name;
            }
        }
    EXPECT_TRUE(FBoxes.Asked.empty()) << FBoxes.Asked.front().Text;
}

} // namespace

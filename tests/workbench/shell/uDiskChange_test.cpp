// Files that another program changes on disk while the workbench has them open: the command line's
// rename corrects a unit typed in but not saved; Ctrl+S (or Save All) asks before it writes over
// that correction, and each answer, given with real keys, leaves the file on disk it promises.
#include "uShellTestUtil.h"

#include "tests/cli/uTessalyProcess.h"
#include "tests/dialogs/uModalDriver.h"

#include "workbench/core/uEditBuffer.h"
#include "workbench/shell/uDiskWatch.h"
#include "workbench/shell/uEditorWidget.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uWorkbench.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace shelltest;
using workbench::TEditorWidget;
using workbench::TWorkbench;

// A copy of the Lazarus console sample open in a workbench of its own, its project in front.
class TScene {
public:
    TScene() : FBench(Plain()), FWindow(*FBench.Window())
    {
        fs::copy(fs::path(TESSALY_SOURCE_DIR) / "examples/lazarus/console", FDir.Path(),
                 fs::copy_options::recursive);
        FWindow.show();
        FWindow.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&FWindow));
        EXPECT_TRUE(FWindow.OpenPath(Path("Greeter.lpi")));
    }

    std::string Path(const std::string& name) const { return (FDir.Path() / name).string(); }
    workbench::TDiskWatch& Watch() { return *FWindow.DiskWatch(); }
    // The files the open project lists, relative to its folder.
    std::string ProjectUnits()
    {
        auto project =
            ota::Supports<ota::IOTAProject>(FBench.Core().FindModule(Path("Greeter.lpi")));
        std::string units;
        for (int32_t i = 0; project && i < project->GetModuleCount(); ++i)
            units += (units.empty() ? "" : " ") + fs::path(project->GetModule(i)->GetFileName())
                                                      .lexically_relative(FDir.Path())
                                                      .generic_string();
        return units;
    }

    // The page of `name` (opened when it is not), in front, the cursor at its start.
    TEditorWidget* Page(const std::string& name)
    {
        auto module = FBench.Core().FindModule(Path(name));
        if (!module && FWindow.OpenPath(Path(name)))
            module = FBench.Core().FindModule(Path(name));
        if (!module)
            return nullptr;
        TEditorWidget* page = FWindow.EditorPage(module->GetModuleFileEditor(0).Get());
        FWindow.ShowEditor(page->Editor());
        page->GoTo(1, 1);
        return page;
    }

    // The command line renames greeting.pas, correcting shout.pp, Greeter.lpr and Greeter.lpi on
    // disk behind the workbench.
    void RenameFromTheCommandLine()
    {
        const TProcessRun run =
            RunProgram(QString(TESSALY_CLI),
                       {"rename-unit", "--project", "Greeter.lpi", "greeting.pas", "Hello"},
                       QString::fromStdString(FDir.Path().string()));
        ASSERT_EQ(run.Status, 0) << run.Err;
        ASSERT_NE(ReadFile(Path("shout.pp")).find("  Hello;"), std::string::npos);
        ASSERT_NE(ReadFile(Path("Greeter.lpr")).find("  Hello, Shout"), std::string::npos);
    }

    // Waits for the watch to follow the files opened: their changes come as its events then.
    void Settle()
    {
        QSignalSpy checked(&Watch(), &workbench::TDiskWatch::Checked);
        EXPECT_TRUE(checked.wait(5000));
    }

    // Lets the watch's looks run until `done` holds: true when it did.
    bool WaitForWatch(const std::function<bool()>& done)
    {
        QSignalSpy checked(&Watch(), &workbench::TDiskWatch::Checked);
        for (int tries = 0; tries < 50 && !done(); ++tries)
            checked.wait(200);
        return done();
    }

private:
    TTempDir FDir;
    TWorkbench FBench;
    workbench::TMainWindow& FWindow;
};

// Runs `command`, answering the question it asks by pressing `button` with the keyboard; the
// question's text, "" when none was asked.
std::string RunAsked(const char* button, const std::function<void()>& command)
{
    std::string asked;
    RunAnswering(
        [&](QWidget& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            ASSERT_NE(box, nullptr) << "not a message box";
            asked = box->text().toStdString();
            auto* pressed = box->findChild<QPushButton*>(button);
            ASSERT_NE(pressed, nullptr) << button;
            pressed->setFocus();
            QTest::keyClick(pressed, Qt::Key_Space);
        },
        command);
    return asked;
}

struct TSave {
    const char* name;
    const char* file; // typed in, and corrected by the command line
    Qt::KeyboardModifiers keys;
};
const TSave cSaves[] = {
    {"Ctrl+S", "shout.pp", Qt::ControlModifier},
    {"Save All", "Greeter.lpr", Qt::ControlModifier | Qt::ShiftModifier},
};

struct TAnswer {
    const char* name;
    const char* button;
    bool keepsMine;
};
const TAnswer cAnswers[] = {
    {"Keep mine", "KeepMineButton", true},
    {"Reload", "ReloadButton", false},
};

TEST(DiskChangeTest, ASaveAsksBeforeWritingOverTheCommandLinesCorrection)
{
    TRecordedBoxes boxes; // any other box is recorded, and fails the test
    for (const TSave& save : cSaves)
        for (const TAnswer& answer : cAnswers) {
            SCOPED_TRACE(std::string(save.name) + ", " + answer.name);
            TScene scene;
            TEditorWidget* page = scene.Page(save.file);
            ASSERT_NE(page, nullptr);
            const std::string mine = "{x}" + ReadFile(scene.Path(save.file));
            QTest::keyClicks(page, "{x}");
            ASSERT_TRUE(page->Buffer()->Modified());
            scene.RenameFromTheCommandLine();
            const std::string theirs = ReadFile(scene.Path(save.file));

            EXPECT_EQ(RunAsked(answer.button, [&] { QTest::keyClick(page, Qt::Key_S, save.keys); }),
                      std::string(save.file) +
                          " has changed on disk. Reload it and lose your changes, or keep yours?");
            EXPECT_EQ(ReadFile(scene.Path(save.file)), answer.keepsMine ? mine : theirs);
            EXPECT_EQ(page->Buffer()->FileBytes(), answer.keepsMine ? mine : theirs);
            EXPECT_FALSE(page->Buffer()->Modified());
            EXPECT_EQ(workbench::DisplayToBuffer(page->toPlainText()), page->Buffer()->Text());
            if (!answer.keepsMine) {
                // The typing is one Undo away.
                QTest::keyClick(page, Qt::Key_Z, Qt::ControlModifier);
                EXPECT_TRUE(page->Buffer()->Modified());
                EXPECT_EQ(page->Buffer()->FileBytes(), mine);
            }
        }
    EXPECT_TRUE(boxes.Asked.empty()) << boxes.Asked.front().Text;
}

// Writes `bytes` over `path` as another program's atomic save does: a new file renamed over it.
void ReplaceFile(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".other";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << bytes;
    }
    fs::rename(temporary, path);
}

// Answers every question about a file changed on disk with "Keep mine", by keys, recording what
// each asked; fails when one opens while another is open.
class TKeepMineAnswers {
public:
    TKeepMineAnswers()
    {
        FPoll.setInterval(10);
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != "DiskChangeBox" || !box->isVisible())
                return;
            int open = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                open += w->objectName() == "DiskChangeBox" && w->isVisible();
            EXPECT_EQ(open, 1) << "a question inside another";
            Asked.push_back(box->text().toStdString());
            auto* keep = box->findChild<QPushButton*>("KeepMineButton");
            ASSERT_NE(keep, nullptr);
            keep->setFocus();
            QTest::keyClick(keep, Qt::Key_Space);
        });
        FPoll.start();
    }
    std::vector<std::string> Asked;

private:
    QTimer FPoll;
};

TEST(DiskWatchTest, AnUnmodifiedEditorFollowsItsFileAsTheWatchSeesItChange)
{
    TRecordedBoxes boxes;
    TScene scene;
    TEditorWidget* page = scene.Page("shout.pp");
    ASSERT_NE(page, nullptr);
    scene.Settle();
    const std::string before = ReadFile(scene.Path("shout.pp"));
    const auto shows = [&](const std::string& bytes) {
        return page->Buffer()->FileBytes() == bytes &&
               workbench::DisplayToBuffer(page->toPlainText()) == page->Buffer()->Text();
    };
    // Twice: the file replaced by a rename is watched again after the first time.
    for (const char* change : {"{ one }\n", "{ two }\n"}) {
        SCOPED_TRACE(change);
        const std::string theirs = before + change;
        ReplaceFile(scene.Path("shout.pp"), theirs);
        ASSERT_TRUE(scene.WaitForWatch([&] { return shows(theirs); }));
        EXPECT_FALSE(page->Buffer()->Modified());
    }
    // The reload is one step of Undo, and Redo takes it again.
    QTest::keyClick(page, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(shows(before + "{ one }\n"));
    EXPECT_TRUE(page->Buffer()->Modified());
    QTest::keyClick(page, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(shows(before + "{ two }\n"));
    EXPECT_FALSE(page->Buffer()->Modified());

    // Deleted: said so once (watch or focus, whichever looks first), the text kept.
    fs::remove(scene.Path("shout.pp"));
    ASSERT_TRUE(scene.WaitForWatch([&] { return !boxes.Asked.empty(); }));
    scene.Watch().FocusReturned();
    scene.Watch().RunPending();
    ASSERT_EQ(boxes.Asked.size(), 1u);
    EXPECT_EQ(boxes.Asked.front().Text,
              "shout.pp was deleted on disk. Its text stays open in the editor, marked modified: "
              "save it to write the file again.");
    EXPECT_TRUE(shows(before + "{ two }\n"));
    EXPECT_TRUE(page->Buffer()->Modified());
}

TEST(DiskWatchTest, TheCommandLinesRenameAsksOnceForEachModifiedFileAndReloadsTheRest)
{
    TRecordedBoxes boxes;
    TScene scene;
    for (const char* file : {"shout.pp", "Greeter.lpr"}) {
        TEditorWidget* page = scene.Page(file);
        ASSERT_NE(page, nullptr) << file;
        QTest::keyClicks(page, "{x}");
    }
    scene.Settle();
    EXPECT_EQ(scene.ProjectUnits(), "Greeter.lpr greeting.pas shout.pp src/counter.pas");
    TKeepMineAnswers answers;
    scene.RenameFromTheCommandLine();
    ASSERT_TRUE(scene.WaitForWatch([&] { return answers.Asked.size() >= 2; }));
    // Once more, as the focus coming back: nothing more to ask.
    scene.Watch().FocusReturned();
    scene.Watch().RunPending();
    std::sort(answers.Asked.begin(), answers.Asked.end());
    EXPECT_EQ(
        answers.Asked,
        (std::vector<std::string>{
            "Greeter.lpr has changed on disk. Reload it and lose your changes, or keep yours?",
            "shout.pp has changed on disk. Reload it and lose your changes, or keep yours?"}));
    // The project file, not modified here, is read again: its units are what the command line
    // made them.
    EXPECT_EQ(scene.ProjectUnits(), "Greeter.lpr Hello.pas shout.pp src/counter.pas");
    EXPECT_TRUE(boxes.Asked.empty()) << boxes.Asked.front().Text;
}

} // namespace

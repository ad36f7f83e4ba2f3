// Files that another program changes on disk while the workbench has them open: the command line's
// rename corrects a unit typed in but not saved; Ctrl+S (or Save All) asks before it writes over
// that correction, and each answer, given with real keys, leaves the file on disk it promises.
#include "uShellTestUtil.h"

#include "tests/cli/uTessalyProcess.h"
#include "tests/dialogs/uModalDriver.h"

#include "workbench/core/uEditBuffer.h"
#include "workbench/shell/uEditorWidget.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uWorkbench.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace shelltest;
using workbench::TEditorWidget;
using workbench::TWorkbench;

workbench::TWorkbenchOptions Plain()
{
    workbench::TWorkbenchOptions options;
    options.LoadExpertsFromSettings = false;
    options.InstallQtSeams = false;
    return options;
}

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

} // namespace

// Lokset, Add Unit and Find Project in the workbench (offscreen) with the built add-in loaded:
// each run from its menu item or its key, its dialog answered with key and mouse events, and
// judged by what the workbench shows afterwards (tabs, buffers, project groups).

#include "uE2eWorkbench.h"

#include "tests/dialogs/uFinderDriver.h"
#include "tests/dialogs/uModalDriver.h"
#include "tests/workbench/shell/uDemoGroupTree.h"

#include "workbench/shell/uEditorWidget.h"
#include "workbench/shell/uKeyboardServices.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uProjectManager.h"
#include "workbench/shell/uWorkbench.h"

#include "workbench/core/uEditBuffer.h"

#include "platform/uDialogs.h"
#include "platform/uSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace ota;
namespace fs = std::filesystem;

namespace {

using e2e::MenuItem;
using e2e::SetLibraryPath;
using e2e::WriteFile;

using e2e::kAddIn;

// A key press as the user makes it: to the active main window, through Qt's shortcut map.
void Press(workbench::TWorkbench& bench, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QMainWindow* window = bench.MainWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, key, modifiers);
}

// The editor tabs by title, the front one in brackets: "Alpha.pas [Beta.pas]".
std::string Tabs(workbench::TWorkbench& bench)
{
    QTabWidget* tabs = bench.Window()->Editors();
    std::string out;
    for (int i = 0; i < tabs->count(); ++i) {
        const std::string title = tabs->tabText(i).toStdString();
        out += (out.empty() ? "" : " ") + (i == tabs->currentIndex() ? "[" + title + "]" : title);
    }
    return out;
}

// Every open project group with its projects: "Demo.bpg: Demo.dproj DemoTests.dproj".
std::string Groups(workbench::TWorkbench& bench)
{
    workbench::TWorkbenchCore& core = bench.Core();
    std::string out;
    for (int32_t i = 0; i < core.ModuleCount(); ++i) {
        TComPtr<IOTAModule> module = core.Module(i);
        if (workbench::TWorkbenchCore::KindOf(module.Get()) !=
            workbench::TModuleKind::mkProjectGroup)
            continue;
        out += fs::path(module->GetFileName()).filename().string() + ":";
        for (const TComPtr<IOTAProject>& project : core.ProjectsOf(module.Get()))
            out += " " + fs::path(project->GetFileName()).filename().string();
        out += "\n";
    }
    return out;
}

// The names the finder's list shows, in order: "Alpha.pas Beta.pp".
std::string Listed(QWidget& dialog)
{
    const QAbstractItemModel* model = dialog.findChild<QListView*>("lbUnits")->model();
    std::string out;
    for (int row = 0; row < model->rowCount(); ++row)
        out += (row ? " " : "") + model->index(row, 0).data().toString().toStdString();
    return out;
}

class SearchCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FRoot = FDir.path().toStdString();
        // The workbench's and the add-in's settings and the runtime file stay in this folder.
        setenv("XDG_CONFIG_HOME", (FRoot / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", FRoot.c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // The workbench with the add-in, its window shown; every message box is recorded, answered No.
    std::unique_ptr<workbench::TWorkbench> Start()
    {
        auto bench = e2e::StartWorkbench(FAsked);
        bench->MainWindow()->show();
        return bench;
    }
    // The demo group and its units copied to `dir`, the library units to `dir`/../lib.
    fs::path CopyDemo(const fs::path& dir)
    {
        const fs::path examples = fs::path(TESSALY_SOURCE_DIR) / "examples";
        fs::create_directories(dir.parent_path());
        fs::copy(examples / "Demo", dir, fs::copy_options::recursive);
        fs::copy(examples / "lib", dir.parent_path() / "lib", fs::copy_options::recursive);
        return dir;
    }

    QTemporaryDir FDir;
    fs::path FRoot;
    std::string FAsked;
};

TEST_F(SearchCommandsTest, LoksetOpensThePickedFilesInListOrder)
{
    for (const char* name : {"Gamma.pas", "Alpha.pas", "Beta.pas", "Other.inc"})
        WriteFile(FRoot / "units" / name, "unit X;\r\ninterface\r\nimplementation\r\nend.\r\n");
    const auto pickThree = [](QWidget& dialog) {
        TypeWhenSearched(dialog, "a.pas");
        // Alpha.pas, Beta.pas, Gamma.pas: the first is selected; the others picked last to first.
        CtrlClickRow(dialog, 2);
        CtrlClickRow(dialog, 1);
        PressEnter(dialog);
    };
    struct Row {
        const char* name;
        bool fromMenu;
    } rows[] = {{"menu", true}, {"Ctrl+U", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto bench = Start();
        SetLibraryPath(*bench, FRoot / "units");
        EXPECT_TRUE(RunAnswering(pickThree, [&] {
            if (row.fromMenu)
                MenuItem(*bench, "Lokset")->trigger();
            else
                Press(*bench, Qt::Key_U, Qt::ControlModifier);
        }));
        EXPECT_EQ(Tabs(*bench), "Alpha.pas Beta.pas [Gamma.pas]");
        ASSERT_TRUE(bench->Core().TopBuffer());
        EXPECT_EQ(bench->Core().TopBuffer()->GetFileName(),
                  (FRoot / "units" / "Gamma.pas").string());
        EXPECT_EQ(FAsked, "");
    }
}

// A file found that cannot be opened says why, as File > Open does: Lokset's and Find Project's
// opens go through the IDE, which tells the user.
TEST_F(SearchCommandsTest, AFoundFileThatCannotBeOpenedSaysWhy)
{
    fs::create_directories(FRoot / "units");
    fs::create_directories(FRoot / "projects");
    const fs::path unit = FRoot / "units" / "zzfifo.pas";
    const fs::path project = FRoot / "projects" / "zzfifo.dpr";
    ASSERT_EQ(mkfifo(unit.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(project.c_str(), 0600), 0);
    platform::SaveSearchPath((FRoot / "projects").string());
    auto bench = Start();
    SetLibraryPath(*bench, FRoot / "units");
    const auto pickFifo = [](QWidget& dialog) {
        TypeWhenSearched(dialog, "zzfifo");
        PressEnter(dialog);
    };
    struct Row {
        const char* name;
        const char* menuItem;
        fs::path file;
    } rows[] = {{"Lokset", "Lokset", unit}, {"Find Project", "FindProject", project}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FAsked.clear();
        EXPECT_TRUE(RunAnswering(pickFifo, [&] { MenuItem(*bench, row.menuItem)->trigger(); }));
        EXPECT_EQ(Tabs(*bench), "");
        EXPECT_NE(FAsked.find(row.file.string()), std::string::npos) << FAsked;
        EXPECT_NE(FAsked.find("not a regular file (a FIFO)"), std::string::npos) << FAsked;
    }
}

// uOrders has a `uses` clause in its interface and none in its implementation. Each name added is
// one step of Edit > Undo, taken back last first.
TEST_F(SearchCommandsTest, AddUnitEditsTheUsesClausesOfTheFrontUnit)
{
    const fs::path demo = CopyDemo(FRoot / "Demo");
    auto bench = Start();
    SetLibraryPath(*bench, FRoot / "lib");
    ASSERT_TRUE(bench->Window()->OpenPath((demo / "Demo.bpg").string()));
    ASSERT_TRUE(bench->Window()->OpenPath((demo / "uOrders.pas").string()));
    workbench::TEditorWidget* page = bench->Window()->CurrentEditor();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Editor()->GetFileName(), (demo / "uOrders.pas").string());
    const std::string original = page->Buffer()->Text();

    // A library unit found from part of its name, into the interface (the cursor is there).
    const auto addFound = [](QWidget& dialog) {
        TypeWhenSearched(dialog, "demo.d");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("edUnitName")->text().toStdString(), "Demo.Dates");
        PressEnter(dialog);
    };
    ASSERT_TRUE(RunAnswering(addFound, [&] { Press(*bench, Qt::Key_F11, Qt::AltModifier); }));
    std::string withFound = original;
    const std::string clause = "uses\r\n  uCustomers, Demo.Money;\r\n";
    ASSERT_NE(withFound.find(clause), std::string::npos);
    withFound.replace(withFound.find(clause), clause.size(),
                      "uses\r\n  uCustomers, Demo.Money, Demo.Dates;\r\n");
    EXPECT_EQ(page->Buffer()->Text(), withFound);

    // A name nothing matches, typed, into a new clause of the implementation.
    const auto addTypedToImplementation = [](QWidget& dialog) {
        TypeWhenSearched(dialog, "uNowhere");
        auto* implementation = dialog.findChild<QRadioButton*>("rbImplementation");
        QTest::mouseClick(implementation, Qt::LeftButton, {},
                          QPoint(8, implementation->height() / 2));
        EXPECT_TRUE(implementation->isChecked());
        PressEnter(dialog);
    };
    ASSERT_TRUE(RunAnswering(addTypedToImplementation,
                             [&] { Press(*bench, Qt::Key_F11, Qt::AltModifier); }));
    std::string withBoth = withFound;
    const std::string implementation = "\r\nimplementation\r\n\r\n";
    ASSERT_NE(withBoth.find(implementation), std::string::npos);
    withBoth.insert(withBoth.find(implementation) + implementation.size(),
                    "uses\r\n  uNowhere;\r\n\r\n");
    EXPECT_EQ(page->Buffer()->Text(), withBoth);
    EXPECT_EQ(Tabs(*bench), "Demo.dpr [uOrders.pas *]");

    struct Step {
        const char* name;
        const std::string& expected;
    } undos[] = {{"first undo: the typed name", withFound},
                 {"second undo: the found name", original}};
    for (const Step& step : undos) {
        SCOPED_TRACE(step.name);
        bench->UpdateActions();
        QAction* undo = MenuItem(*bench, "EditUndoItem");
        ASSERT_TRUE(undo->isEnabled());
        undo->trigger();
        EXPECT_EQ(page->Buffer()->Text(), step.expected);
        EXPECT_EQ(workbench::DisplayToBuffer(page->toPlainText()), step.expected)
            << "the page follows";
    }
    EXPECT_EQ(FAsked, "");
}

// The group open before is closed, whether it holds the project found or not.
TEST_F(SearchCommandsTest, FindProjectOpensTheProjectInANewGroup)
{
    const fs::path found = CopyDemo(FRoot / "projects" / "Demo");
    const fs::path other = CopyDemo(FRoot / "Demo");
    platform::SaveSearchPath((FRoot / "projects").string());
    struct Row {
        const char* name;
        fs::path group;
    } rows[] = {
        {"another group open", other / "Demo.bpg"},
        {"the project's own group open", found / "Demo.bpg"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto bench = Start();
        ASSERT_TRUE(bench->Window()->OpenPath(row.group.string()));
        ASSERT_EQ(Groups(*bench), "Demo.bpg: Demo.dproj DemoTests.dproj\n");

        const auto pickDemoTests = [](QWidget& dialog) {
            TypeWhenSearched(dialog, "demotests");
            PressEnter(dialog);
        };
        ASSERT_TRUE(RunAnswering(pickDemoTests, [&] {
            Press(*bench, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
        }));
        EXPECT_EQ(Groups(*bench), "ProjectGroup1.groupproj: DemoTests.dproj\n");
        EXPECT_EQ(Tabs(*bench), "[DemoTests.dpr]");
        QTabWidget* tabs = bench->Window()->Editors();
        EXPECT_EQ(tabs->tabToolTip(tabs->currentIndex()).toStdString(),
                  (found / "DemoTests.dpr").string());
        EXPECT_EQ(FAsked, "");
    }
}

// A group file chosen in the finder opens as that group, in place of the one open before; its
// active project's source comes to the front.
TEST_F(SearchCommandsTest, FindProjectOpensAGroupFileAsItsGroup)
{
    const fs::path found = CopyDemo(FRoot / "projects" / "Demo");
    const fs::path other = CopyDemo(FRoot / "Demo");
    platform::SaveSearchPath((FRoot / "projects").string());
    struct Row {
        const char* name;
        fs::path open; // empty: nothing open before
    } rows[] = {
        {"nothing open", {}},
        {"another group open", other / "Demo.groupproj"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto bench = Start();
        if (!row.open.empty()) {
            ASSERT_TRUE(bench->Window()->OpenPath(row.open.string()));
            ASSERT_EQ(Groups(*bench), "Demo.groupproj: Demo.dproj DemoTests.dproj\n");
        }

        const auto pickGroup = [](QWidget& dialog) {
            TypeWhenSearched(dialog, "demo.bpg");
            EXPECT_EQ(Listed(dialog), "Demo.bpg");
            PressEnter(dialog);
        };
        ASSERT_TRUE(RunAnswering(
            pickGroup, [&] { Press(*bench, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier); }));
        EXPECT_EQ(Groups(*bench), "Demo.bpg: Demo.dproj DemoTests.dproj\n");
        bench->Window()->ProjectManager()->Refresh();
        EXPECT_EQ(bench->Window()->ProjectManager()->Render().toStdString(),
                  shelltest::DemoGroupTree("Demo.bpg"));
        EXPECT_EQ(Tabs(*bench), "[Demo.dpr]");
        QTabWidget* tabs = bench->Window()->Editors();
        EXPECT_EQ(tabs->tabToolTip(tabs->currentIndex()).toStdString(),
                  (found / "Demo.dpr").string());
        EXPECT_EQ(FAsked, "");
    }
}

// The extensions stored by Configure are read by the next search: a .pp unit on the library path
// is listed only once "pp" has been added in the dialog.
TEST_F(SearchCommandsTest, ConfigureChangesWhatTheNextLoksetFinds)
{
    for (const char* name : {"Alpha.pas", "Beta.pp", "Gamma.inc"})
        WriteFile(FRoot / "units" / name, "unit X;\r\ninterface\r\nimplementation\r\nend.\r\n");
    auto bench = Start();
    SetLibraryPath(*bench, FRoot / "units");

    // Every name holds an "a".
    std::string listed;
    const auto listAndCancel = [&listed](QWidget& dialog) {
        TypeWhenSearched(dialog, "a");
        listed = Listed(dialog);
        QTest::keyClick(dialog.findChild<QLineEdit*>("edUnitName"), Qt::Key_Escape);
    };
    ASSERT_TRUE(
        RunAnswering(listAndCancel, [&] { Press(*bench, Qt::Key_U, Qt::ControlModifier); }));
    EXPECT_EQ(listed, "Alpha.pas Gamma.inc");

    std::string shown;
    const auto addPp = [&shown](QWidget& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("edExtensions");
        shown = edit->text().toStdString();
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, ",pp");
        QTest::keyClick(edit, Qt::Key_Return);
    };
    ASSERT_TRUE(RunAnswering(addPp, [&] { MenuItem(*bench, "ConfigureTessaly")->trigger(); }));
    EXPECT_EQ(shown, "pas,inc,int");
    EXPECT_EQ(platform::ReadFindExtensions(), ".pas,.inc,.int,.pp");

    // Listed now, and opened when picked.
    const auto pickPp = [&listed](QWidget& dialog) {
        TypeWhenSearched(dialog, "a");
        listed = Listed(dialog);
        auto* edit = dialog.findChild<QLineEdit*>("edUnitName");
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, "beta");
        PressEnter(dialog);
    };
    ASSERT_TRUE(RunAnswering(pickPp, [&] { MenuItem(*bench, "Lokset")->trigger(); }));
    EXPECT_EQ(listed, "Alpha.pas Beta.pp Gamma.inc");
    EXPECT_EQ(Tabs(*bench), "[Beta.pp]");
    EXPECT_EQ(FAsked, "");
}

} // namespace

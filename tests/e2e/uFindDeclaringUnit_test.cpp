// Find Declaring Unit in the workbench (offscreen) with the built add-in loaded, driven with real
// key and mouse events: the key on an identifier in a unit, the dialog answered, and the result
// judged by the buffer, the tabs and the cursor afterwards.

#include "uE2eWorkbench.h"

#include "tests/dialogs/uFinderDriver.h"
#include "tests/dialogs/uModalDriver.h"

#include "workbench/shell/uEditorWidget.h"
#include "workbench/shell/uKeyboardServices.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uWorkbench.h"

#include "workbench/core/uEditBuffer.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using e2e::MenuItem;
using e2e::SetLibraryPath;
using e2e::WriteFile;

// A click into the editor at a line and column, as the user puts the cursor on a word: the
// window active, the editor with the keyboard and its cursor there.
void ClickInto(workbench::TWorkbench& bench, workbench::TEditorWidget& page, int line, int column)
{
    QMainWindow* window = bench.MainWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    page.GoTo(line, column);
    QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.cursorRect().center());
    ASSERT_EQ(QApplication::focusWidget(), &page);
    ASSERT_EQ(page.CursorPos().Line, line);
}

// The key as the user presses it: to the widget that has the keyboard.
void PressInFocus(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
}

// The list's rows, "Identifier Unit Line" each, one a line.
std::string Rows(QWidget& dialog)
{
    auto* list = dialog.findChild<QTreeWidget*>("lvUnits");
    std::string out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        out += item->text(0).toStdString() + " " + item->text(1).toStdString() + " " +
               item->text(4).toStdString() + "\n";
    }
    return out;
}

const char* const kUnit = "unit uMain;\r\n\r\ninterface\r\n\r\nuses\r\n  SysUtils;\r\n\r\n"
                          "implementation\r\n\r\nprocedure Fill;\r\nvar\r\n  L: TStringList;\r\n"
                          "begin\r\nend;\r\n\r\nend.\r\n";

class FindDeclaringUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FRoot = FDir.path().toStdString();
        setenv("XDG_CONFIG_HOME", (FRoot / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (FRoot / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", FRoot.c_str(), 1);
        // A small library declaring TStringList, in the unit the Free Pascal runtime has it in,
        // and a second one after it that declares it too.
        WriteFile(
            FRoot / "lib" / "Classes.pas",
            "unit Classes;\r\n\r\ninterface\r\n\r\ntype\r\n  TStringList = class\r\n  end;\r\n"
            "\r\nimplementation\r\n\r\nend.\r\n");
        WriteFile(FRoot / "lib2" / "OldLists.pas",
                  "unit OldLists;\r\ninterface\r\ntype\r\n  TStringList = record\r\n  end;\r\n"
                  "implementation\r\nend.\r\n");
    }
    void TearDown() override
    {
        FBench.reset(); // ends while the folders it writes to are still the test's
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CACHE_HOME");
    }

    std::unique_ptr<workbench::TWorkbench> Start()
    {
        auto bench = e2e::StartWorkbench(FAsked);
        bench->MainWindow()->show();
        return bench;
    }
    // The unit below opened with both libraries on the library path, the cursor within the
    // "TStringList" of its implementation: FBench and FPage.
    void OpenAtTStringList()
    {
        WriteFile(FRoot / "uMain.pas", kUnit);
        FBench = Start();
        SetLibraryPath(*FBench, (FRoot / "lib").string() + ";" + (FRoot / "lib2").string());
        ASSERT_TRUE(FBench->Window()->OpenPath((FRoot / "uMain.pas").string()));
        FPage = FBench->Window()->CurrentEditor();
        ASSERT_NE(FPage, nullptr);
        ClickInto(*FBench, *FPage, 12, 9);
    }

    QTemporaryDir FDir;
    fs::path FRoot;
    std::string FAsked;
    std::unique_ptr<workbench::TWorkbench> FBench;
    workbench::TEditorWidget* FPage = nullptr;
};

} // namespace

// Ctrl+Shift+A with the cursor on TStringList in the implementation: the name is typed, its
// units listed best first, the implementation chosen; Enter adds Classes there, and one Ctrl+Z
// takes it out again.
TEST_F(FindDeclaringUnitTest, AddsTheDeclaringUnitOfTheIdentifierAtTheCursorAsOneUndoStep)
{
    ASSERT_NO_FATAL_FAILURE(OpenAtTStringList());
    workbench::TWorkbench* bench = FBench.get();
    workbench::TEditorWidget* page = FPage;
    const std::string original = page->Buffer()->Text();

    const auto addFirst = [](QWidget& dialog) {
        WaitForIndex(dialog);
        auto* edit = dialog.findChild<QLineEdit*>("edIdentifier");
        EXPECT_EQ(edit->text().toStdString(), "TStringList");
        EXPECT_EQ(edit->selectedText().toStdString(), "TStringList") << "typing replaces it";
        EXPECT_EQ(Rows(dialog), "TStringList Classes 6\nTStringList OldLists 4\n");
        EXPECT_TRUE(dialog.findChild<QRadioButton*>("rbImplementation")->isChecked());
        QTest::keyClick(edit, Qt::Key_Return);
    };
    ASSERT_TRUE(RunAnswering(
        addFirst, [&] { PressInFocus(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier); }));
    std::string added = original;
    const std::string implementation = "implementation\r\n\r\n";
    added.insert(added.find(implementation) + implementation.size(), "uses\r\n  Classes;\r\n\r\n");
    EXPECT_EQ(page->Buffer()->Text(), added);
    EXPECT_EQ(FAsked, "");

    // The keyboard is the editor's again once the dialog has gone and the window is active (the
    // offscreen platform has no window manager to give it back).
    bench->MainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bench->MainWindow()));
    EXPECT_EQ(QApplication::focusWidget(), page);
    PressInFocus(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(page->Buffer()->Text(), original);
    EXPECT_EQ(workbench::DisplayToBuffer(page->toPlainText()), original) << "the page follows";
}

// Ctrl with a double-click on a row opens the declaring file at the declaration, and changes
// nothing in the unit.
TEST_F(FindDeclaringUnitTest, CtrlDoubleClickOpensTheDeclaration)
{
    ASSERT_NO_FATAL_FAILURE(OpenAtTStringList());
    workbench::TWorkbench* bench = FBench.get();
    workbench::TEditorWidget* page = FPage;
    const std::string original = page->Buffer()->Text();

    const auto openSecond = [](QWidget& dialog) {
        WaitForIndex(dialog);
        auto* list = dialog.findChild<QTreeWidget*>("lvUnits");
        ASSERT_EQ(list->topLevelItemCount(), 2);
        list->doItemsLayout(); // the view lays its items out after a delay
        const QRect rect = list->visualItemRect(list->topLevelItem(1));
        // A click, then a second press that the platform reports as double.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    };
    ASSERT_TRUE(RunAnswering(
        openSecond, [&] { PressInFocus(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier); }));
    workbench::TEditorWidget* opened = bench->Window()->CurrentEditor();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->Editor()->GetFileName(), (FRoot / "lib2" / "OldLists.pas").string());
    EXPECT_EQ(opened->textCursor().blockNumber() + 1, 4);
    EXPECT_EQ(opened->textCursor().positionInBlock() + 1, 3);
    EXPECT_EQ(opened->CursorPos().Line, 4);
    EXPECT_EQ(page->Buffer()->Text(), original);
    EXPECT_EQ(FAsked, "");
}

// The workbench closed while the index is refreshed: the add-in's unload ends the refresh and
// waits for it, and the next session finishes the work on the same database.
TEST_F(FindDeclaringUnitTest, ClosingTheWorkbenchWhileIndexingStopsTheRefresh)
{
    for (int i = 0; i < 6000; ++i)
        WriteFile(FRoot / "many" / ("Unit" + std::to_string(i) + ".pas"),
                  "unit Unit" + std::to_string(i) + ";\r\ninterface\r\nprocedure Proc" +
                      std::to_string(i) + ";\r\nimplementation\r\nprocedure Proc" +
                      std::to_string(i) + ";\r\nbegin\r\nend;\r\nend.\r\n");
    WriteFile(FRoot / "uMain.pas", kUnit);
    const auto cancel = [](QWidget& dialog) { qobject_cast<QDialog*>(&dialog)->reject(); };
    {
        auto bench = Start();
        SetLibraryPath(*bench, (FRoot / "many").string() + ";" + (FRoot / "lib").string());
        ASSERT_TRUE(bench->Window()->OpenPath((FRoot / "uMain.pas").string()));
        // The command is enabled for the unit in front once the actions are updated.
        bench->UpdateActions();
        ASSERT_TRUE(
            RunAnswering(cancel, [&] { MenuItem(*bench, "FindDeclaringUnit")->trigger(); }));
        bench->Shutdown();
        EXPECT_EQ(bench->MainWindow(), nullptr);
    }
    auto bench = Start();
    ASSERT_TRUE(bench->Window()->OpenPath((FRoot / "uMain.pas").string()));
    const auto lookUp = [](QWidget& dialog) {
        WaitForIndex(dialog);
        auto* edit = dialog.findChild<QLineEdit*>("edIdentifier");
        edit->clear();
        QTest::keyClicks(edit, "Proc5999");
        EXPECT_EQ(Rows(dialog), "Proc5999 Unit5999 3\n");
        qobject_cast<QDialog*>(&dialog)->reject();
    };
    bench->UpdateActions();
    ASSERT_TRUE(RunAnswering(lookUp, [&] { MenuItem(*bench, "FindDeclaringUnit")->trigger(); }));
    EXPECT_EQ(FAsked, "");
}

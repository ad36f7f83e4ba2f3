// Find Declaring Unit's dialog over a real identifier index of a temporary tree: what it lists
// for what is typed, its caption while the index is refreshed, its keys, its result; and the
// refresher behind it, asked again while it runs and stopped while it runs.
#include "tests/dialogs/uFinderDriver.h"
#include "tests/dialogs/uFinderHost.h"
#include "tests/dialogs/uModalDriver.h"

#include "dialogs/uDeclaringUnitFinder.h"
#include "dialogs/uIndexRefresher.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

using lokset::TFrmDeclaringUnitFinder;
using lokset::TIndexRefresher;

namespace {

// The dumper of the compiled unit lib/Packed.ppu, named before any index looks for one: the
// unit declares TPackedList in a source that is nowhere.
const bool kFakeDumper = [] {
    static QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/ppudump";
    std::ofstream(path) << "#!/bin/sh\n[ \"$1\" = -Fj ] || exit 0\n"
                           "echo '[{\"Type\": \"unit\", \"Name\": \"Packed\", \"Files\": "
                           "[{\"Name\": \"packed.pas\"}], \"Interface\": [{\"Type\": \"var\", "
                           "\"Name\": \"TPackedList\", \"SymId\": 1, \"Pos\": {\"File\": 1, "
                           "\"Line\": 3, \"Col\": 5}}]}]'\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return ::setenv("TESSALY_PPUDUMP", path.c_str(), 1) == 0;
}();

class TDeclaringUnitFinderTest : public TFinderTest {
protected:
    void SetUp() override
    {
        TFinderTest::SetUp();
        Make("lib/Classes.pas", "unit Classes;\r\n\r\ninterface\r\n\r\ntype\r\n"
                                "  TStringList = class\r\n  end;\r\n  TStrings = class\r\n"
                                "  end;\r\n\r\nimplementation\r\n\r\nend.\r\n");
        Make("lib/Lists.pas", "unit Lists;\r\ninterface\r\ntype\r\n  TStringListItem = record\r\n"
                              "  end;\r\nimplementation\r\ntype\r\n  TStringListHidden = "
                              "record end;\r\nend.\r\n");
        Make("lib2/OldLists.pas", "unit OldLists;\r\ninterface\r\ntype\r\n  TStringList = "
                                  "record\r\n  end;\r\nimplementation\r\nend.\r\n");
        SetPaths(Dir("lib") + ";" + Dir("lib2"));
        Refresher = std::make_unique<TIndexRefresher>(Root() + "cache/identifiers.sqlite");
    }
    void TearDown() override
    {
        Refresher.reset();
        TFinderTest::TearDown();
    }

    // Processes events until the refresher has nothing left to do.
    bool WaitForRefresher()
    {
        QElapsedTimer timer;
        timer.start();
        while (Refresher->Refreshing() && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return !Refresher->Refreshing();
    }

    // Processes events until the rows of the identifiers that begin with the text are there.
    static void Settle(TFrmDeclaringUnitFinder& dialog)
    {
        while (dialog.PrefixRowsPending())
            QCoreApplication::processEvents();
    }

    // The rows, "Identifier Unit Kind File Line" each, the current one marked with '*'.
    static std::string Rows(TFrmDeclaringUnitFinder& dialog)
    {
        std::string out;
        for (int i = 0; i < dialog.lvUnits->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = dialog.lvUnits->topLevelItem(i);
            out += item == dialog.lvUnits->currentItem() ? "*" : "";
            for (int column = 0; column < 5; ++column)
                out += (column ? "|" : "") + item->text(column).toStdString();
            out += "\n";
        }
        return out;
    }

    std::unique_ptr<TIndexRefresher> Refresher;
};

const char* const kClasses = "TStringList|Classes|class|Classes.pas|6\n";
const char* const kOldLists = "TStringList|OldLists|record|OldLists.pas|4\n";
const char* const kItem = "TStringListItem|Lists|record|Lists.pas|4\n";
const char* const kStrings = "TStrings|Classes|class|Classes.pas|8\n";

} // namespace

// The identifier's own declarations come first, in the index's order (the library path's
// folders in turn), then those of the identifiers that begin with it, in their sorted order.
TEST_F(TDeclaringUnitFinderTest, ListsTheDeclaringUnitsBestFirstThenThoseBeginningWithIt)
{
    TFrmDeclaringUnitFinder dialog(*Refresher);
    WaitForIndex(dialog);
    struct Row {
        const char* name;
        const char* typed;
        std::string rows;
    } rows[] = {
        {"the identifier", "TStringList", std::string("*") + kClasses + kOldLists + kItem},
        {"in other letter case", "tstringlist", std::string("*") + kClasses + kOldLists + kItem},
        {"with blanks around it", "  TStringList ",
         std::string("*") + kClasses + kOldLists + kItem},
        {"a prefix only", "TStr", std::string("*") + kClasses + kOldLists + kItem + kStrings},
        {"restricted to a unit", "OldLists.TStringList", std::string("*") + kOldLists},
        {"an identifier of an implementation part", "TStringListHidden", ""},
        {"nothing declares it", "TNowhere", ""},
        {"blanks", "   ", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dialog.SetIdentifier(row.typed);
        Settle(dialog);
        EXPECT_EQ(Rows(dialog), row.rows);
        EXPECT_EQ(dialog.btnOK->isEnabled(), !row.rows.empty());
    }
    dialog.SetIdentifier("TStringList");
    Settle(dialog);
    EXPECT_NE(dialog.lblFullPath->text().toStdString().find("Classes.pas:6"), std::string::npos)
        << dialog.lblFullPath->text().toStdString();
}

// A key answers with the declarations of the text itself; those of the identifiers beginning
// with it follow on the event loop's next turn, and a key typed before that makes them for its
// own text only.
TEST_F(TDeclaringUnitFinderTest, TheTextsOwnDeclarationsComeFirstThoseBeginningWithItNext)
{
    TFrmDeclaringUnitFinder dialog(*Refresher);
    WaitForIndex(dialog);
    Settle(dialog);
    dialog.show();
    dialog.SetIdentifier("TStrings");
    EXPECT_EQ(Rows(dialog), std::string("*") + kStrings);
    QTest::keyClick(dialog.edIdentifier, Qt::Key_End);       // the text kept
    QTest::keyClick(dialog.edIdentifier, Qt::Key_Backspace); // "TString"
    EXPECT_EQ(Rows(dialog), "");
    EXPECT_TRUE(dialog.PrefixRowsPending());
    QTest::keyClick(dialog.edIdentifier, Qt::Key_L); // "TStringL", before the rows came
    EXPECT_EQ(Rows(dialog), "");
    Settle(dialog);
    EXPECT_EQ(Rows(dialog), std::string("*") + kClasses + kOldLists + kItem);
}

// While the index is refreshed the caption says so; once it is done, the list is made again for
// what is typed, without another key.
TEST_F(TDeclaringUnitFinderTest, CaptionSaysIndexingUntilTheRefreshEndsThenListsAgain)
{
    TFrmDeclaringUnitFinder dialog(*Refresher);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Find Declaring Unit  (Indexing..)");
    dialog.SetIdentifier("TStringList");
    WaitForIndex(dialog);
    Settle(dialog);
    EXPECT_EQ(Rows(dialog), std::string("*") + kClasses + kOldLists + kItem);
}

// The identifier typed for the user is selected: the first key replaces it. Up and Down in the
// edit move through the list; the caret stays.
TEST_F(TDeclaringUnitFinderTest, TypingReplacesTheGivenIdentifierAndArrowsMoveTheList)
{
    TFrmDeclaringUnitFinder dialog(*Refresher);
    WaitForIndex(dialog);
    dialog.show();
    dialog.SetIdentifier("Foo");
    EXPECT_EQ(dialog.edIdentifier->selectedText().toStdString(), "Foo");
    QTest::keyClicks(dialog.edIdentifier, "TStringList");
    Settle(dialog);
    EXPECT_EQ(dialog.edIdentifier->text().toStdString(), "TStringList");
    QTest::keyClick(dialog.edIdentifier, Qt::Key_Down);
    EXPECT_EQ(Rows(dialog), kClasses + std::string("*") + kOldLists + kItem);
    EXPECT_EQ(dialog.edIdentifier->cursorPosition(), 11);
    QTest::keyClick(dialog.edIdentifier, Qt::Key_Up);
    EXPECT_EQ(Rows(dialog), std::string("*") + kClasses + kOldLists + kItem);
}

// The unit being edited needs no uses clause for its own identifiers: it is left out.
TEST_F(TDeclaringUnitFinderTest, LeavesOutTheUnitBeingEdited)
{
    TFrmDeclaringUnitFinder dialog(*Refresher);
    WaitForIndex(dialog);
    dialog.SetOwnFile(Root() + "lib/Classes.pas");
    dialog.SetIdentifier("TStringList");
    Settle(dialog);
    EXPECT_EQ(Rows(dialog), std::string("*") + kOldLists + kItem);
}

// Enter chooses the current row to be added; a double-click chooses its row to be added, and
// with Ctrl to be opened.
TEST_F(TDeclaringUnitFinderTest, EnterAndDoubleClicksChooseTheRow)
{
    struct Row {
        const char* name;
        int row; // -1: Enter
        Qt::KeyboardModifiers modifiers;
        const char* unit;
        bool open;
    } rows[] = {
        {"Enter", -1, {}, "Classes", false},
        {"double-click", 1, {}, "OldLists", false},
        {"Ctrl and double-click", 2, Qt::ControlModifier, "Lists", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TFrmDeclaringUnitFinder dialog(*Refresher);
        WaitForIndex(dialog);
        dialog.SetIdentifier("TStringList");
        WhenModal([&](QWidget&) {
            Settle(dialog);
            if (row.row < 0) {
                QTest::keyClick(dialog.edIdentifier, Qt::Key_Return);
            } else {
                // The view lays its items out after a delay.
                dialog.lvUnits->doItemsLayout();
                const QRect rect =
                    dialog.lvUnits->visualItemRect(dialog.lvUnits->topLevelItem(row.row));
                // A click, then a second press that the platform reports as double.
                QTest::mouseClick(dialog.lvUnits->viewport(), Qt::LeftButton, row.modifiers,
                                  rect.center());
                QTest::mouseDClick(dialog.lvUnits->viewport(), Qt::LeftButton, row.modifiers,
                                   rect.center());
            }
            if (dialog.isVisible())
                dialog.reject();
        });
        ASSERT_EQ(dialog.exec(), QDialog::Accepted);
        ASSERT_TRUE(dialog.Chosen());
        EXPECT_EQ(dialog.Chosen()->UnitName, row.unit);
        EXPECT_EQ(dialog.OpenChosen(), row.open);
    }
}

// A declaration known from a compiled unit only has no line to show and no source to open: a
// Ctrl+double-click says so and keeps the dialog open.
TEST_F(TDeclaringUnitFinderTest, ACompiledUnitsDeclarationWithoutSourceIsNotOpened)
{
    ASSERT_TRUE(kFakeDumper);
    const std::string ppu = Make("lib/Packed.ppu", "not read by the fake");
    TFrmDeclaringUnitFinder dialog(*Refresher);
    WaitForIndex(dialog);
    dialog.SetIdentifier("TPackedList");
    bool stayedOpen = false;
    WhenModal([&](QWidget&) {
        Settle(dialog);
        EXPECT_EQ(Rows(dialog), "*TPackedList|Packed|variable|Packed.ppu|\n");
        dialog.lvUnits->doItemsLayout();
        const QRect rect = dialog.lvUnits->visualItemRect(dialog.lvUnits->topLevelItem(0));
        QTest::mouseClick(dialog.lvUnits->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          rect.center());
        QTest::mouseDClick(dialog.lvUnits->viewport(), Qt::LeftButton, Qt::ControlModifier,
                           rect.center());
        stayedOpen = dialog.isVisible();
        dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Boxes,
              std::vector<std::string>{"Find Declaring Unit|\"TPackedList\" is known from "
                                       "the compiled unit \"" +
                                       ppu + "\" only: its source is not on the search paths."});
}

TEST_F(TDeclaringUnitFinderTest, TheSectionIsSetAndReadAsTheUnitAddersIs)
{
    TFrmDeclaringUnitFinder dialog(*Refresher);
    struct Row {
        lokset::TUsesSection section;
        bool interfaceChecked, implementationEnabled;
    } rows[] = {
        {lokset::usImplementation, false, true},
        {lokset::usProgram, true, false},
        {lokset::usInterface, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.section));
        dialog.SetTargetSection(row.section);
        EXPECT_EQ(dialog.TargetSection(), row.section);
        EXPECT_EQ(dialog.rbInterface->isChecked(), row.interfaceChecked);
        EXPECT_EQ(dialog.rbImplementation->isEnabled(), row.implementationEnabled);
    }
    WaitForIndex(dialog);
}

// A second request while one runs takes its place: the index ends with the scope asked last.
TEST_F(TDeclaringUnitFinderTest, TheLastRequestGivesTheScope)
{
    Refresher->Refresh(lokset::TSearchSnapshot::Take(), lokset::RootDirOfApplication());
    SetPaths(Dir("lib2"));
    Refresher->Refresh(lokset::TSearchSnapshot::Take(), lokset::RootDirOfApplication());
    ASSERT_TRUE(WaitForRefresher());
    const std::vector<identifiers::TFoundDeclaration> found =
        Refresher->Index().Find("TStringList");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].UnitName, "OldLists");
    EXPECT_EQ(Boxes, std::vector<std::string>{});
}

// Stopped while it runs, the refresher ends at once and the database stays usable: the next one
// finishes the work.
TEST_F(TDeclaringUnitFinderTest, StoppedWhileItRunsTheIndexStaysUsable)
{
    for (int i = 0; i < 400; ++i)
        Make("many/Unit" + std::to_string(i) + ".pas",
             "unit Unit" + std::to_string(i) + ";\r\ninterface\r\nprocedure P" + std::to_string(i) +
                 ";\r\nimplementation\r\nprocedure P" + std::to_string(i) +
                 ";\r\nbegin\r\nend;\r\nend.\r\n");
    SetPaths(Dir("many") + ";" + Dir("lib"));
    Refresher->Refresh(lokset::TSearchSnapshot::Take(), lokset::RootDirOfApplication());
    Refresher.reset();

    Refresher = std::make_unique<TIndexRefresher>(Root() + "cache/identifiers.sqlite");
    Refresher->Refresh(lokset::TSearchSnapshot::Take(), lokset::RootDirOfApplication());
    ASSERT_TRUE(WaitForRefresher());
    const std::vector<identifiers::TFoundDeclaration> found = Refresher->Index().Find("P399");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].UnitName, "Unit399");
    EXPECT_EQ(Refresher->Index().Find("TStringList").size(), 1u);
}

// No database where the cache folder is a file: the refresher is not made, with the reason.
TEST_F(TDeclaringUnitFinderTest, AnUnusableCacheFolderIsAnError)
{
    const std::string file = Make("not-a-folder", "x");
    EXPECT_THROW(TIndexRefresher(file + "/identifiers.sqlite"), std::runtime_error);
}

// A refresh that fails says why in a box and leaves the index as it was: the lookups still
// answer from what the last refresh put there.
TEST_F(TDeclaringUnitFinderTest, AFailedRefreshSaysWhyAndKeepsTheIndex)
{
    Refresher->Refresh(lokset::TSearchSnapshot::Take(), lokset::RootDirOfApplication());
    ASSERT_TRUE(WaitForRefresher());
    lokset::TSearchSnapshot broken = lokset::TSearchSnapshot::Take();
    broken.Error = std::make_exception_ptr(std::runtime_error("The project's options are damaged"));
    Refresher->Refresh(broken, lokset::RootDirOfApplication());
    ASSERT_TRUE(WaitForRefresher());
    // The report of the end runs on the main thread once the refresher is idle.
    while (Boxes.empty() && Refresher->LastError().empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(Boxes,
              std::vector<std::string>{"Find Declaring Unit|The project's options are damaged"});
    EXPECT_EQ(Refresher->LastError(), "The project's options are damaged");
    EXPECT_EQ(Refresher->Index().Find("TStringList").size(), 2u);
}

// Once the refresh has ended, the best row is the current one, unless the user chose another
// row before: that one stays current. The first refresh covers lib2 only and is held at its
// report (no events are served until the dialog is made); the dialog's own refresh adds lib.
TEST_F(TDeclaringUnitFinderTest, AfterTheRefreshTheBestRowIsCurrentUnlessTheUserChoseOne)
{
    struct Row {
        const char* name;
        bool userChoosesFirstRow;
        std::string rows;
    } rows[] = {
        {"the first row was the dialog's pick", false,
         std::string("*") + kClasses + kOldLists + kItem},
        {"the user clicked it", true, kClasses + std::string("*") + kOldLists + kItem},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Refresher = std::make_unique<TIndexRefresher>(Root() + "cache/" + row.name + ".sqlite");
        SetPaths(Dir("lib2"));
        Refresher->Refresh(lokset::TSearchSnapshot::Take(), lokset::RootDirOfApplication());
        // Its report waits for the main thread, which serves no events here.
        while (Refresher->Refreshing())
            std::this_thread::yield();
        SetPaths(Dir("lib") + ";" + Dir("lib2"));
        TFrmDeclaringUnitFinder dialog(*Refresher);
        dialog.show();
        dialog.SetIdentifier("TStringList");
        ASSERT_EQ(Rows(dialog), std::string("*") + kOldLists);
        if (row.userChoosesFirstRow) {
            // On its first column, where the current row and column stay as they are.
            const QRect rect = dialog.lvUnits->visualItemRect(dialog.lvUnits->topLevelItem(0));
            QTest::mouseClick(dialog.lvUnits->viewport(), Qt::LeftButton, {},
                              QPoint(rect.left() + 8, rect.center().y()));
        }
        WaitForIndex(dialog);
        Settle(dialog);
        EXPECT_EQ(Rows(dialog), row.rows);
    }
}

// A cache file that is no database is moved aside and the index rebuilt; the note saying so goes
// to the message view, under the command's name.
TEST_F(TDeclaringUnitFinderTest, ARebuiltDatabaseIsSaidInTheMessageView)
{
    Refresher.reset();
    Make("cache/broken.sqlite", std::string(4096, 'x'));
    Refresher = std::make_unique<TIndexRefresher>(Root() + "cache/broken.sqlite");
    ASSERT_EQ(Core->Messages().size(), 1u);
    EXPECT_EQ(Core->Messages()[0].Prefix, "Find Declaring Unit");
    EXPECT_NE(Core->Messages()[0].Text.find("broken.sqlite"), std::string::npos)
        << Core->Messages()[0].Text;
    Refresher->Refresh(lokset::TSearchSnapshot::Take(), lokset::RootDirOfApplication());
    ASSERT_TRUE(WaitForRefresher());
    EXPECT_EQ(Refresher->Index().Find("TStringList").size(), 2u);
}

namespace {

// A stand-in for the compiler on the PATH while it lives, reporting `unitFolder` as `fpc -va`
// reports its configuration's -Fu; with no folder, no compiler at all.
class TPathWithCompiler {
public:
    TPathWithCompiler(const std::string& bin, const std::string& unitFolder)
        : FOldPath(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        std::filesystem::create_directories(bin);
        if (!unitFolder.empty()) {
            std::ofstream(bin + "/fpc") << "#!/bin/sh\necho '[0.002] Handling option \"-Fu"
                                        << unitFolder << "\"'\nexit 1\n";
            std::filesystem::permissions(bin + "/fpc", std::filesystem::perms::owner_all);
        }
        ::setenv("PATH", bin.c_str(), 1);
    }
    ~TPathWithCompiler() { ::setenv("PATH", FOldPath.c_str(), 1); }

private:
    std::string FOldPath;
};

} // namespace

// A fresh workbench names no library path: the index covers the folders where the compiler finds
// its units, and says once in the message view when there is no compiler to ask.
TEST_F(TDeclaringUnitFinderTest, WithNoPathsTheCompilersFoldersAreIndexed)
{
    SetPaths("");
    bool reported = false;
    Refresher->SetOnRefreshed([&reported] { reported = true; });
    // One refresh to its report, which runs on the main thread after the notes; the messages it
    // added.
    const auto refresh = [&] {
        const size_t before = Core->Messages().size();
        reported = false;
        Refresher->Refresh(lokset::TSearchSnapshot::Take(), lokset::RootDirOfApplication());
        while (!reported)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        std::vector<std::string> said;
        for (size_t i = before; i < Core->Messages().size(); ++i)
            said.push_back(Core->Messages()[i].Prefix + "|" + Core->Messages()[i].Text);
        return said;
    };
    {
        const TPathWithCompiler fpc(Root() + "bin", Root() + "lib2");
        EXPECT_EQ(refresh(), std::vector<std::string>{});
    }
    const std::vector<identifiers::TFoundDeclaration> found =
        Refresher->Index().Find("TStringList");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].UnitName, "OldLists");

    const TPathWithCompiler none(Root() + "no-fpc", "");
    EXPECT_EQ(refresh(), std::vector<std::string>{"Find Declaring Unit|the Free Pascal compiler "
                                                  "(fpc) is not on the PATH: the folders where it "
                                                  "finds units are not searched; name them in the "
                                                  "library path"});
    EXPECT_EQ(refresh(), std::vector<std::string>{}) << "said once";
    Refresher->SetOnRefreshed({});
}

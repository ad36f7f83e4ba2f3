// The project manager's context menus, opened with a right click and chosen with the mouse as a
// user does: on a file Open, Save, Save As... and Close; on a project Open source, Save All and
// Close group.
#include "uShellTestUtil.h"

#include "tests/dialogs/uModalDriver.h"

#include "workbench/core/uEditBuffer.h"
#include "workbench/shell/uEditorWidget.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uProjectManager.h"
#include "workbench/shell/uWorkbench.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace shelltest;
using workbench::TProjectManager;

class ProjectMenusTest : public ::testing::Test {
protected:
    ProjectMenusTest() : FBench(Plain()), FWindow(*FBench.Window()) {}
    void SetUp() override
    {
        CopyDemo(FDir.Path());
        FWindow.resize(1000, 700);
        FWindow.show();
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
        ASSERT_TRUE(FWindow.OpenPath(Demo("Demo.bpg")));
    }
    std::string Demo(const std::string& name) const
    {
        return (FDir.Path() / "Demo" / name).string();
    }
    TProjectManager& Tree() { return *FWindow.ProjectManager(); }
    // The item of project `project` (0 = Demo.dproj), or of its file `file`.
    QTreeWidgetItem* Item(int project, int file = -1)
    {
        QTreeWidgetItem* item = Tree().topLevelItem(0)->child(project);
        return file < 0 ? item : item->child(file);
    }
    // Right-clicks `item` and hands the menu that opens to `use`; "Open+ Save-": its items,
    // + enabled, - greyed.
    std::string WithMenu(QTreeWidgetItem* item, const std::function<void(QMenu&)>& use = {})
    {
        std::string items;
        QTimer timer; // dies with the call, so a menu that never opened leaves nothing behind
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr) << "no context menu is open";
            for (QAction* action : menu->actions())
                items += (items.empty() ? "" : " ") + action->text().toStdString() +
                         (action->isEnabled() ? "+" : "-");
            if (use)
                use(*menu);
            if (menu->isVisible())
                menu->close();
        });
        timer.start(0);
        Tree().scrollToItem(item);
        const QPoint at = Tree().visualItemRect(item).center();
        QTest::mouseClick(FWindow.windowHandle(), Qt::RightButton, {},
                          Tree().viewport()->mapTo(&FWindow, at));
        return items;
    }
    static void Choose(QMenu& menu, const char* caption)
    {
        for (QAction* action : menu.actions())
            if (action->text() == caption) {
                QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
                return;
            }
        ADD_FAILURE() << "no item " << caption;
    }
    std::string Front()
    {
        workbench::TEditorWidget* page = FWindow.CurrentEditor();
        return page ? page->Editor()->GetFileName() : "";
    }
    // Types into the editor in front with real keys.
    void Type(const char* typed)
    {
        ASSERT_NE(FWindow.CurrentEditor(), nullptr);
        FWindow.CurrentEditor()->setFocus();
        QTest::keyClicks(FWindow.CurrentEditor(), typed);
    }

    TTempDir FDir;
    TRecordedBoxes FBoxes{platform::IDNO};
    workbench::TWorkbench FBench;
    workbench::TMainWindow& FWindow;
};

TEST_F(ProjectMenusTest, AFilesMenuOpensSavesAndClosesIt)
{
    const std::string orders = Demo("uOrders.pas");
    const std::string original = ReadFile(orders);
    ASSERT_EQ(Item(0, 1)->text(0).toStdString(), "uOrders.pas");
    // Not open yet: only Open can be done.
    EXPECT_EQ(WithMenu(Item(0, 1), [](QMenu& menu) { Choose(menu, "Open"); }),
              "Open+ Save- Save As...- Close-");
    EXPECT_EQ(Front(), orders);

    Type("{a}");
    EXPECT_EQ(WithMenu(Item(0, 1), [](QMenu& menu) { Choose(menu, "Save"); }),
              "Open+ Save+ Save As...+ Close+");
    EXPECT_EQ(ReadFile(orders), "{a}" + original);
    EXPECT_FALSE(workbench::EditBufferOf(FBench.Core().FindModule(orders).Get())->Modified());

    // Close asks about the unsaved change (answered No): the file keeps what was saved.
    Type("{b}");
    WithMenu(Item(0, 1), [](QMenu& menu) { Choose(menu, "Close"); });
    ASSERT_EQ(FBoxes.Asked.size(), 1u);
    EXPECT_EQ(FBoxes.Asked[0].Text, "Save changes to uOrders.pas?");
    EXPECT_EQ(FBench.Core().FindModule(orders), nullptr);
    EXPECT_EQ(ReadFile(orders), "{a}" + original);
}

TEST_F(ProjectMenusTest, AFilesSaveAsSavesItUnderTheNameGiven)
{
    const std::string renamed = Demo("uClients.pas");
    FBench.Core().SetSaveAsPrompt(
        [&](const std::string&) -> std::optional<std::string> { return renamed; });
    WithMenu(Item(0, 0), [](QMenu& menu) { Choose(menu, "Open"); });
    ASSERT_EQ(Front(), Demo("uCustomers.pas"));
    WithMenu(Item(0, 0), [](QMenu& menu) { Choose(menu, "Save As..."); });
    EXPECT_NE(ReadFile(renamed).find("unit uClients;"), std::string::npos);
    EXPECT_EQ(Item(0, 0)->text(0).toStdString(), "uClients.pas");
    EXPECT_TRUE(FBoxes.Asked.empty());
}

TEST_F(ProjectMenusTest, AProjectsMenuShowsItsSourceSavesAllAndClosesTheGroup)
{
    ASSERT_EQ(Item(1)->text(0).toStdString(), "DemoTests.dproj");
    EXPECT_EQ(WithMenu(Item(1), [](QMenu& menu) { Choose(menu, "Open source"); }),
              "Open source+ Save All+ Close group+");
    EXPECT_EQ(Front(), Demo("DemoTests.dpr"));

    const std::string tests = ReadFile(Demo("DemoTests.dpr"));
    Type("{a}");
    WithMenu(Item(1), [](QMenu& menu) { Choose(menu, "Save All"); });
    EXPECT_EQ(ReadFile(Demo("DemoTests.dpr")), "{a}" + tests);

    // Both projects' sources modified: one question about both, answered Discard with a key.
    Type("{b}");
    WithMenu(Item(0), [](QMenu& menu) { Choose(menu, "Open source"); });
    Type("{c}");
    std::string listed;
    const bool asked = RunAnswering(
        [&](QWidget& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            ASSERT_NE(box, nullptr);
            listed = box->informativeText().replace('\n', ' ').toStdString();
            QAbstractButton* discard = box->button(QMessageBox::Discard);
            ASSERT_NE(discard, nullptr);
            discard->setFocus();
            QTest::keyClick(discard, Qt::Key_Space);
        },
        [&] { WithMenu(Item(1), [](QMenu& menu) { Choose(menu, "Close group"); }); });
    EXPECT_TRUE(asked);
    EXPECT_EQ(listed, "Demo.dpr DemoTests.dpr"); // the files typed in, not the project files
    EXPECT_EQ(FBench.Core().FindModule(Demo("Demo.bpg")), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(Tree().Render().toStdString(), "");
    EXPECT_EQ(ReadFile(Demo("DemoTests.dpr")), "{a}" + tests);
    EXPECT_TRUE(FBoxes.Asked.empty());
}

} // namespace

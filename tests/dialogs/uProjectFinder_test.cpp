// The project finder: its design, its folder list edited through the nested dialogs, and the
// search of a real tree.
#include "tests/dialogs/uFinderHost.h"
#include "tests/dialogs/uModalDriver.h"

#include "dialogs/uFrmProjectsPath.h"
#include "dialogs/uProjectFinder.h"
#include "platform/uSettings.h"
#include "platform/uStringList.h"

#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

using lokset::TFrmProjectFinder;

namespace {

// The Projects Paths dialog that Path... shows, answered with `folder` as the only entry and OK.
void AnswerPathsWith(const std::string& folder)
{
    WhenModal([folder](QWidget& dialog) {
        auto* list = dialog.findChild<QListWidget*>("lbDirs");
        list->clear();
        list->addItem(QString::fromStdString(folder));
        dialog.findChild<QPushButton*>("btnOK")->click();
    });
}

} // namespace

TEST_F(TFinderTest, ProjectFinderFollowsItsDesignDifferences)
{
    TFrmProjectFinder finder;
    EXPECT_EQ(finder.size(), QSize(297, 313));
    // Narrower, OK would cover Path...: 8 + 48 + 5 + (297 - 130).
    EXPECT_EQ(finder.minimumSize(), QSize(228, 200));
    EXPECT_EQ(finder.btnOK->geometry(), QRect(130, 278, 75, 25));
    EXPECT_EQ(finder.btnCancel->geometry(), QRect(210, 278, 75, 25));
    EXPECT_EQ(finder.lbUnits->geometry(), QRect(7, 56, 279, 215));
    EXPECT_EQ(finder.btnPath->geometry(), QRect(8, 278, 48, 25));
    EXPECT_EQ(finder.btnPath->text().toStdString(), "&Path...");
    EXPECT_EQ(finder.btnCancel->nextInFocusChain(), finder.btnPath);
    EXPECT_EQ(finder.btnPath->nextInFocusChain(), finder.lblFullPath);
}

TEST_F(TFinderTest, PathEditsTheFoldersStoresThemAndSearchesAgain)
{
    Make("first/Old.dpr");
    Make("second/New.dpk");
    platform::SaveSearchPath(Dir("first"));
    TFrmProjectFinder finder;
    ASSERT_TRUE(WaitForSearch(finder));
    finder.show();
    QTest::keyClicks(finder.edUnitName, "o");
    EXPECT_EQ(RenderList(finder), "*Old.dpr");
    ASSERT_TRUE(finder.btnOK->isEnabled());
    EXPECT_NE(finder.lblFullPath->text().toStdString(), "");

    // Cancel in the folder list changes nothing.
    WhenModal([](QWidget& dialog) { dialog.findChild<QPushButton*>("btnCancel")->click(); });
    finder.btnPathClick();
    EXPECT_EQ(RenderList(finder), "*Old.dpr");
    EXPECT_EQ(platform::LoadSearchPath(), Dir("first"));

    // OK: the list is emptied at once, OK with it, the running caption is back, and the new
    // folder is searched.
    const std::string second = Dir("second");
    AnswerPathsWith(second);
    finder.btnPathClick();
    EXPECT_EQ(RenderList(finder), "");
    EXPECT_EQ(finder.lblFullPath->text().toStdString(), "");
    EXPECT_FALSE(finder.btnOK->isEnabled());
    EXPECT_EQ(platform::LoadSearchPath(), second);
    ASSERT_TRUE(WaitForSearch(finder));
    EXPECT_EQ(Render(finder), "New.dpk=second/New.dpk");
    EXPECT_EQ(finder.windowTitle().toStdString(), "Find Project");
}

namespace {

// A project finder whose first search, once it has read the folders, waits until it is asked to
// end: Path... then changes the folders while that search still runs. Nothing here orders the
// search's read before the dialog's write except the dialog itself, so a thread checker sees a
// write that does not wait for the search.
class THeldProjectFinder : public TFrmProjectFinder {
public:
    THeldProjectFinder() : TFrmProjectFinder(nullptr, TDeferConstruction{})
    {
        Construct("THeldProjectFinder");
        FWatch = std::thread([this, search = SearchThread()] {
            while (!search->Terminated())
                std::this_thread::yield();
            std::lock_guard lock(FLock);
            FReleased = true;
            FChanged.notify_all();
        });
    }
    ~THeldProjectFinder() override
    {
        StopSearch();
        FWatch.join();
    }

protected:
    bool SearchSubdirs() override
    {
        if (FHold.exchange(false)) {
            std::unique_lock lock(FLock);
            FChanged.wait(lock, [this] { return FReleased; });
        }
        return TFrmProjectFinder::SearchSubdirs();
    }

private:
    std::atomic<bool> FHold{true};
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FReleased = false;
    std::thread FWatch;
};

} // namespace

TEST_F(TFinderTest, PathEndsTheRunningSearchBeforeItChangesTheFolders)
{
    Make("first/Old.dpr");
    Make("second/New.dpk");
    platform::SaveSearchPath(Dir("first"));
    THeldProjectFinder finder;
    const std::string second = Dir("second");
    AnswerPathsWith(second);
    finder.btnPathClick();
    ASSERT_TRUE(WaitForSearch(finder));
    EXPECT_EQ(Render(finder), "New.dpk=second/New.dpk");
}

// The project files of the Lazarus tree, found as a plain recursive walk finds them: one per
// name ignoring case, links and hidden folders left out.
TEST_F(TFinderTest, ProjectFinderOverTheLazarusTree)
{
    const std::string root = "/usr/lib/lazarus";
    if (!std::filesystem::is_directory(root))
        GTEST_SKIP() << "the Lazarus tree is not installed";
    namespace fs = std::filesystem;
    const std::set<std::string> extensions{".dpr",     ".bpg",       ".dpk",      ".proj",
                                           ".bdsproj", ".groupproj", ".bdsgroup", ".dproj",
                                           ".dpkw",    ".lpr",       ".lpi",      ".lpk"};
    platform::TStringList expected(true);
    for (auto it =
             fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && !it->is_symlink() && name[0] == '.') {
            it.disable_recursion_pending();
            continue;
        }
        std::string extension = it->path().extension().string();
        for (char& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (extensions.count(extension))
            expected.Add(name);
    }
    ASSERT_GT(expected.Count(), 10);

    platform::SaveSearchPath(root);
    TFrmProjectFinder finder;
    ASSERT_TRUE(WaitForSearch(finder, 60000));
    const std::vector<std::string> found = finder.FoundNames();
    ASSERT_EQ(int(found.size()), expected.Count());
    for (int i = 0; i < expected.Count(); ++i)
        EXPECT_EQ(found[size_t(i)], expected[i]);
}

// The unit finder driven by key and mouse events, offscreen, over a real folder of units.
#include "tests/dialogs/uFinderHost.h"
#include "tests/dialogs/uModalDriver.h"

#include "dialogs/uFormSize.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using lokset::TFrmUnitFinder;

namespace {

// The edit as "text[selected]": "SysUtils.pas" with "Utils.pas" selected is "Sys[Utils.pas]".
std::string RenderEdit(const QLineEdit& edit)
{
    const std::string text = edit.text().toStdString();
    if (!edit.hasSelectedText())
        return text + " @" + std::to_string(edit.cursorPosition());
    // selectionStart() is -1 when nothing is selected, so the early return has to come before this
    // conversion to size_t. The offsets count UTF-16 units and are used here on UTF-8 bytes; the
    // two agree because the names in these tests are ASCII.
    const size_t start = size_t(edit.selectionStart()), length = size_t(edit.selectionLength());
    return text.substr(0, start) + "[" + text.substr(start, length) + "]" +
           text.substr(start + length);
}

// The point is in viewport coordinates, as visualRect() gives them, so events aimed at it must be
// sent to the list's viewport and not to the list itself.
QPoint RowCenter(TFrmUnitFinder& finder, int row)
{
    // The view lays its items out after a delay.
    finder.lbUnits->doItemsLayout();
    return finder.lbUnits->visualRect(finder.lbUnits->model()->index(row, 0)).center();
}

void ClickRow(TFrmUnitFinder& finder, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseClick(finder.lbUnits->viewport(), Qt::LeftButton, modifiers,
                      RowCenter(finder, row));
}

// Focusable widgets in the order Tab visits them, from `first`.
std::vector<QWidget*> TabOrder(QWidget* first, int count)
{
    // `first` goes in without a check of its focus policy or enabled state. The focus chain is
    // circular, so the loop ends on coming back to `first`, or sooner once `count` widgets are
    // collected; a disabled widget is passed over.
    std::vector<QWidget*> order{first};
    for (QWidget* w = first->nextInFocusChain(); w != first && int(order.size()) < count;
         w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
            order.push_back(w);
    return order;
}

class TUnitFinderTest : public TFinderTest {
protected:
    void SetUp() override
    {
        TFinderTest::SetUp();
        // The names overlap on purpose: "s" is in all four, "sys" is in two but begins only
        // SysUtils.pas, "ys" begins none, and "lass" and "ty" each occur in one.
        for (const char* name : {"MySys.pas", "SysUtils.pas", "Classes.pas", "Types.pas"})
            Make(std::string("lib/") + name);
        SetPaths(Dir("lib"));
    }
};

} // namespace

TEST_F(TUnitFinderTest, FollowsItsFormDesign)
{
    TFrmUnitFinder finder;
    EXPECT_EQ(finder.windowTitle().toStdString(), "Lokset  (Running..)");
    EXPECT_EQ(finder.size(), QSize(294, 307));
    EXPECT_EQ(finder.minimumSize(), QSize(200, 200));
    EXPECT_EQ(finder.edUnitName->geometry(), QRect(8, 9, 277, 21));
    EXPECT_EQ(finder.lbUnits->geometry(), QRect(7, 56, 279, 212));
    EXPECT_EQ(finder.btnOK->geometry(), QRect(130, 275, 75, 25));
    EXPECT_EQ(finder.btnCancel->geometry(), QRect(210, 275, 75, 25));
    EXPECT_EQ(finder.lblFullPath->geometry(), QRect(9, 36, 262, 13));
    EXPECT_EQ(finder.btnOK->text().toStdString(), "OK");
    EXPECT_EQ(finder.btnCancel->text().toStdString(), "Cancel");
    EXPECT_FALSE(finder.btnOK->isEnabled());
    EXPECT_TRUE(finder.btnOK->isDefault());
    EXPECT_TRUE(finder.lblFullPath->isReadOnly());
    EXPECT_FALSE(finder.lblFullPath->hasFrame());
    EXPECT_EQ(finder.lbUnits->selectionMode(), QAbstractItemView::ExtendedSelection);
    // TabOrder skips disabled widgets, and OK starts out disabled, so it is enabled just for this
    // check and disabled again afterwards.
    finder.btnOK->setEnabled(true);
    EXPECT_EQ(TabOrder(finder.edUnitName, 5),
              (std::vector<QWidget*>{finder.edUnitName, finder.lbUnits, finder.btnOK,
                                     finder.btnCancel, finder.lblFullPath}));
    finder.btnOK->setEnabled(false);
    EXPECT_FALSE(finder.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(finder.windowFlags() & Qt::WindowMaximizeButtonHint);

    // The anchors: the list grows with the form, the buttons follow its bottom right corner.
    finder.show();
    // The form grows by 100 in both directions from 294x307. The list takes up both (279x212
    // becomes 379x312), OK keeps its size and moves from 130,275 to 230,375, and the edit gains
    // width alone. The form is shown first because a hidden widget gets its resize event only when
    // it is shown.
    finder.resize(394, 407);
    EXPECT_EQ(finder.lbUnits->geometry(), QRect(7, 56, 379, 312));
    EXPECT_EQ(finder.btnOK->geometry(), QRect(230, 375, 75, 25));
    EXPECT_EQ(finder.edUnitName->geometry(), QRect(8, 9, 377, 21));
}

TEST_F(TUnitFinderTest, TypingNarrowsSelectsAndCompletes)
{
    TFrmUnitFinder finder;
    // Typing starts once the search has ended, so each list below is filtered from the complete
    // set of units.
    ASSERT_TRUE(WaitForSearch(finder));
    finder.show();
    finder.edUnitName->setFocus();

    QTest::keyClicks(finder.edUnitName, "sys");
    // The star marks a selected row. Both names contain "sys", but the selection goes to the
    // second row because SysUtils.pas begins with the typed text.
    EXPECT_EQ(RenderList(finder), "MySys.pas *SysUtils.pas");
    // The edit takes over the name's own capitals, so "sys" turns into "Sys", and the added tail
    // is selected so that the next key replaces it.
    EXPECT_EQ(RenderEdit(*finder.edUnitName), "Sys[Utils.pas]");
    EXPECT_TRUE(finder.btnOK->isEnabled());
    EXPECT_NE(finder.lblFullPath->text().toStdString().find("SysUtils.pas"), std::string::npos);

    // Backspace takes the completed tail and completes nothing again; Delete behaves alike.
    QTest::keyClick(finder.edUnitName, Qt::Key_Backspace);
    EXPECT_EQ(RenderEdit(*finder.edUnitName), "Sys @3");
    EXPECT_EQ(RenderList(finder), "MySys.pas *SysUtils.pas");
    QTest::keyClick(finder.edUnitName, Qt::Key_U);
    EXPECT_EQ(RenderEdit(*finder.edUnitName), "SysU[tils.pas]");
    QTest::keyClick(finder.edUnitName, Qt::Key_Delete);
    EXPECT_EQ(RenderEdit(*finder.edUnitName), "SysU @4");
    EXPECT_EQ(RenderList(finder), "*SysUtils.pas");

    // A text inside names selects the first of them and completes nothing.
    finder.edUnitName->clear();
    // An empty edit lists nothing rather than every unit, and with nothing to choose OK is
    // disabled.
    EXPECT_EQ(RenderList(finder), "");
    EXPECT_FALSE(finder.btnOK->isEnabled());
    QTest::keyClicks(finder.edUnitName, "ys");
    EXPECT_EQ(RenderList(finder), "*MySys.pas SysUtils.pas");
    EXPECT_EQ(RenderEdit(*finder.edUnitName), "ys @2");
}

TEST_F(TUnitFinderTest, NavigationKeysWithNoneOneAndManyItems)
{
    TFrmUnitFinder finder;
    ASSERT_TRUE(WaitForSearch(finder));
    finder.show();

    // No item: nothing happens and the caret stays.
    QTest::keyClicks(finder.edUnitName, "qq");
    // Left moves the caret from 2 to 1, so a Down that sent it to either end of the text would
    // show in the check below.
    QTest::keyClick(finder.edUnitName, Qt::Key_Left);
    QTest::keyClick(finder.edUnitName, Qt::Key_Down);
    EXPECT_EQ(RenderEdit(*finder.edUnitName), "qq @1");

    // One item: selected, its name in the edit, all of it selected.
    finder.edUnitName->clear();
    // "lass" lies inside the name, so typing it completes nothing; the full name found in the edit
    // afterwards was put there by the Up key.
    QTest::keyClicks(finder.edUnitName, "lass");
    QTest::keyClick(finder.edUnitName, Qt::Key_Up);
    EXPECT_EQ(RenderList(finder), "*Classes.pas");
    EXPECT_EQ(RenderEdit(*finder.edUnitName), "[Classes.pas]");

    // Several: the list moves its selection; the edit follows.
    finder.edUnitName->clear();
    QTest::keyClicks(finder.edUnitName, "s");
    EXPECT_EQ(RenderList(finder), "Classes.pas MySys.pas *SysUtils.pas Types.pas");
    // Typing "s" selected row 2, the one name that begins with it. The first Down reaches row 3,
    // the last, and the second has nowhere further to go; PageUp and Up then end on row 0.
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_Up}) {
        QTest::keyClick(finder.edUnitName, Qt::Key(key));
    }
    EXPECT_EQ(RenderList(finder), "*Classes.pas MySys.pas SysUtils.pas Types.pas");
    EXPECT_EQ(RenderEdit(*finder.edUnitName), "[Classes.pas]");
    QTest::keyClick(finder.edUnitName, Qt::Key_PageDown);
    EXPECT_EQ(RenderList(finder), "Classes.pas MySys.pas SysUtils.pas *Types.pas");
    EXPECT_EQ(RenderEdit(*finder.edUnitName), "[Types.pas]");
}

TEST_F(TUnitFinderTest, OkCollectsTheCtrlClickedPathsInListOrder)
{
    TFrmUnitFinder finder;
    ASSERT_TRUE(WaitForSearch(finder));
    // exec() does not return until the dialog closes, so the input has to be arranged beforehand
    // and is played from inside the modal loop.
    WhenModal([&](QWidget&) {
        QTest::keyClicks(finder.edUnitName, "s");
        // A plain click replaces the selection that typing made on SysUtils.pas; the Ctrl clicks
        // then add to it. The rows are clicked in the order 3, 0, 1, so a result in click order
        // would differ from the expected list order.
        ClickRow(finder, 3);
        ClickRow(finder, 0, Qt::ControlModifier);
        ClickRow(finder, 1, Qt::ControlModifier);
        EXPECT_EQ(RenderList(finder), "*Classes.pas *MySys.pas SysUtils.pas *Types.pas");
        QTest::keyClick(finder.edUnitName, Qt::Key_Return);
    });
    ASSERT_EQ(finder.exec(), QDialog::Accepted);
    std::string chosen;
    for (const std::string& path : finder.FSelectedFiles)
        chosen += Relative(path) + " ";
    EXPECT_EQ(chosen, "lib/Classes.pas lib/MySys.pas lib/Types.pas ");
    EXPECT_EQ(finder.SearchThread(), nullptr);
}

TEST_F(TUnitFinderTest, DoubleClickChoosesTheItem)
{
    TFrmUnitFinder finder;
    ASSERT_TRUE(WaitForSearch(finder));
    WhenModal([&](QWidget&) {
        QTest::keyClicks(finder.edUnitName, "ty");
        // A double click is a click, then a second press that the platform reports as double.
        ClickRow(finder, 0);
        QTest::mouseDClick(finder.lbUnits->viewport(), Qt::LeftButton, Qt::NoModifier,
                           RowCenter(finder, 0));
        // If the double click failed to close the dialog, exec() would never return; rejecting it
        // turns that into a failed assertion instead of a hang.
        if (finder.isVisible())
            finder.reject();
    });
    ASSERT_EQ(finder.exec(), QDialog::Accepted);
    ASSERT_EQ(finder.FSelectedFiles.Count(), 1);
    EXPECT_EQ(Relative(finder.FSelectedFiles[0]), "lib/Types.pas");
}

namespace {

// Its search waits in GetSearchDirs until the test lets it go on.
class TSlowFinder : public TFrmUnitFinder {
public:
    // Construct runs in this body, when the lock and the condition exist and a virtual call to
    // GetSearchDirs reaches this class's version. From the base constructor it would reach the
    // base version instead.
    TSlowFinder() : TFrmUnitFinder(nullptr, TDeferConstruction{}) { Construct("TSlowFinder"); }
    // The search is stopped here, before the members its hook waits on are destroyed. The wait in
    // GetSearchDirs has no time limit, so a test must call Release before the finder goes out of
    // scope.
    ~TSlowFinder() override { StopSearch(); }
    void Release()
    {
        // The flag changes under the lock, so the change cannot fall between the waiter's test of
        // it and its going to sleep, which would lose the notification. It stays set, so later
        // calls pass straight through.
        std::lock_guard lock(FLock);
        FReleased = true;
        FChanged.notify_all();
    }
    /// Set when the hook returns; outlives the dialog.
    std::shared_ptr<std::atomic<bool>> Returned = std::make_shared<std::atomic<bool>>(false);

protected:
    void GetSearchDirs(platform::TStringList& list) override
    {
        {
            std::unique_lock lock(FLock);
            // The predicate covers a Release that came before the wait as well as a spurious
            // wakeup. The lock is dropped at the end of this block, before the real lookup runs.
            FChanged.wait(lock, [this] { return FReleased; });
        }
        TFrmUnitFinder::GetSearchDirs(list);
        *Returned = true;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FReleased = false;
};

} // namespace

TEST_F(TUnitFinderTest, TheCompletedSearchRefiltersWhatWasTyped)
{
    TSlowFinder finder;
    finder.show();
    // The search is still held in its hook, so there are no names to filter and the typed text
    // stays without a match until Release.
    QTest::keyClicks(finder.edUnitName, "cla");
    EXPECT_EQ(RenderList(finder), "");
    EXPECT_FALSE(finder.btnOK->isEnabled());
    finder.Release();
    ASSERT_TRUE(WaitForSearch(finder));
    EXPECT_EQ(RenderList(finder), "*Classes.pas");
    EXPECT_EQ(RenderEdit(*finder.edUnitName), "Cla[sses.pas]");
    EXPECT_TRUE(finder.btnOK->isEnabled());
}

TEST_F(TUnitFinderTest, CancelClosesAtOnceAndTheDialogWaitsForItsSearch)
{
    // Held by pointer so that the test decides when the destructor runs.
    auto finder = std::make_unique<TSlowFinder>();
    WhenModal([&](QWidget&) { QTest::keyClick(finder->edUnitName, Qt::Key_Escape); });
    EXPECT_EQ(finder->exec(), QDialog::Rejected);
    // This copy keeps the flag alive after the dialog is gone, so it can still be read after
    // reset().
    const std::shared_ptr<std::atomic<bool>> returned = finder->Returned;
    // exec() has returned although the hook is still waiting: cancelling does not wait for the
    // search, and the thread is still there.
    EXPECT_FALSE(*returned);
    EXPECT_NE(finder->SearchThread(), nullptr);
    // Must come before reset(), whose destructor waits for the search; the other way round the
    // test would hang.
    finder->Release();
    finder.reset();
    // The dialog was freed only after its search had ended.
    EXPECT_TRUE(*returned);
}

TEST_F(TUnitFinderTest, TheSizeIsKeptPerClass)
{
    {
        // The first finder is destroyed at the end of this block, before the second is
        // constructed, so the size has to come from what was stored and not from a live dialog.
        TFrmUnitFinder finder;
        finder.resize(400, 500);
    }
    TFrmUnitFinder again;
    EXPECT_EQ(again.size(), QSize(400, 500));
    EXPECT_EQ(lokset::FormClassName(again), "TFrmUnitFinder");
}

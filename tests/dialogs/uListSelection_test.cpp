// The three finder dialogs' lists changed by the user's keys and mouse: every change of the
// selection or the current item is reported as a click, so that the edit, the full path and OK
// follow it.
#include "tests/dialogs/uFinderHost.h"
#include "tests/dialogs/uModalDriver.h"

#include "dialogs/uProjectFinder.h"
#include "dialogs/uUnitAdder.h"
#include "platform/uSettings.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using lokset::TFrmUnitFinder;

namespace {

// One kind of finder dialog, over five files Unit1..Unit5 of its kind.
struct TDialogKind {
    const char* Name;
    const char* Extension;  // of the files made
    const char* ItemSuffix; // what the list shows after the name
    bool AcceptsTypedName;  // OK without a selected item
    std::function<std::unique_ptr<TFrmUnitFinder>()> Make;
};

const TDialogKind kKinds[] = {
    {"Lokset", ".pas", ".pas", false, [] { return std::make_unique<TFrmUnitFinder>(); }},
    {"Add Unit", ".pas", "", true, [] { return std::make_unique<lokset::TFrmUnitAdder>(); }},
    {"Find Project", ".dpr", ".dpr", false,
     [] { return std::make_unique<lokset::TFrmProjectFinder>(); }},
};

class TListSelectionTest : public TFinderTest {
protected:
    // The dialog of `kind`, its search done, shown, with "unit" typed: Unit1 selected.
    std::unique_ptr<TFrmUnitFinder> Open(const TDialogKind& kind)
    {
        for (int i = 1; i <= 5; ++i)
            Make("files/Unit" + std::to_string(i) + kind.Extension);
        SetPaths(Dir("files"));
        platform::SaveSearchPath(Dir("files"));
        std::unique_ptr<TFrmUnitFinder> dialog = kind.Make();
        EXPECT_TRUE(WaitForSearch(*dialog));
        dialog->show();
        QTest::keyClicks(dialog->edUnitName, "unit");
        dialog->lbUnits->doItemsLayout(); // the view lays its items out after a delay
        return dialog;
    }

    static std::string Item(const TDialogKind& kind, int n)
    {
        return "Unit" + std::to_string(n) + kind.ItemSuffix;
    }
    // The list rendered with the items of `selected` (1-based) marked.
    static std::string List(const TDialogKind& kind, std::initializer_list<int> selected)
    {
        std::string out;
        for (int n = 1; n <= 5; ++n)
            out +=
                (n > 1 ? " " : "") +
                std::string(std::find(selected.begin(), selected.end(), n) != selected.end() ? "*"
                                                                                             : "") +
                Item(kind, n);
        return out;
    }
    static QPoint RowCenter(TFrmUnitFinder& dialog, int row)
    {
        return dialog.lbUnits->visualRect(dialog.lbUnits->model()->index(row, 0)).center();
    }
    static QPoint BelowTheItems(TFrmUnitFinder& dialog)
    {
        const QRect last = dialog.lbUnits->visualRect(dialog.lbUnits->model()->index(4, 0));
        EXPECT_LT(last.bottom() + 10, dialog.lbUnits->viewport()->height());
        return QPoint(last.center().x(), last.bottom() + 10);
    }
    static std::string Edit(TFrmUnitFinder& dialog)
    {
        return dialog.edUnitName->text().toStdString();
    }
    static bool ShowsPathOf(TFrmUnitFinder& dialog, const std::string& fileName)
    {
        return dialog.lblFullPath->text().toStdString().ends_with("/" + fileName);
    }
};

} // namespace

TEST_F(TListSelectionTest, KeysInTheListAreReportedAsClicks)
{
    for (const TDialogKind& kind : kKinds) {
        SCOPED_TRACE(kind.Name);
        std::unique_ptr<TFrmUnitFinder> dialog = Open(kind);
        const std::string file2 = "Unit2" + std::string(kind.Extension);
        dialog->lbUnits->setFocus();

        QTest::keyClick(dialog->lbUnits, Qt::Key_Down);
        EXPECT_EQ(RenderList(*dialog), List(kind, {2}));
        EXPECT_EQ(Edit(*dialog), Item(kind, 2));
        EXPECT_TRUE(ShowsPathOf(*dialog, file2)) << dialog->lblFullPath->text().toStdString();
        EXPECT_TRUE(dialog->btnOK->isEnabled());

        // Ctrl+Space deselects the current item: OK follows (a typed name is still accepted).
        QTest::keyClick(dialog->lbUnits, Qt::Key_Space, Qt::ControlModifier);
        EXPECT_EQ(RenderList(*dialog), List(kind, {}));
        EXPECT_EQ(dialog->btnOK->isEnabled(), kind.AcceptsTypedName);
        QTest::keyClick(dialog->lbUnits, Qt::Key_Space, Qt::ControlModifier);
        EXPECT_EQ(RenderList(*dialog), List(kind, {2}));
        EXPECT_TRUE(dialog->btnOK->isEnabled());
    }
}

TEST_F(TListSelectionTest, EnterAfterCtrlSpaceChoosesNothingItCannot)
{
    for (const TDialogKind& kind : kKinds) {
        SCOPED_TRACE(kind.Name);
        std::unique_ptr<TFrmUnitFinder> dialog = Open(kind);
        WhenModal([&](QWidget&) {
            dialog->lbUnits->setFocus();
            QTest::keyClick(dialog->lbUnits, Qt::Key_Space, Qt::ControlModifier);
            QTest::keyClick(dialog->lbUnits, Qt::Key_Return);
            if (dialog->isVisible())
                dialog->reject();
        });
        const int result = dialog->exec();
        if (kind.AcceptsTypedName) {
            // The edit holds the name of the item last clicked: the adder takes it as typed.
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_EQ(dialog->FSelectedFiles.CommaText(), Item(kind, 1));
        } else {
            EXPECT_EQ(result, QDialog::Rejected);
            EXPECT_EQ(dialog->FSelectedFiles.Count(), 0);
        }
    }
}

TEST_F(TListSelectionTest, AClickBesideTheItemsAndADragAreReportedAsClicks)
{
    for (const TDialogKind& kind : kKinds) {
        SCOPED_TRACE(kind.Name);
        std::unique_ptr<TFrmUnitFinder> dialog = Open(kind);
        QWidget* viewport = dialog->lbUnits->viewport();

        // A click below the last item clears the selection.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, BelowTheItems(*dialog));
        EXPECT_EQ(RenderList(*dialog), List(kind, {}));
        EXPECT_EQ(dialog->btnOK->isEnabled(), kind.AcceptsTypedName);

        // A drag from the second item to the fifth selects four; the current item is the last.
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, RowCenter(*dialog, 1));
        for (int row = 2; row <= 4; ++row)
            QTest::mouseMove(viewport, RowCenter(*dialog, row));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, RowCenter(*dialog, 4));
        EXPECT_EQ(RenderList(*dialog), List(kind, {2, 3, 4, 5}));
        EXPECT_TRUE(dialog->btnOK->isEnabled());
        EXPECT_EQ(Edit(*dialog), Item(kind, 5));
        EXPECT_TRUE(ShowsPathOf(*dialog, "Unit5" + std::string(kind.Extension)));
    }
}

TEST_F(TListSelectionTest, AnArrowInTheEditThatMovesNothingIsStillAClick)
{
    for (const TDialogKind& kind : kKinds) {
        SCOPED_TRACE(kind.Name);
        std::unique_ptr<TFrmUnitFinder> dialog = Open(kind);
        QTest::keyClick(dialog->edUnitName, Qt::Key_3);
        ASSERT_EQ(RenderList(*dialog), "*" + Item(kind, 3));
        // Typing completed the name: only the tail is selected.
        EXPECT_EQ(dialog->edUnitName->selectedText().toStdString(), kind.ItemSuffix);
        QTest::keyClick(dialog->edUnitName, Qt::Key_Down);
        EXPECT_EQ(dialog->edUnitName->selectedText().toStdString(), Item(kind, 3));
    }
}

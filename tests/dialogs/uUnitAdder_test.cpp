// The unit adder: its design, its section choice, and the typed name it accepts.
#include "tests/dialogs/uFinderHost.h"
#include "tests/dialogs/uModalDriver.h"

#include "dialogs/uUnitAdder.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>

using lokset::TFrmUnitAdder;

namespace {

// Gives each test two library folders that both hold SysUtils, as source in the first and compiled
// in the second, so the path in a result shows which folder won.
class TUnitAdderTest : public TFinderTest {
protected:
    void SetUp() override
    {
        TFinderTest::SetUp();
        Make("one/SysUtils.pas");
        Make("two/SysUtils.dcu");
        Make("one/MyFoo.pas");
        SetPaths(Dir("one") + ";" + Dir("two"));
    }
    // Runs the adder modally: types `text`, optionally Ctrl-clicks the first row, presses
    // Enter; the entries handed over, or "<cancelled>".
    std::string Choose(const std::string& text, bool toggleFirst = false)
    {
        TFrmUnitAdder adder;
        EXPECT_TRUE(WaitForSearch(adder));
        WhenModal([&](QWidget&) {
            QTest::keyClicks(adder.edUnitName, QString::fromStdString(text));
            if (toggleFirst) {
                // The view may put off laying out its items; without this call visualRect could
                // give an outdated or empty rectangle and the click would miss the row.
                adder.lbUnits->doItemsLayout();
                const QRect rect = adder.lbUnits->visualRect(adder.lbUnits->model()->index(0, 0));
                // Ctrl-click flips the selection of one row, so on the row that typing has already
                // selected it means deselect.
                QTest::mouseClick(adder.lbUnits->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                  rect.center());
            }
            QTest::keyClick(adder.edUnitName, Qt::Key_Return);
            // Enter closes the dialog only when it is accepted. If it is still open, it is
            // rejected here, since exec would otherwise not return.
            if (adder.isVisible())
                adder.reject();
        });
        if (adder.exec() != QDialog::Accepted)
            return "<cancelled>";
        std::string out;
        // Entries are joined with blanks. Relative shortens paths under the test's folder and
        // leaves a typed name such as Bar.Baz as it is.
        for (const std::string& entry : adder.FSelectedFiles)
            out += (out.empty() ? "" : " ") + Relative(entry);
        return out;
    }
};

} // namespace

TEST_F(TUnitAdderTest, FollowsItsDesignDifferences)
{
    TFrmUnitAdder adder;
    EXPECT_EQ(adder.windowTitle().toStdString(), "Add Unit  (Running..)");
    EXPECT_EQ(adder.minimumSize(), QSize(250, 250));
    EXPECT_EQ(adder.edUnitName->geometry(), QRect(8, 9, 281, 21));
    EXPECT_EQ(adder.lbUnits->geometry(), QRect(7, 56, 283, 212));
    EXPECT_EQ(adder.btnOK->geometry(), QRect(134, 319, 75, 25));
    EXPECT_EQ(adder.btnCancel->geometry(), QRect(214, 319, 75, 25));
    EXPECT_EQ(adder.lblAddTo->pos(), QPoint(13, 279));
    // A platform font may need more than the design's 51 pixels, so the width has a lower bound
    // and not a fixed value.
    EXPECT_GE(adder.lblAddTo->width(), std::max(51, adder.lblAddTo->sizeHint().width()));
    EXPECT_EQ(adder.lblAddTo->text().toStdString(), "Add unit to");
    EXPECT_EQ(adder.rbInterface->geometry(), QRect(80, 279, 139, 17));
    EXPECT_EQ(adder.rbInterface->text().toStdString(), "Inter&face");
    EXPECT_TRUE(adder.rbInterface->isChecked());
    EXPECT_EQ(adder.rbImplementation->geometry(), QRect(80, 296, 139, 17));
    EXPECT_EQ(adder.rbImplementation->text().toStdString(), "I&mplementation");
    EXPECT_EQ(adder.btnCancel->nextInFocusChain(), adder.rbInterface);
    EXPECT_EQ(adder.rbInterface->nextInFocusChain(), adder.rbImplementation);
    // The radio buttons keep their place above the bottom edge.
    adder.show();
    // Growing by 40 and 30 moves OK by both, to 134 + 40 = 174 and 319 + 30 = 349, while the radio
    // button stays at x 80 and moves down to 296 + 30 = 326.
    adder.resize(adder.width() + 40, adder.height() + 30);
    EXPECT_EQ(adder.rbImplementation->geometry(), QRect(80, 326, 139, 17));
    EXPECT_EQ(adder.btnOK->geometry(), QRect(174, 349, 75, 25));
}

// One adder goes through the rows in order, so each row also tests leaving the state before it:
// interface after program must enable the Implementation button again.
TEST_F(TUnitAdderTest, TargetSectionIsWrittenAndReadBack)
{
    TFrmUnitAdder adder;
    struct TRow {
        const char* Name;
        lokset::TUsesSection Written;
        bool InterfaceChecked, ImplementationEnabled;
    };
    const TRow rows[] = {
        {"implementation", lokset::usImplementation, false, true},
        {"program", lokset::usProgram, true, false},
        {"interface", lokset::usInterface, true, true},
        {"implementation again", lokset::usImplementation, false, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        adder.SetTargetSection(row.Written);
        // usProgram and usInterface both check the Interface button, so the section read back
        // cannot rest on that button alone.
        EXPECT_EQ(adder.TargetSection(), row.Written);
        EXPECT_EQ(adder.rbInterface->isChecked(), row.InterfaceChecked);
        EXPECT_EQ(adder.rbImplementation->isChecked(), !row.InterfaceChecked);
        EXPECT_EQ(adder.rbImplementation->isEnabled(), row.ImplementationEnabled);
    }
}

// Typed text matches inside a name and not just at its start, which is why Foo finds MyFoo.
TEST_F(TUnitAdderTest, OneItemPerUnitAndTheTypedNameWhenNothingIsSelected)
{
    {
        TFrmUnitAdder adder;
        ASSERT_TRUE(WaitForSearch(adder));
        EXPECT_EQ(Render(adder), "MyFoo=one/MyFoo.pas SysUtils=one/SysUtils.pas");
    }
    // Nothing matches: OK takes the typed text as it stands.
    EXPECT_EQ(Choose("Bar.Baz"), "Bar.Baz");
    // A match is selected at once, so OK takes its path...
    EXPECT_EQ(Choose("Foo"), "one/MyFoo.pas");
    // ...unless the user deselects it.
    EXPECT_EQ(Choose("Foo", true), "Foo");
    // Blanks only leave OK disabled: Enter does nothing.
    EXPECT_EQ(Choose("   "), "<cancelled>");
}

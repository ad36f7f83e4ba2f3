/*
 * Tests the dialog that edits a list of directories, by driving its real widgets and comparing
 * text pictures of the result. Places and Render turn the geometry and the list into strings, so
 * one comparison covers position, text, current item and selection together. Modal steps are
 * queued with WhenModal or AnswerSelectDir before the click or exec that opens the dialog, because
 * that call returns once the dialog has closed. Idle stands between a change of the list and a
 * click that depends on it, since the actions are brought up to date when events are processed.
 */
#include "dialogs/uFrmProjectsPath.h"
#include "tests/dialogs/uModalDriver.h"
#include "tests/dialogs/uWidgetPlace.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using lokset::TFrmProjectsPath;

namespace {

// One line for the form and one for each control, in a fixed order that the expected strings
// repeat. A control that moves or changes its size shows up as a changed line.
std::string Places(TFrmProjectsPath& form)
{
    std::string out =
        "form " + std::to_string(form.width()) + "x" + std::to_string(form.height()) + "\n";
    for (QWidget* w :
         std::initializer_list<QWidget*>{form.GroupBox1, form.lbDirs, form.btnNew, form.btnEdit,
                                         form.btnDelete, form.btnOK, form.btnCancel})
        out += PlaceLine(w);
    return out;
}

// The list as one line: each item, ">" before the current one, "*" after each selected one.
std::string Render(const QListWidget& list)
{
    std::string out;
    for (int i = 0; i < list.count(); ++i) {
        // The separator is written even beside an empty item, so "/a,,/b" renders as "/a", two
        // blanks, "/b". Blanks inside an item look the same as separators.
        out += i ? " " : "";
        out += (list.currentRow() == i ? ">" : "") + list.item(i)->text().toStdString() +
               (list.item(i)->isSelected() ? "*" : "");
    }
    return out;
}

// Lets the dialog become idle, so that its actions are updated.
void Idle()
{
    // Handling one event can post another, so a single pass may not be enough.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Fills the list directly instead of through SetDirectories, so an item with a blank or comma is
// not parsed as comma text.
void SetItems(TFrmProjectsPath& form, const std::vector<std::string>& items)
{
    form.lbDirs->clear();
    for (const std::string& item : items)
        form.lbDirs->addItem(QString::fromStdString(item));
}

// Answers the next directory dialog: `shown` gets its edit's text; `typed` (if any) replaces it;
// then OK or Cancel.
void AnswerSelectDir(std::optional<std::string> typed, bool ok, std::string* shown)
{
    // This only queues the step and returns. The step runs later and writes through the copied
    // pointer, so the string behind `shown` must outlive the dialog.
    WhenModal([=](QWidget& dialog) {
        ASSERT_EQ(dialog.objectName(), "TFrmSelectDir");
        auto* edit = dialog.findChild<QLineEdit*>("edDirectory");
        ASSERT_TRUE(edit);
        *shown = edit->text().toStdString();
        // No value leaves the text as the dialog offered it, while an empty string clears it.
        if (typed)
            edit->setText(QString::fromStdString(*typed));
        dialog.findChild<QPushButton*>(ok ? "btnOK" : "btnCancel")->click();
    });
}

} // namespace

TEST(FrmProjectsPath, FollowsItsFormDesign)
{
    TFrmProjectsPath form;
    std::string out;
    QRect screen;
    QRect frame;
    // The layout, tab order and position are read during the modal run, when the dialog is really
    // on the screen, and are checked after exec has returned.
    WhenModal([&](QWidget& dialog) {
        out = Places(form);
        out += "tab order:";
        QWidget* w = dialog.nextInFocusChain();
        for (int i = 0; i < 6; ++i, w = w->nextInFocusChain()) {
            // The focus chain also holds widgets that Tab passes over, so these are skipped before
            // a name is taken.
            while (!(w->focusPolicy() & Qt::TabFocus))
                w = w->nextInFocusChain();
            out += " " + w->objectName().toStdString();
        }
        screen = dialog.screen()->availableGeometry();
        frame = dialog.frameGeometry();
        // Ends the modal loop; exec below would not return without it.
        form.reject();
    });
    form.exec();
    EXPECT_EQ(out, "form 307x318\n"
                   "GroupBox1 0,2,307,277\n"
                   "lbDirs 7,15,292,225\n"
                   "btnNew 88,247,68,23\n"
                   "btnEdit 160,247,68,23\n"
                   "btnDelete 232,247,68,23\n"
                   "btnOK 145,287,75,25\n"
                   "btnCancel 229,287,75,25\n"
                   "tab order: lbDirs btnNew btnEdit btnDelete btnOK btnCancel");
    // The two pixels allow for rounding when a centre falls between pixels.
    EXPECT_LE((frame.center() - screen.center()).manhattanLength(), 2) << "centred on the screen";

    EXPECT_EQ(form.windowTitle().toStdString(), "Projects Paths");
    EXPECT_EQ(form.GroupBox1->title().toStdString(), "Di&rectories: ");
    EXPECT_FALSE(form.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    // The minimum keeps every control whole (the minimum-size test checks each dialog): the
    // list as wide as the buttons below it, and three rows high.
    EXPECT_EQ(form.minimumWidth(), 307 - (88 - 7));
    // A row is at least 13 pixels high and grows with the font, so the expected minimum height is
    // computed, not fixed.
    const int row = std::max(13, form.lbDirs->fontMetrics().height());
    // 318 - 225 = 93 is the height taken by everything but the list. With rows of 13 the minimum
    // is 93 + 39 plus the list's two frame edges.
    EXPECT_EQ(form.minimumHeight(), 318 - 225 + 3 * row + 2 * form.lbDirs->frameWidth());
    EXPECT_EQ(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << "resizable";
    EXPECT_EQ(form.lbDirs->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(form.btnOK->isDefault());
    EXPECT_FALSE(form.btnCancel->isDefault());

    std::string actions;
    for (vcl::TAction* action : form.alMain->Actions())
        actions += action->Name() + " '" + action->Caption() + "'\n";
    EXPECT_EQ(form.alMain->objectName(), "alMain");
    EXPECT_EQ(actions, "acDelete '&Delete'\nacEdit '&Edit...'\nacNew '&New...'\n");
    EXPECT_EQ(form.btnNew->text(), "&New...");
    EXPECT_EQ(form.btnEdit->text(), "&Edit...");
    EXPECT_EQ(form.btnDelete->text(), "&Delete");

    form.lbDirs->addItem("/a");
    EXPECT_EQ(form.lbDirs->sizeHintForRow(0), std::max(13, form.lbDirs->fontMetrics().height()));
}

TEST(FrmProjectsPath, ControlsKeepTheirDistanceToTheAnchoredEdges)
{
    TFrmProjectsPath form;
    form.show();
    const std::string design = Places(form);
    // 50 wider and 40 higher: the list grows from 292x225 to 342x265, while the buttons keep their
    // size and move by the same amounts, btnNew from 88,247 to 138,287.
    form.resize(357, 358);
    EXPECT_EQ(Places(form), "form 357x358\n"
                            "GroupBox1 0,2,357,317\n"
                            "lbDirs 7,15,342,265\n"
                            "btnNew 138,287,68,23\n"
                            "btnEdit 210,287,68,23\n"
                            "btnDelete 282,287,68,23\n"
                            "btnOK 195,327,75,25\n"
                            "btnCancel 279,327,75,25\n");
    // Below the design size, 50 narrower and 18 lower, the same rule holds with the sign turned:
    // btnNew goes to 38,229.
    form.resize(257, 300);
    EXPECT_EQ(Places(form), "form 257x300\n"
                            "GroupBox1 0,2,257,259\n"
                            "lbDirs 7,15,242,207\n"
                            "btnNew 38,229,68,23\n"
                            "btnEdit 110,229,68,23\n"
                            "btnDelete 182,229,68,23\n"
                            "btnOK 95,269,75,25\n"
                            "btnCancel 179,269,75,25\n");
    form.resize(307, 318);
    EXPECT_EQ(Places(form), design) << "back to the design, without drift";
}

TEST(FrmProjectsPath, DirectoriesAreCommaText)
{
    struct Row {
        const char* name;
        std::string text;
        std::string items; // rendered
        std::string read;  // Directories read back
    };
    // Reading back gives normal comma text, not the text that was set: "/a /b" returns as "/a,/b".
    // One empty item is written as a quoted empty string, which keeps it apart from an empty list.
    const Row rows[] = {
        {"empty", "", "", ""},
        {"plain", "/usr/src,/home/dev", "/usr/src /home/dev", "/usr/src,/home/dev"},
        {"blank, comma and quote inside quotes", R"("/my projects","a,b","say ""hi""")",
         R"(/my projects a,b say "hi")", R"("/my projects","a,b","say ""hi""")"},
        {"a blank outside quotes separates", "/a /b", "/a /b", "/a,/b"},
        {"two commas give an empty item", "/a,,/b", "/a  /b", "/a,,/b"},
        {"one empty item", R"("")", "", R"("")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TFrmProjectsPath form;
        // Filled first so that the next call has to replace the old items; if it appended, they
        // would show in the result.
        form.SetDirectories("/old,/items");
        form.SetDirectories(row.text);
        EXPECT_EQ(Render(*form.lbDirs), row.items);
        EXPECT_EQ(form.Directories(), row.read);
    }
    // Render gives the same empty string for no items and for one empty item, so the count is
    // checked apart.
    TFrmProjectsPath form;
    form.SetDirectories(R"("")");
    EXPECT_EQ(form.lbDirs->count(), 1);
}

TEST(FrmProjectsPath, EditAndDeleteNeedACurrentItem)
{
    struct Row {
        const char* name;
        std::vector<std::string> items;
        int current; // -1: none
        bool selectCurrent;
        bool enabled;
    };
    const Row rows[] = {
        {"empty list", {}, -1, false, false},
        {"items, none current", {"/a", "/b"}, -1, false, false},
        {"current but not selected", {"/a", "/b"}, 1, false, true},
        {"current and selected", {"/a", "/b"}, 0, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TFrmProjectsPath form;
        SetItems(form, row.items);
        // Lets the actions settle with no current item, so that what is seen later comes from the
        // change of the current row.
        Idle();
        // NoUpdate moves the current item and leaves the selection alone. The third row uses this
        // to show that Edit and Delete depend on the current item, not on a selection.
        if (row.current >= 0)
            form.lbDirs->setCurrentRow(row.current, row.selectCurrent
                                                        ? QItemSelectionModel::ClearAndSelect
                                                        : QItemSelectionModel::NoUpdate);
        Idle();
        EXPECT_EQ(form.acEdit->isEnabled(), row.enabled);
        EXPECT_EQ(form.acDelete->isEnabled(), row.enabled);
        EXPECT_EQ(form.btnEdit->isEnabled(), row.enabled);
        EXPECT_EQ(form.btnDelete->isEnabled(), row.enabled);
        EXPECT_TRUE(form.acNew->isEnabled());
        EXPECT_TRUE(form.btnNew->isEnabled());
    }

    // The state follows the list once the dialog is idle again.
    TFrmProjectsPath form;
    SetItems(form, {"/a"});
    form.lbDirs->setCurrentRow(0);
    Idle();
    EXPECT_TRUE(form.btnDelete->isEnabled());
    form.lbDirs->clear();
    Idle();
    EXPECT_FALSE(form.btnDelete->isEnabled());
    EXPECT_FALSE(form.btnEdit->isEnabled());
}

TEST(FrmProjectsPath, DeleteRemovesTheSelectedAndKeepsTheFocusInPlace)
{
    struct Row {
        const char* name;
        std::vector<int> selected;
        int current;
        std::string result;
    };
    // The current row keeps its number, capped at the last row left. Deleting row 1 of five makes
    // "c" current, as it moves up into row 1; with rows 0, 2 and 4 gone, row 2 no longer exists
    // and "d" in row 1 becomes current.
    const Row rows[] = {
        {"the last two of five", {3, 4}, 4, "a b >c"},
        {"the second of five", {1}, 1, "a >c d e"},
        {"focus on an item left alone", {3}, 1, "a >b c e"},
        {"focus past the new end", {0, 1}, 4, "c d >e"},
        {"spread out", {0, 2, 4}, 2, "b >d"},
        {"all", {0, 1, 2, 3, 4}, 2, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TFrmProjectsPath form;
        SetItems(form, {"a", "b", "c", "d", "e"});
        for (int index : row.selected)
            form.lbDirs->item(index)->setSelected(true);
        // Set after the selection and with NoUpdate, as a plain move of the current row would
        // replace the selection built above.
        form.lbDirs->setCurrentRow(row.current, QItemSelectionModel::NoUpdate);
        // The button must be enabled by now: click() does nothing on a disabled button.
        Idle();
        form.btnDelete->click();
        EXPECT_EQ(Render(*form.lbDirs), row.result);
        EXPECT_TRUE(form.lbDirs->selectedItems().isEmpty());
    }
}

TEST(FrmProjectsPath, NewAppendsWhatTheDirectoryDialogGives)
{
    struct Row {
        const char* name;
        std::optional<std::string> typed;
        bool ok;
        std::string result;
    };
    // The current item stays on "/b" whatever is added. An empty entry is added as well, seen as
    // the blank at the end of the second result.
    const Row rows[] = {
        {"typed and OK", "/new dir", true, "/a >/b /new dir"},
        {"nothing is checked", "", true, "/a >/b "},
        {"a repeated directory", "/a", true, "/a >/b /a"},
        {"cancel", "/new", false, "/a >/b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TFrmProjectsPath form;
        SetItems(form, {"/a", "/b"});
        form.lbDirs->setCurrentRow(1, QItemSelectionModel::NoUpdate);
        // A marker that differs from the expected empty text, so a dialog that never opened cannot
        // pass for one that started empty.
        std::string shown = "<not shown>";
        AnswerSelectDir(row.typed, row.ok, &shown);
        form.btnNew->click();
        EXPECT_EQ(shown, "") << "a new directory dialog starts empty";
        EXPECT_EQ(Render(*form.lbDirs), row.result);
    }
}

TEST(FrmProjectsPath, EditChangesTheItemWithTheFocus)
{
    struct Row {
        const char* name;
        bool selectOther; // another item selected, the focus elsewhere
        std::optional<std::string> typed;
        bool ok;
        std::string result;
    };
    // The item changed is the current one, even when another is selected, and that selection
    // survives. In the emptied row the item stays in the list with no text, so ">" is followed
    // directly by the separator.
    const Row rows[] = {
        {"nothing selected", false, "/x y", true, "/a >/x y /c"},
        {"another item selected", true, "/x", true, "/a* >/x /c"},
        {"emptied", false, "", true, "/a > /c"},
        {"cancel", false, "/x", false, "/a >/b /c"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TFrmProjectsPath form;
        SetItems(form, {"/a", "/b", "/c"});
        if (row.selectOther)
            form.lbDirs->item(0)->setSelected(true);
        form.lbDirs->setCurrentRow(1, QItemSelectionModel::NoUpdate);
        Idle();
        std::string shown = "<not shown>";
        AnswerSelectDir(row.typed, row.ok, &shown);
        form.btnEdit->click();
        EXPECT_EQ(shown, "/b");
        EXPECT_EQ(Render(*form.lbDirs), row.result);
    }
}

TEST(FrmProjectsPath, ModalRunEditsTheDirectories)
{
    TFrmProjectsPath form;
    form.SetDirectories(R"(/usr/src,"/home/my projects")");
    std::string shown;
    WhenModal([&](QWidget& dialog) {
        ASSERT_EQ(&dialog, &form);
        form.lbDirs->setCurrentRow(0);
        // Queued here and not before exec, where it could meet this form instead of the nested
        // dialog. The click must follow with no events processed in between, for the same reason.
        AnswerSelectDir("/opt/lazarus, 2", true, &shown);
        form.btnNew->click();
        // Delete is enabled for the row made current above once the events have run. That row,
        // "/usr/src", is also the selected one, so it is removed and the new entry stays.
        Idle();
        form.btnDelete->click();
        form.btnOK->click();
    });
    ASSERT_EQ(form.exec(), QDialog::Accepted);
    // Both entries are quoted, one for its blank and the other for its comma and blank, so each
    // reads back as a single item.
    EXPECT_EQ(form.Directories(), R"("/home/my projects","/opt/lazarus, 2")");
}

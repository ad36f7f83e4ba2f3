/*
 * Runs the extensions dialog as a user would and checks what reaches the caller and the settings
 * store. An answer is queued first, then the blocking call opens the dialog, and the answer types,
 * closes it and so lets the call return. The stored list has a dot before each extension while the
 * edit shows none, so the tests follow the text in both directions. Where settings are involved, a
 * temporary store is set up before anything is read.
 */
#include "dialogs/uFrmConfigure.h"
#include "platform/uRegistry.h"
#include "platform/uSettings.h"
#include "tests/dialogs/uModalDriver.h"
#include "tests/dialogs/uWidgetPlace.h"
#include "tests/platform/uTempStore.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <string>

using lokset::TFrmConfigure;

namespace {

enum class TClose { OK, Cancel, Enter, Escape, CloseWindow };

// Sends the key straight to the widget and returns once it is handled, so no real keyboard focus
// is needed. Enter and Escape pass on from the edit to its dialog, which acts on them.
void Press(QWidget& target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
}

// Types `text` into the shown configuration dialog and closes it the given way; `shown` gets the
// text the edit held when the dialog appeared.
void Answer(std::optional<std::string> text, TClose close, std::string* shown = nullptr)
{
    // Captures by value, because Answer returns before the dialog appears and its parameters are
    // gone by then. The string behind `shown` must outlive the dialog.
    WhenModal([=](QWidget& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("edExtensions");
        ASSERT_TRUE(edit);
        if (shown)
            *shown = edit->text().toStdString();
        // No text leaves the edit as it opened, while an empty text clears it.
        if (text)
            edit->setText(QString::fromStdString(*text));
        switch (close) {
        case TClose::OK: dialog.findChild<QPushButton*>("btnOK")->click(); break;
        case TClose::Cancel: dialog.findChild<QPushButton*>("btnCancel")->click(); break;
        case TClose::Enter: Press(*edit, Qt::Key_Return); break;
        case TClose::Escape: Press(*edit, Qt::Key_Escape); break;
        case TClose::CloseWindow: dialog.close(); break;
        }
    });
}

void StoreExtensions(const std::string& text)
{
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(platform::cLoksetKey, true));
    reg.WriteString("FindExtensions", text);
}

// A missing key is told apart from an empty value, and the key is not created by asking.
std::string StoredExtensions()
{
    platform::TRegistry reg(platform::KEY_READ);
    return reg.OpenKey(platform::cLoksetKey, false) ? reg.ReadString("FindExtensions") : "<no key>";
}

} // namespace

TEST(FrmConfigure, FollowsItsFormDesign)
{
    TFrmConfigure form;
    std::string out;
    WhenModal([&](QWidget&) {
        // Equal minimum and maximum sizes mean that the user cannot resize the form.
        out = "form " + std::to_string(form.width()) + "x" + std::to_string(form.height()) +
              (form.minimumSize() == form.maximumSize() ? " fixed" : " sizable") + " '" +
              form.windowTitle().toStdString() + "'\n";
        for (QWidget* w :
             {static_cast<QWidget*>(form.lblTitle), static_cast<QWidget*>(form.lblHelp),
              static_cast<QWidget*>(form.edExtensions), static_cast<QWidget*>(form.btnOK),
              static_cast<QWidget*>(form.btnCancel)})
            out += PlaceAndTextLine(w);
        out += "tab order:";
        // The first widget that takes Tab after the form is the one focused when it opens.
        QWidget* w = form.nextInFocusChain();
        // Walks the three tab stops. The inner loop passes over widgets that do not take Tab, such
        // as the labels.
        for (int i = 0; i < 3; ++i, w = w->nextInFocusChain()) {
            while (!(w->focusPolicy() & Qt::TabFocus))
                w = w->nextInFocusChain();
            out += " " + w->objectName().toStdString();
        }
        form.reject();
    });
    form.exec();
    // The design's geometry, except where this platform's font needs more room for a label's
    // text: then the labels fit their text and the dialog is wider by `grow`, its edit stretched
    // and its buttons moved along.
    const int grow = form.width() - 340;
    EXPECT_GE(grow, 0);
    // A label keeps its design width unless its text needs more in the current font.
    auto labelWidth = [](QLabel* label, int design) {
        return std::max(design, label->sizeHint().width());
    };
    auto n = [](int value) { return std::to_string(value); };
    // With a grow of 10, say, the form is 350 wide, the edit 339, and the buttons start at 187 and
    // 269. Heights and vertical positions stay as designed, apart from the height of the labels.
    EXPECT_EQ(out, "form " + n(340 + grow) +
                       "x109 fixed 'Tessaly Configuration'\n"
                       "lblTitle 4,8," +
                       n(labelWidth(form.lblTitle, 158)) + "," + n(form.lblTitle->height()) +
                       " 'Search for the following file types:'\n"
                       "lblHelp 4,26," +
                       n(labelWidth(form.lblHelp, 262)) + "," + n(form.lblHelp->height()) +
                       " '(Enter extensions seperated by commas e.g. pas,inc,int)'\n"
                       "edExtensions 4,45," +
                       n(329 + grow) +
                       ",21 'pas,int,inc'\n"
                       "btnOK " +
                       n(177 + grow) +
                       ",77,75,25 'OK'\n"
                       "btnCancel " +
                       n(259 + grow) +
                       ",77,75,25 'Cancel'\n"
                       "tab order: edExtensions btnOK btnCancel");
    for (QLabel* label : {form.lblTitle, form.lblHelp}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_GE(label->height(), 13);
        EXPECT_GE(label->width(), label->sizeHint().width()) << "the label's text is cut off";
        EXPECT_LE(label->x() + label->width(), form.width());
    }
    // The default button is the one that Enter presses from the edit.
    EXPECT_TRUE(form.btnOK->isDefault());
    EXPECT_FALSE(form.btnCancel->isDefault());
}

TEST(FrmConfigure, EditExtensionsCopiesBackOnlyOnOK)
{
    struct Row {
        const char* name;
        TClose close;
        bool result;
        std::string text;
    };
    // The typed text is the same in each row, so the way of closing alone decides whether the
    // caller's string changes.
    const Row rows[] = {
        {"OK", TClose::OK, true, "pas,dfm"},
        {"Enter presses OK", TClose::Enter, true, "pas,dfm"},
        {"Cancel", TClose::Cancel, false, "pas,inc"},
        {"Escape cancels", TClose::Escape, false, "pas,inc"},
        {"closing the window cancels", TClose::CloseWindow, false, "pas,inc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = "pas,inc";
        std::string shown;
        Answer("pas,dfm", row.close, &shown);
        EXPECT_EQ(lokset::EditExtensions(text), row.result);
        EXPECT_EQ(shown, "pas,inc");
        EXPECT_EQ(text, row.text);
    }
}

TEST(FrmConfigure, ConfigureStoresTheTypedTextWithDots)
{
    struct Row {
        const char* name;
        std::optional<std::string> stored;
        std::string shown;
        std::optional<std::string> typed;
        std::string result;
    };
    // For display the dots are removed; on OK one dot is put at the start and one after each
    // comma, with nothing trimmed. So "pas,,inc" becomes ".pas,.,.inc", an empty edit gives ".",
    // and a typed ".pas" ends up as "..pas".
    const Row rows[] = {
        {"no key at all", std::nullopt, "pas,inc,int", std::nullopt, ".pas,.inc,.int"},
        {"empty value counts as missing", "", "pas,inc,int", std::nullopt, ".pas,.inc,.int"},
        {"stored list shown without dots", ".pas,.dpr", "pas,dpr", std::nullopt, ".pas,.dpr"},
        {"every dot is removed", "..pas,.a.b", "pas,ab", std::nullopt, ".pas,.ab"},
        {"case as typed", std::nullopt, "pas,inc,int", "PAS,dfm", ".PAS,.dfm"},
        {"blank after a comma", std::nullopt, "pas,inc,int", "pas, inc", ".pas,. inc"},
        {"two commas", std::nullopt, "pas,inc,int", "pas,,inc", ".pas,.,.inc"},
        {"emptied edit", std::nullopt, "pas,inc,int", "", "."},
        {"dots typed are kept", std::nullopt, "pas,inc,int", ".pas", "..pas"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new store for each row, so that a row without a stored value really starts with no
        // key.
        TTempStore store;
        if (row.stored)
            StoreExtensions(*row.stored);
        std::string shown;
        // Must come before the call below, which does not return until the dialog has been
        // answered.
        Answer(row.typed, TClose::OK, &shown);
        lokset::ConfigureExtensions();
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(StoredExtensions(), row.result);
    }
}

TEST(FrmConfigure, CancelWritesNothing)
{
    {
        TTempStore store;
        Answer("pas", TClose::Cancel);
        lokset::ConfigureExtensions();
        EXPECT_EQ(store.Text(), "<no file>") << "not even the key";
        EXPECT_EQ(store.Entries(), "");
    }
    {
        TTempStore store;
        StoreExtensions(".pas,.dpr");
        // The whole file is compared, so a cancel that changed any other entry would show as well.
        const std::string before = store.Text();
        Answer("inc", TClose::Escape);
        lokset::ConfigureExtensions();
        EXPECT_EQ(store.Text(), before);
    }
}

TEST(FrmConfigure, ValueOfTheWrongTypeReachesTheCaller)
{
    TTempStore store;
    {
        platform::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(platform::cLoksetKey, true));
        reg.WriteInteger("FindExtensions", 3);
    }
    // No answer is queued, since the exception has to come from reading the value, before a dialog
    // could open and wait.
    EXPECT_THROW(lokset::ConfigureExtensions(), platform::ERegistryException);
    // Hidden windows count too, so a form that was created and not destroyed would be noticed.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0) << "no dialog was created";
}

TEST(FrmConfigure, ALongListIsSavedWhole)
{
    TTempStore store;
    std::string stored;
    // Builds ".e0,.e1," and so on up to at least 20 MiB. Each piece ends in a comma, so the
    // closing ".pas" completes the list without a trailing one.
    for (int i = 0; stored.size() < 20 * 1024 * 1024; ++i)
        stored += ".e" + std::to_string(i) + ",";
    stored += ".pas";
    StoreExtensions(stored);
    std::string shown;
    Answer(std::nullopt, TClose::OK, &shown);
    lokset::ConfigureExtensions();
    // Only the dots are missing from the edit: ".e0,.pas" has 8 characters and is shown as the 6
    // of "e0,pas".
    EXPECT_EQ(shown.size(), stored.size() - std::count(stored.begin(), stored.end(), '.'));
    // Compared as a bool, so that a failure prints the length and not two texts of 20 MiB.
    EXPECT_TRUE(StoredExtensions() == stored) << StoredExtensions().size();
}

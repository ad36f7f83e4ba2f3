/*
 * Checks the directory dialog's layout, its Browse button and the free browse functions without
 * opening a real folder browser. TBrowseScript swaps the program-wide browse handler for one that
 * logs the request and gives a prepared answer: a test fills in Pick, triggers a browse and then
 * reads Asks. Steps inside the modal dialog are queued with WhenModal before exec, because exec
 * does not return until the dialog closes. The handler outlives a single test, so whoever replaces
 * it must put the old one back.
 */
#include "dialogs/uFrmSelectDir.h"
#include "platform/uDialogs.h"
#include "platform/uFilePaths.h"
#include "tests/dialogs/uModalDriver.h"
#include "tests/dialogs/uWidgetPlace.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

using lokset::TFrmSelectDir;

namespace {

// A scripted folder browser for its lifetime: records each request and answers with `Pick`
// (none: the user cancels).
struct TBrowseScript {
    struct TAsk {
        std::string Title, Root, Directory;
        QWidget* Owner;
    };
    std::vector<TAsk> Asks;
    std::optional<std::string> Pick;

    TBrowseScript()
    {
        // The handler captures this object's address, so a script must stay where it was built
        // until its destructor runs.
        FOld = platform::SetBrowseFolderHandler([this](const std::string& title,
                                                       const std::string& root,
                                                       std::string& directory, QWidget* owner) {
            // The request is copied before the next line overwrites `directory`, which is both the
            // starting folder and the answer.
            Asks.push_back({title, root, directory, owner});
            // Even a cancel writes to `directory`, so a caller that uses it without looking at the
            // return value ends up with this text and fails the cancelled rows.
            directory = Pick.value_or("written on cancel");
            return Pick.has_value();
        });
    }
    ~TBrowseScript() { platform::SetBrowseFolderHandler(std::move(FOld)); }

private:
    platform::TBrowseFolderHandler FOld;
};

} // namespace

TEST(FrmSelectDir, FollowsItsFormDesign)
{
    TFrmSelectDir form;
    std::string out;
    // The callback runs inside exec's event loop, and the references it captures stay valid
    // because exec returns before this scope ends.
    WhenModal([&](QWidget& dialog) {
        out = "form " + std::to_string(form.width()) + "x" + std::to_string(form.height()) +
              (form.minimumSize() == form.maximumSize() ? " fixed" : " sizable") + " '" +
              form.windowTitle().toStdString() + "'\n";
        out += "tab order:";
        QWidget* w = dialog.nextInFocusChain();
        for (int i = 0; i < 4; ++i, w = w->nextInFocusChain()) {
            // The focus chain also holds widgets that Tab skips, such as the label; they are
            // stepped over and do not use up one of the four turns.
            while (!(w->focusPolicy() & Qt::TabFocus))
                w = w->nextInFocusChain();
            out += " " + w->objectName().toStdString();
        }
        form.reject();
    });
    form.exec();
    EXPECT_EQ(out, "form 346x84 fixed 'Select Directory'\n"
                   "tab order: edDirectory btnBrowse btnOK btnCancel");

    // The label grows to its text where this platform's font needs more room than the design's.
    const QSize label = form.Label1->sizeHint();
    std::string places;
    for (QWidget* w :
         {static_cast<QWidget*>(form.edDirectory), static_cast<QWidget*>(form.btnBrowse),
          static_cast<QWidget*>(form.btnOK), static_cast<QWidget*>(form.btnCancel)})
        places += PlaceAndTextLine(w);
    // 45 by 13 is the lower limit: a size hint of 60 by 12 would make the expected size 60,13.
    EXPECT_EQ(PlaceAndTextLine(form.Label1),
              "Label1 5,6," + std::to_string(std::max(45, label.width())) + "," +
                  std::to_string(std::max(13, label.height())) + " '&Directory:'\n");
    EXPECT_EQ(places, "edDirectory 5,25,311,21 ''\n"
                      "btnBrowse 319,25,21,20 '...'\n"
                      "btnOK 185,53,75,25 'OK'\n"
                      "btnCancel 266,53,75,25 'Cancel'\n");
    EXPECT_EQ(form.Label1->buddy(), form.edDirectory);
    EXPECT_TRUE(form.btnOK->isDefault());
    EXPECT_FALSE(form.btnCancel->isDefault());
    EXPECT_FALSE(form.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(FrmSelectDir, BrowseAsksAtTheEditsDirectoryAndTakesOnlyAPick)
{
    struct Row {
        const char* name;
        std::string edit;
        std::optional<std::string> pick;
        std::string asked;  // the directory the browser opens at
        std::string result; // the edit afterwards
    };
    const std::string cwd = platform::GetCurrentDir();
    const Row rows[] = {
        {"empty edit opens at the current directory", "", "/picked/dir", cwd, "/picked/dir"},
        {"empty edit, cancelled, stays empty", "", std::nullopt, cwd, ""},
        {"typed directory, as typed", "some dir/ x", "/picked", "some dir/ x", "/picked"},
        {"typed directory, cancelled", "/does/not/exist", std::nullopt, "/does/not/exist",
         "/does/not/exist"},
        {"a blank is not empty", " ", std::nullopt, " ", " "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh script for each row keeps Asks to this row's request, so a size of 1 means one
        // click, one request.
        TBrowseScript browser;
        browser.Pick = row.pick;
        TFrmSelectDir form;
        form.SetDirectory(row.edit);
        std::string result;
        WhenModal([&](QWidget&) {
            form.btnBrowse->click();
            // Read between the two clicks, while the dialog is still open, so the value is what
            // Browse left in the edit.
            result = form.Directory();
            form.btnOK->click();
        });
        ASSERT_EQ(form.exec(), QDialog::Accepted);
        ASSERT_EQ(browser.Asks.size(), 1u);
        EXPECT_EQ(browser.Asks[0].Title, "Select a directory");
        EXPECT_EQ(browser.Asks[0].Root, "");
        EXPECT_EQ(browser.Asks[0].Directory, row.asked);
        EXPECT_EQ(browser.Asks[0].Owner, &form) << "modal to the active dialog";
        EXPECT_EQ(result, row.result);
    }
}

TEST(FrmSelectDir, WithoutAFolderBrowserBrowseDoesNothing)
{
    const platform::TBrowseFolderHandler old = platform::SetBrowseFolderHandler(nullptr);
    TFrmSelectDir form;
    form.SetDirectory("/kept");
    form.btnBrowse->click();
    EXPECT_EQ(form.Directory(), "/kept");
    std::string directory = "/also/kept";
    EXPECT_FALSE(lokset::ShellBrowseFolder("title", "", directory, nullptr));
    EXPECT_EQ(directory, "/also/kept");
    platform::SetBrowseFolderHandler(old);
}

TEST(FrmSelectDir, BrowseDirectoryIsModalToTheOwnersWindow)
{
    TBrowseScript browser;
    browser.Pick = "/picked";
    // This window is never shown, so it cannot become the active window that the second call would
    // otherwise find.
    QWidget window;
    auto* control = new QLineEdit(&window);
    std::string directory = "/start";
    EXPECT_TRUE(lokset::BrowseDirectory(directory, control));
    EXPECT_EQ(directory, "/picked");
    EXPECT_TRUE(lokset::BrowseDirectory(directory));
    ASSERT_EQ(browser.Asks.size(), 2u);
    EXPECT_EQ(browser.Asks[0].Owner, &window) << "the control's window";
    EXPECT_EQ(browser.Asks[1].Owner, nullptr) << "no control and no active window";
}

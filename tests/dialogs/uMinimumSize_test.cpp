// Every dialog of the add-in taken to its minimum size: each control still lies whole inside the
// control it belongs to, none covers another, none is squeezed to nothing.
#include "tests/dialogs/uFinderHost.h"
#include "tests/dialogs/uWidgetPlace.h"

#include "dialogs/uFrmConfigure.h"
#include "dialogs/uFrmProjectsPath.h"
#include "dialogs/uFrmSelectDir.h"
#include "dialogs/uProjectFinder.h"
#include "dialogs/uUnitAdder.h"

#include <QApplication>
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TDialogRow {
    const char* Name;
    std::function<std::unique_ptr<QDialog>()> Make;
};

// The form's own controls: named widgets below it (a list's viewport and scroll bars are the
// list's own parts, named by Qt).
std::vector<QWidget*> Controls(QDialog& dialog)
{
    std::vector<QWidget*> controls;
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (!name.isEmpty() && !name.startsWith("qt_") && w->isVisibleTo(&dialog))
            controls.push_back(w);
    }
    return controls;
}

QRect InDialog(QWidget* control, QDialog& dialog)
{
    return QRect(control->mapTo(&dialog, QPoint(0, 0)), control->size());
}

// What is wrong with the dialog's layout as it stands, a line each; empty when nothing is.
std::string LayoutFaults(QDialog& dialog)
{
    std::string faults;
    const std::vector<QWidget*> controls = Controls(dialog);
    for (QWidget* control : controls) {
        if (control->width() <= 0 || control->height() <= 0)
            faults += "squeezed: " + WidgetPlace(control) + "\n";
        else if (!control->parentWidget()->rect().contains(control->geometry()))
            faults += "outside " + control->parentWidget()->objectName().toStdString() + ": " +
                      WidgetPlace(control) + "\n";
    }
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            if (InDialog(a, dialog).intersects(InDialog(b, dialog)))
                faults += "overlap: " + WidgetPlace(a) + " and " + WidgetPlace(b) + "\n";
        }
    return faults;
}

} // namespace

TEST_F(TFinderTest, EveryDialogAtItsMinimumSizeShowsEveryControlWhole)
{
    const TDialogRow rows[] = {
        {"Lokset", [] { return std::make_unique<lokset::TFrmUnitFinder>(); }},
        {"Add Unit", [] { return std::make_unique<lokset::TFrmUnitAdder>(); }},
        {"Find Project", [] { return std::make_unique<lokset::TFrmProjectFinder>(); }},
        {"Projects Paths", [] { return std::make_unique<lokset::TFrmProjectsPath>(); }},
        {"Select Directory", [] { return std::make_unique<lokset::TFrmSelectDir>(); }},
        {"Configuration", [] { return std::make_unique<lokset::TFrmConfigure>(); }},
    };
    for (const TDialogRow& row : rows) {
        SCOPED_TRACE(row.Name);
        std::unique_ptr<QDialog> dialog = row.Make();
        dialog->show();
        ASSERT_EQ(LayoutFaults(*dialog), "") << "at the design size";
        const QSize minimum = dialog->minimumSize();
        EXPECT_GT(minimum.width(), 0) << "a minimum size is set";
        EXPECT_GT(minimum.height(), 0) << "a minimum size is set";
        // Smaller than allowed: the dialog stops at its minimum.
        dialog->resize(1, 1);
        QApplication::processEvents();
        EXPECT_EQ(dialog->size(), minimum.expandedTo(QSize(1, 1)));
        EXPECT_EQ(LayoutFaults(*dialog), "");
        // Narrow only, then low only: each edge on its own.
        dialog->resize(minimum.width(), dialog->maximumHeight() < 10000 ? minimum.height() : 600);
        EXPECT_EQ(LayoutFaults(*dialog), "") << "at the minimum width";
        dialog->resize(dialog->maximumWidth() < 10000 ? minimum.width() : 600, minimum.height());
        EXPECT_EQ(LayoutFaults(*dialog), "") << "at the minimum height";
    }
}

#pragma once
// Answers a shown finder dialog (unit finder, unit adder, project finder, Find Declaring Unit) as
// a user does: waits for its search, types, Ctrl-clicks rows, presses Enter. Main thread, inside
// a modal run.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

/// Waits until the dialog's search has completed (its title no longer says it runs), then types
/// `text` into the name edit.
inline void TypeWhenSearched(QWidget& dialog, const char* text)
{
    QElapsedTimer timer;
    timer.start();
    while (dialog.windowTitle().endsWith("(Running..)") && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(dialog.windowTitle().endsWith("(Running..)")) << "the search did not complete";
    QTest::keyClicks(dialog.findChild<QLineEdit*>("edUnitName"), text);
}

/// Ctrl-clicks a row of the list: adds it to the selection, or takes it out.
inline void CtrlClickRow(QWidget& dialog, int row)
{
    auto* list = dialog.findChild<QListView*>("lbUnits");
    // The view lays its items out after a delay.
    list->doItemsLayout();
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
}

/// Enter in the name edit: the default button, OK, when it is enabled.
inline void PressEnter(QWidget& dialog)
{
    QTest::keyClick(dialog.findChild<QLineEdit*>("edUnitName"), Qt::Key_Return);
}

/// Waits until Find Declaring Unit's index is refreshed (its title no longer says it indexes).
inline void WaitForIndex(QWidget& dialog)
{
    QElapsedTimer timer;
    timer.start();
    while (dialog.windowTitle().endsWith("(Indexing..)") && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Find Declaring Unit") << "still indexing";
}

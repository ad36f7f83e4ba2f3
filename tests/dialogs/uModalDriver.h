#pragma once
// Drives modal dialogs in tests: the application object, and a step that runs once the next
// modal dialog is shown (offscreen).

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

/// The one QApplication of the test program. Never destroyed: tearing it down among the exit
/// handlers would race Qt's own static objects.
inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "dialogs_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

/// Calls `drive` with the modal dialog as soon as one is shown; gives up after about 5 seconds.
inline void WhenModal(std::function<void(QWidget&)> drive, int triesLeft = 500)
{
    QTimer::singleShot(triesLeft == 500 ? 0 : 10, [drive, triesLeft] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            drive(*dialog);
        else if (triesLeft > 0)
            WhenModal(drive, triesLeft - 1);
        else
            ADD_FAILURE() << "no modal dialog was shown";
    });
}

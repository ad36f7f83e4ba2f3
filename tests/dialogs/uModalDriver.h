#pragma once
// Drives modal dialogs in tests: a step that runs once the next modal dialog is shown
// (offscreen). The program's QApplication lives in uModalDriver.cpp.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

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

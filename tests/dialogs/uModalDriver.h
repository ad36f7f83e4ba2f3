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

// Runs `command`, answering the modal dialog it shows with `answer`; false when it showed none.
// A dialog the answer left open fails the test and is closed, so that the command returns.
inline bool RunAnswering(const std::function<void(QWidget&)>& answer,
                         const std::function<void()>& command)
{
    bool answered = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        poll.stop();
        answered = true;
        answer(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << dialog->windowTitle().toStdString() << " stayed open";
            dialog->close();
        }
    });
    poll.start();
    command();
    return answered;
}

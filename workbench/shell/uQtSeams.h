#pragma once
// The Qt answers to the platform's user-interaction seams: message boxes, the clipboard, the
// screen cursor and the message pump. Main thread only; a QApplication must exist.

#include "platform/uDialogs.h"

namespace workbench {

/// Installs the Qt handlers for its lifetime and puts back the ones it replaced.
class TQtSeams {
public:
    TQtSeams();
    ~TQtSeams();
    TQtSeams(const TQtSeams&) = delete;
    TQtSeams& operator=(const TQtSeams&) = delete;

private:
    platform::TMessageBoxHandler FMessageBox;
    platform::TClipboardHandler FClipboard;
    platform::TCursorHandler FCursor;
    platform::TProcessMessagesHandler FProcessMessages;
};

/// A modal QMessageBox with the buttons and icon that `flags` ask for; the answer as ID*.
int QtMessageBox(const std::string& text, const std::string& caption, unsigned flags);

} // namespace workbench

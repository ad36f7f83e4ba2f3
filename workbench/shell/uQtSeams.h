#pragma once
// The Qt answers to the platform's user-interaction seams: message boxes, the clipboard, the
// screen cursor, the message pump and the folder browser. Main thread only; a QApplication must
// exist.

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
    platform::TBrowseFolderHandler FBrowseFolder;
};

/// A modal QMessageBox with the buttons and icon that `flags` ask for; the answer as ID*.
int QtMessageBox(const std::string& text, const std::string& caption, unsigned flags);

/// A modal QFileDialog for directories only, titled `title`, opening with `directory` selected
/// (inside `root` when no directory is given); true and the chosen path on OK.
bool QtBrowseFolder(const std::string& title, const std::string& root, std::string& directory,
                    QWidget* owner);

} // namespace workbench

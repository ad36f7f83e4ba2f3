#pragma once
// Seams for everything that asks the user or touches the desktop: message boxes, the clipboard,
// the screen cursor, the message pump, the folder browser. The host installs handlers (Qt in the
// workbench, a terminal in the command-line tool); tests install scripted ones that record what
// was asked.
// Handlers are installed and called on the main thread.

#include "uExport.h"

#include <functional>
#include <string>

// The folder browser's owner window, only handed on to the handler: this library needs no widgets.
class QWidget;

namespace platform {

// Message box flags and answers, with the values the system's dialogs use.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

using TMessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;
using TClipboardHandler = std::function<void(const std::string& text)>;

enum TCursor : int { crDefault = 0, crHourGlass = -11 };
using TCursorHandler = std::function<void(TCursor cursor)>;
using TProcessMessagesHandler = std::function<void()>;
/// Lets the user pick a folder: `title` above the tree, `root` its top ("" for all), `directory`
/// selected when it opens and, on true, the chosen folder; modal to `owner` (or to nothing).
using TBrowseFolderHandler = std::function<bool(const std::string& title, const std::string& root,
                                                std::string& directory, QWidget* owner)>;

/// Shows a modal message box and returns the answer (IDYES, IDNO, ...). Without a handler it
/// raises Exception: nothing is ever answered by accident.
PLATFORM_API int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
/// Installs a handler; returns the one it replaces.
PLATFORM_API TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);

/// Puts text on the system clipboard. Without a handler it raises Exception.
PLATFORM_API void SetClipboardText(const std::string& text);
PLATFORM_API TClipboardHandler SetClipboardHandler(TClipboardHandler handler);

/// Sets the screen cursor; nothing happens without a handler.
PLATFORM_API void SetScreenCursor(TCursor cursor);
PLATFORM_API TCursorHandler SetCursorHandler(TCursorHandler handler);

/// Lets the application process its pending window messages; nothing without a handler.
PLATFORM_API void ProcessMessages();
PLATFORM_API TProcessMessagesHandler SetProcessMessagesHandler(TProcessMessagesHandler handler);

/// Shows the folder browser; true and the chosen folder in `directory` when the user picks one.
/// Without a handler there is no browser: false, and `directory` stays as it is.
PLATFORM_API bool BrowseFolder(const std::string& title, const std::string& root,
                               std::string& directory, QWidget* owner);
PLATFORM_API TBrowseFolderHandler SetBrowseFolderHandler(TBrowseFolderHandler handler);

/// Sets the hour-glass cursor for its lifetime; the default cursor returns on every path.
class TCursorScope {
public:
    TCursorScope() { SetScreenCursor(crHourGlass); }
    ~TCursorScope() { SetScreenCursor(crDefault); }
    TCursorScope(const TCursorScope&) = delete;
    TCursorScope& operator=(const TCursorScope&) = delete;
};

} // namespace platform

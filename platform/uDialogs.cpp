/*
 * Routes each desktop request to a handler that the host has installed, one slot per kind of
 * request, all in one shared record behind one mutex. A request copies its handler out under the
 * lock and calls the copy after releasing it; installing swaps the slot and gives back the former
 * handler, so that a caller can restore it. With an empty slot, the message box and the clipboard
 * throw, the cursor and the message pump do nothing, and the folder browser answers false.
 */
#include "uDialogs.h"

#include "uSysUtils.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {
struct THandlers {
    std::mutex Lock;
    TMessageBoxHandler MessageBox;
    TClipboardHandler Clipboard;
    TCursorHandler Cursor;
    TProcessMessagesHandler ProcessMessages;
    TBrowseFolderHandler BrowseFolder;
};

THandlers& Handlers()
{
    // Built on first use, so a handler can be installed even from another file's static
    // initializer.
    static THandlers handlers;
    return handlers;
}

template <class H>
H Swap(H& slot, H handler)
{
    std::lock_guard lock(Handlers().Lock);
    return std::exchange(slot, std::move(handler));
}

// Returns a copy because the mutex is not recursive: a handler called under the lock would
// deadlock as soon as it showed another dialog or replaced a handler.
template <class H>
H Current(H& slot)
{
    std::lock_guard lock(Handlers().Lock);
    return slot;
}
} // namespace

int MessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    auto handler = Current(Handlers().MessageBox);
    if (!handler)
        throw Exception("No user interface to answer: " + text);
    return handler(text, caption, flags);
}

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler)
{
    return Swap(Handlers().MessageBox, std::move(handler));
}

void SetClipboardText(const std::string& text)
{
    auto handler = Current(Handlers().Clipboard);
    if (!handler)
        throw Exception("No clipboard to put the text on: " + text);
    handler(text);
}

TClipboardHandler SetClipboardHandler(TClipboardHandler handler)
{
    return Swap(Handlers().Clipboard, std::move(handler));
}

void SetScreenCursor(TCursor cursor)
{
    if (auto handler = Current(Handlers().Cursor))
        handler(cursor);
}

TCursorHandler SetCursorHandler(TCursorHandler handler)
{
    return Swap(Handlers().Cursor, std::move(handler));
}

void ProcessMessages()
{
    if (auto handler = Current(Handlers().ProcessMessages))
        handler();
}

TProcessMessagesHandler SetProcessMessagesHandler(TProcessMessagesHandler handler)
{
    return Swap(Handlers().ProcessMessages, std::move(handler));
}

bool BrowseFolder(const std::string& title, const std::string& root, std::string& directory,
                  QWidget* owner)
{
    auto handler = Current(Handlers().BrowseFolder);
    // A handler that answers false leaves the caller's directory alone, whatever it wrote.
    std::string chosen = directory;
    if (!handler || !handler(title, root, chosen, owner))
        return false;
    directory = std::move(chosen);
    return true;
}

TBrowseFolderHandler SetBrowseFolderHandler(TBrowseFolderHandler handler)
{
    return Swap(Handlers().BrowseFolder, std::move(handler));
}

} // namespace platform

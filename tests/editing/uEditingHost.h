#pragma once
// The real workbench core as the host of the editing commands, over real files in a temporary
// folder: every question the commands ask is answered from a script and recorded, as are the
// clipboard, the cursor and the message pump.

#include "workbench/core/uWorkbenchCore.h"

#include <QTemporaryDir>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace editing_test {

/// The buffer's text with CR LF shown as "\n".
std::string Render(const std::string& bufferText);
/// `text` with every "\n" written as CR LF, the form of an editor buffer.
std::string CrLf(const std::string& text);

class TEditingHost {
public:
    TEditingHost();
    ~TEditingHost();

    QTemporaryDir Dir; // outlives the core
    workbench::TWorkbenchCore Core;

    /// The full path of a file in the temporary folder.
    std::string Path(const std::string& name) const;
    /// Writes a file, "\n" as given (the buffer holds CR LF whatever the file uses).
    void Write(const std::string& name, const std::string& text);
    std::string Read(const std::string& name) const;
    /// The names in the temporary folder, sorted, joined by " ".
    std::string Listing() const;

    /// The rendered text of the source buffer of an open module.
    std::string Text(const std::string& name);

    // Script and record of the user interface.
    std::deque<int> Answers;            ///< answers of the next message boxes, in order
    std::vector<std::string> Questions; ///< "caption [YesNo,Question] text", in order
    std::vector<std::string> Clipboard;
    std::vector<std::string> Cursor; ///< "hourglass" / "default", in order
    int ProcessMessagesCalls = 0;
    /// The save-as answer: a name in the temporary folder, or none for Cancel.
    std::optional<std::string> SaveAs;
    std::vector<std::string> SaveAsAsked;

    /// The core's tool messages as "file:line:column prefix: text" lines joined by "\n",
    /// paths (in the texts too) relative to the temporary folder.
    std::string MessageLines() const;
};

} // namespace editing_test

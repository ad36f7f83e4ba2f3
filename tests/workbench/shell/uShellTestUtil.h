#pragma once
// What the shell's tests share: one QApplication for the program, an isolated settings
// directory, a recorder for message boxes, and small file helpers.

#include "platform/uDialogs.h"

#include <filesystem>
#include <string>
#include <vector>

namespace workbench {
struct TWorkbenchOptions;
}

namespace shelltest {

/// A workbench that loads no add-in from its settings and leaves the seams to the test (which
/// answers message boxes and dialogs itself).
workbench::TWorkbenchOptions Plain();

/// The test add-in as built beside the tests.
std::string TestAddinPath();

/// A fresh directory under the system's temp dir, removed with the object.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    const std::filesystem::path& Path() const { return FPath; }
    /// Writes `text` to `name` inside the directory; its full path.
    std::string Write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path FPath;
};

std::string ReadFile(const std::filesystem::path& path);
/// Copies examples/Demo and examples/lib into `dir` (so tests never touch the repo's files).
void CopyDemo(const std::filesystem::path& dir);

/// Answers every message box with `Answer` and records what was asked, for its lifetime.
class TRecordedBoxes {
public:
    struct TAsked {
        std::string Text, Caption;
        unsigned Flags;
    };
    explicit TRecordedBoxes(int answer = platform::IDOK);
    ~TRecordedBoxes();
    std::vector<TAsked> Asked;
    int Answer;

private:
    platform::TMessageBoxHandler FPrevious;
};

/// The test add-in's log file for this process; cleared by ClearAddinLog.
std::string AddinLogPath();
void ClearAddinLog();
std::string AddinLog();

/// True while a library of that file name is mapped into the process.
bool IsMapped(const std::string& libraryFileName);

} // namespace shelltest

#pragma once
// The whole workbench in-process: the core, the main window, the services that hand out widgets,
// the Qt answers to the platform's seams, and the add-ins it loaded. A QApplication must exist.
// main() and the tests drive it the same way. Main thread only.

#include "workbench/core/uWorkbenchCore.h"

#include "ota/uOpenTools.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLibrary;
class QMainWindow;

namespace workbench {

class TKeyboardServices;
class TMainWindow;
class TNTAServices;
class TQtSeams;

struct TWorkbenchOptions {
    /// Add-ins to load (the command line's --expert), before those of the settings.
    std::vector<std::string> Experts;
    /// Also load the settings' "Experts" list.
    bool LoadExpertsFromSettings = true;
    /// Answer message boxes, clipboard and cursor with Qt. Off leaves the platform's seams as
    /// they are, for a caller that answers them itself (tests).
    bool InstallQtSeams = true;
};

class TWorkbench {
public:
    /// Builds the window (not shown), loads the add-ins and binds their keyboards.
    explicit TWorkbench(TWorkbenchOptions options = {});
    /// Shutdown() if not done yet.
    ~TWorkbench();
    TWorkbench(const TWorkbench&) = delete;
    TWorkbench& operator=(const TWorkbench&) = delete;

    TWorkbenchCore& Core() { return *FCore; }
    /// None after Shutdown().
    QMainWindow* MainWindow() const;
    TMainWindow* Window() const { return FMainWindow; }
    TKeyboardServices& Keyboard() { return *FKeyboard; }

    /// Loads a library, resolves INITWIZARD0001 and calls it with the service object. On failure
    /// a message box names the library and the error, the error text goes to `error`, and false
    /// is returned. A library whose entry point failed stays loaded until Shutdown(): what it
    /// managed to register may still point into it.
    bool LoadExpert(const std::string& path, std::string* error = nullptr);
    /// BindKeyboard on every registered binding not yet bound.
    void BindKeyboards();
    /// What the idle refresh does: the action list's update events.
    void UpdateActions();
    /// As if the user pressed `keys`: runs what they are bound to. False when nothing is bound.
    bool PressShortCut(ota::TShortCut keys);
    /// Each add-in's terminate procedure (the last loaded first), then the bindings and wizards
    /// still registered are released, the main window is destroyed, and the libraries are
    /// unloaded. Nothing of an add-in outlives its code. Safe to call twice.
    void Shutdown();
    bool IsShutDown() const { return FShutDown; }

    /// Answers File > Open and File > Open Project: the caption and the Qt file filter in, the
    /// chosen files out (empty = cancelled). Default: QFileDialog.
    using TOpenPrompt = std::function<std::vector<std::string>(
        const std::string& caption, const std::string& filter, bool multiple)>;
    void SetOpenPrompt(TOpenPrompt prompt) { FOpenPrompt = std::move(prompt); }
    std::vector<std::string> PromptOpen(const std::string& caption, const std::string& filter,
                                        bool multiple);

private:
    struct TExpertLibrary {
        std::string Path;
        std::unique_ptr<QLibrary> Library;
        ota::TWizardTerminateProc Terminate = nullptr;
    };

    std::unique_ptr<TQtSeams> FSeams;
    std::unique_ptr<TWorkbenchCore> FCore;
    ota::TComPtr<TKeyboardServices> FKeyboard;
    ota::TComPtr<TNTAServices> FNTA;
    QPointer<TMainWindow> FMainWindow;
    std::vector<TExpertLibrary> FExperts;
    TOpenPrompt FOpenPrompt;
    bool FShutDown = false;
};

} // namespace workbench

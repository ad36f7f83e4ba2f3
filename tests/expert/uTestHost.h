#pragma once
// A host for the add-in's tests: the workbench core (real modules on real files) behind a service
// object that adds recording stand-ins for the widget and keyboard services and for the wizard
// registry. It loads the built Lokset110 library through its entry point, like the workbench.

#include "workbench/core/uWorkbenchCore.h"

#include "ota/uInterface.h"
#include "ota/uOpenTools.h"
#include "platform/uActions.h"

#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace testhost {

/// A QApplication for the whole test program (offscreen under ctest).
void EnsureApplication();

/// The host's log of contract calls, in order ("AddWizard -> 0", "RemoveKeyboardBinding 3").
using TLog = std::vector<std::string>;

class TServiceObject;

/// How the main menu looks before the add-in loads.
enum class TMenuShape {
    Normal,
    NoMainMenu,
    NoTopLevelItem,
    FileMenuWithoutReopen,
    ReopenLast,
    ReopenAsSubmenu
};

struct TAddedImage {
    std::string Name;
    uint32_t Mask;
    int Width, Height, ColorCount;
};

class THost {
public:
    explicit THost(TMenuShape shape = TMenuShape::Normal);
    /// Unloads (when loaded) in the workbench's order.
    ~THost();

    /// Loads the library and calls INITWIZARD0001; its errors propagate. Returns its result.
    bool Load(const std::string& libraryPath = DefaultLibraryPath());
    /// The terminate procedure the add-in handed back (none before Load).
    ota::TWizardTerminateProc Terminate = nullptr;
    /// Terminate procedure, main window destroyed, services released, library unloaded.
    void Unload();
    static std::string DefaultLibraryPath();

    /// Calls BindKeyboard of every registered binding; the bindings as text, one per line:
    /// "0x4055 -> Lokset (flags 7, keyboard QV.Tessaly, no handler)".
    std::string BindKeyboards();
    /// Releases the keyboard services' hold on the bindings (as the host's keyboard services do
    /// when they go).
    void ReleaseKeyboardBindings();

    /// The File menu as text: "New Unit|Reopen|[Tessaly: Lok&set...*|...]|Save", '*' after an
    /// item with an icon, '-' for a separator.
    std::string RenderFileMenu() const;
    vcl::TAction* FindAction(const std::string& name) const;
    vcl::TActionList* ActionList() const { return FActionList; }
    vcl::TImageList& Images() { return FImages; }
    const std::vector<TAddedImage>& AddedImages() const { return FAddedImages; }
    QMenuBar* MainMenu() const { return FMainMenu; }

    workbench::TWorkbenchCore& Core() { return FCore; }
    /// Opens a real file as a module, making it current and its buffer the top one.
    ota::TComPtr<ota::IOTAModule> Open(const std::string& path);

    /// The wizards and keyboard bindings registered now, and the counts of calls made so far.
    std::vector<ota::TComPtr<ota::IOTAWizard>> Wizards() const;
    std::vector<ota::TComPtr<ota::IOTAKeyboardBinding>> Bindings() const;
    TLog Log;
    /// Services the host pretends not to have.
    std::vector<ota::TGUID> Refused;
    int RegisterProcCalls = 0;
    int OpenFileCalls = 0;

private:
    friend class TServiceObject;
    workbench::TWorkbenchCore FCore;
    vcl::TImageList FImages;
    std::vector<TAddedImage> FAddedImages;
    QPointer<QWidget> FMainForm;
    QPointer<QMenuBar> FMainMenu;
    vcl::TActionList* FActionList = nullptr;
    ota::TComPtr<ota::IInterface> FServices;
    TServiceObject* FServiceObject = nullptr;
    void* FLibrary = nullptr;
    bool FTerminated = false;
};

} // namespace testhost

/*
 * Plays the IDE for an add-in library: it builds a main window with a menu and an action list,
 * offers the service interfaces and loads the library against them. The THost constructor
 * publishes the service object, Load hands it to the add-in's entry point, and what the add-in
 * registers lands in that object's lists while the calls are noted in the host's log. Interfaces
 * the service object does not implement itself are asked of the core. Teardown runs in a fixed
 * order, because objects made by the add-in must be gone before its code is unmapped.
 */
#include "uTestHost.h"

#include "platform/uForms.h"

#include <QApplication>
#include <QImage>
#include <QMenu>

#include <dlfcn.h>

#include <cstdio>
#include <stdexcept>

using namespace ota;

namespace testhost {

// Qt allows one application object per process, so an existing one is used as it is and tests can
// each build a host.
void EnsureApplication()
{
    if (QApplication::instance())
        return;
    // QApplication keeps references to argc and argv, so both must live as long as it does.
    static int argc = 1;
    static char name[] = "expert_test";
    static char* argv[] = {name, nullptr};
    // Reachable from here until the process ends; never destroyed while Qt objects may live.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

namespace {
// Pads to at least four digits, so 0x53 becomes "0x0053".
std::string Hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Binds nothing: each request becomes a line of text that a test can compare, and the answer is
// always success.
class TBindingServices : public TInterfacedObject<IOTAKeyBindingServices> {
public:
    std::string Text;
    bool AddKeyBinding(const std::vector<TShortCut>& keys, TKeyBindingProc handler, void* context,
                       int32_t flags, const std::string& keyboard,
                       const std::string& menuItemName) override
    {
        // Several keys are joined in the order given, so 0x4B and 0x50 give "0x004B+0x0050".
        std::string keyText;
        for (TShortCut key : keys)
            keyText += (keyText.empty() ? "" : "+") + Hex(key);
        Text += keyText + " -> " + menuItemName + " (flags " + std::to_string(flags) +
                ", keyboard " + keyboard + (handler ? ", a handler" : ", no handler") +
                (context ? ", a context" : "") + ")\n";
        return true;
    }
};
} // namespace

// The host's service object: its own registries and widget services, the core for the rest.
class TServiceObject : public TInterfacedObject<IOTAWizardServices, IOTAKeyboardServices,
                                                INTAServices, IOTAActionServices> {
public:
    explicit TServiceObject(THost& host) : FHost(host) {}

    // The refused list is checked first, so an interface named there is denied even if this object
    // or the core could supply it. That lets a test play a host without that service.
    bool QueryInterface(const TGUID& iid, void** obj) override
    {
        for (const TGUID& refused : FHost.Refused)
            if (refused == iid) {
                *obj = nullptr;
                return false;
            }
        if (TInterfacedObject::QueryInterface(iid, obj))
            return true;
        IInterface* core = FHost.FCore.Services();
        return core && core->QueryInterface(iid, obj);
    }

    // Wizards, by index from 7 on so that an index mix-up shows.
    int32_t AddWizard(IOTAWizard* wizard) override
    {
        FWizards.emplace_back(wizard);
        // The first wizard makes the size 1 and gets index 7; RemoveWizard subtracts 7 to get back
        // to slot 0.
        int32_t index = int32_t(FWizards.size()) + 6;
        FHost.Log.push_back("AddWizard " + wizard->GetIDString() + " -> " + std::to_string(index));
        return index;
    }
    void RemoveWizard(int32_t index) override
    {
        FHost.Log.push_back("RemoveWizard " + std::to_string(index));
        if (index >= 7 && size_t(index - 7) < FWizards.size()) {
            // The slot is emptied but not erased, so the other indices stay valid and none is
            // given out twice. The pointer moves to a local first, so the wizard is let go only
            // once its slot is already null.
            TComPtr<IOTAWizard> gone = std::move(FWizards[size_t(index - 7)]);
            FWizards[size_t(index - 7)] = nullptr;
        }
    }

    // Keyboard bindings, by index from 3 on.
    int32_t AddKeyboardBinding(IOTAKeyboardBinding* binding) override
    {
        FBindings.emplace_back(binding);
        // The first binding gets 3, a different base from the wizards', so an index passed to the
        // wrong Remove method shows up in the log.
        int32_t index = int32_t(FBindings.size()) + 2;
        FHost.Log.push_back("AddKeyboardBinding " + binding->GetName() + " -> " +
                            std::to_string(index));
        return index;
    }
    void RemoveKeyboardBinding(int32_t index) override
    {
        FHost.Log.push_back("RemoveKeyboardBinding " + std::to_string(index));
        if (index >= 3 && size_t(index - 3) < FBindings.size()) {
            TComPtr<IOTAKeyboardBinding> gone = std::move(FBindings[size_t(index - 3)]);
            FBindings[size_t(index - 3)] = nullptr;
        }
    }

    vcl::TActionList* GetActionList() override { return FHost.FActionList; }
    QMenuBar* GetMainMenu() override
    {
        FHost.Log.push_back("GetMainMenu");
        return FHost.FMainMenu;
    }
    int32_t AddMasked(const QImage& bitmap, uint32_t maskColor, const std::string& name) override
    {
        FHost.Log.push_back("AddMasked " + name);
        // Notes the image as the add-in delivered it, before the image list takes it. The color
        // count is 0 for an image without a color table.
        FHost.FAddedImages.push_back(
            {name, maskColor, bitmap.width(), bitmap.height(), bitmap.colorCount()});
        return FHost.FImages.AddMasked(bitmap, maskColor);
    }

    bool OpenFile(const std::string& fileName) override
    {
        ++FHost.OpenFileCalls;
        return As<IOTAActionServices>(FHost.FCore.Services())->OpenFile(fileName);
    }
    bool OpenProject(const std::string& projectName, bool newGroup) override
    {
        return As<IOTAActionServices>(FHost.FCore.Services())->OpenProject(projectName, newGroup);
    }

    std::string BindKeyboards()
    {
        // The raw pointer gives access to Text, which the interface lacks, while the smart pointer
        // keeps the object alive until the text has been copied out.
        TBindingServices* services = new TBindingServices();
        TComPtr<IOTAKeyBindingServices> hold(services);
        for (const TComPtr<IOTAKeyboardBinding>& binding : FBindings)
            if (binding)
                binding->BindKeyboard(services);
        return services->Text;
    }
    void ReleaseBindings()
    {
        // All slots are nulled before the first binding is let go at the end of the scope, so a
        // callback during the release cannot disturb the loop. The slots remain, so a late removal
        // by index still finds its place, and a second call does nothing.
        std::vector<TComPtr<IOTAKeyboardBinding>> gone;
        for (TComPtr<IOTAKeyboardBinding>& binding : FBindings)
            gone.push_back(std::exchange(binding, nullptr));
    }
    void ReleaseWizards()
    {
        std::vector<TComPtr<IOTAWizard>> gone;
        for (TComPtr<IOTAWizard>& wizard : FWizards)
            gone.push_back(std::exchange(wizard, nullptr));
    }
    // Emptied slots are skipped, so a position in the result is not the index that AddWizard
    // returned.
    std::vector<TComPtr<IOTAWizard>> Wizards() const
    {
        std::vector<TComPtr<IOTAWizard>> result;
        for (const TComPtr<IOTAWizard>& wizard : FWizards)
            if (wizard)
                result.push_back(wizard);
        return result;
    }

    std::vector<TComPtr<IOTAKeyboardBinding>> Bindings() const
    {
        std::vector<TComPtr<IOTAKeyboardBinding>> result;
        for (const TComPtr<IOTAKeyboardBinding>& binding : FBindings)
            if (binding)
                result.push_back(binding);
        return result;
    }

private:
    THost& FHost;
    std::vector<TComPtr<IOTAWizard>> FWizards;
    std::vector<TComPtr<IOTAKeyboardBinding>> FBindings;
};

// Builds the window in the given menu shape, then publishes the services. NoMainMenu leaves out
// the bar, and NoTopLevelItem leaves the bar empty.
THost::THost(TMenuShape shape)
{
    EnsureApplication();
    FMainForm = new QWidget();
    vcl::Application().SetMainForm(FMainForm);
    FActionList = new vcl::TActionList(FMainForm, &FImages);
    if (shape != TMenuShape::NoMainMenu) {
        FMainMenu = new QMenuBar(FMainForm);
        if (shape != TMenuShape::NoTopLevelItem) {
            QMenu* file = FMainMenu->addMenu("&File");
            file->addAction("New Unit");
            file->addAction("Open...");
            // The Reopen item's object name is spelled with different letter case from shape to
            // shape, so only a lookup that ignores case finds it in all of them.
            if (shape == TMenuShape::ReopenAsSubmenu) {
                QMenu* reopen = file->addMenu("Reopen");
                reopen->setObjectName("fileclosedFilesItem");
            } else if (shape != TMenuShape::FileMenuWithoutReopen &&
                       shape != TMenuShape::ReopenLast) {
                file->addAction("Reopen")->setObjectName("FileClosedFilesItem");
            }
            file->addSeparator();
            file->addAction("Save");
            if (shape == TMenuShape::ReopenLast)
                file->addAction("Reopen")->setObjectName("FILECLOSEDFILESITEM");
            FMainMenu->addMenu("&Edit")->addAction("Undo");
        }
    }
    // The raw pointer reaches the methods that are in no interface; FServices is what keeps the
    // object alive.
    FServiceObject = new TServiceObject(*this);
    FServices = TComPtr<IInterface>(static_cast<IOTAWizardServices*>(FServiceObject));
    SetBorlandIDEServices(FServices.Get());
}

// Unload returns early when no library is loaded, so the window and the registries are cleared
// here as well. The global services pointer is reset last, since objects being released may still
// ask for it.
THost::~THost()
{
    Unload();
    delete FMainForm;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FServiceObject->ReleaseWizards();
    FServiceObject->ReleaseBindings();
    SetBorlandIDEServices(nullptr);
}

std::string THost::DefaultLibraryPath()
{
    return TESSALY_BINARY_DIR "/bin/Lokset110.so";
}

// Returns the add-in's own answer; a library that cannot be opened or lacks the entry point raises
// an exception instead.
bool THost::Load(const std::string& libraryPath)
{
    // RTLD_NOW resolves every function at once, so a missing symbol fails here and not in the
    // middle of a test.
    FLibrary = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!FLibrary)
        throw std::runtime_error(std::string("cannot load: ") + dlerror());
    auto init = reinterpret_cast<TWizardInitProc>(dlsym(FLibrary, WizardEntryPoint));
    if (!init)
        throw std::runtime_error("no INITWIZARD0001");
    // The register callback is a plain function pointer and cannot capture, so it finds the host
    // through this static, which names the host that called Load last.
    static THost* current = nullptr;
    current = this;
    TWizardRegisterProc registerProc = [](IOTAWizard*) {
        ++current->RegisterProcCalls;
        return true;
    };
    return init(FServices.Get(), registerProc, Terminate);
}

void THost::Unload()
{
    if (!FLibrary)
        return;
    if (Terminate && !FTerminated) {
        // Set before the call, so that an Unload re-entered from the add-in's shutdown does not
        // run it twice.
        FTerminated = true;
        Terminate();
    }
    // Nothing of the add-in may outlive its code: the main window with the actions goes first.
    delete FMainForm;
    // No event loop is running here, so objects queued with deleteLater are destroyed by hand
    // while their destructors are still mapped.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FServiceObject->ReleaseWizards();
    FServiceObject->ReleaseBindings();
    // Comes after the releases because the wizards' and bindings' code lies in the library;
    // letting one go later would jump into unmapped memory.
    dlclose(FLibrary);
    FLibrary = nullptr;
}

std::string THost::BindKeyboards()
{
    return FServiceObject->BindKeyboards();
}

void THost::ReleaseKeyboardBindings()
{
    FServiceObject->ReleaseBindings();
}

namespace {
// Puts a menu on one line: "|" between items, "-" for a separator, brackets around a submenu and
// "*" after an item with an icon. The File menu of the ReopenLast shape gives "New
// Unit|Open...|-|Save|Reopen" before an add-in changes it.
std::string RenderMenu(const QList<QAction*>& actions)
{
    std::string text;
    for (QAction* action : actions) {
        if (!text.empty())
            text += "|";
        if (action->isSeparator())
            text += "-";
        else if (QMenu* menu = action->menu())
            text += "[" + menu->title().toStdString() + ": " + RenderMenu(menu->actions()) + "]";
        else
            text += action->text().toStdString() + (action->icon().isNull() ? "" : "*");
    }
    return text;
}
} // namespace

std::string THost::RenderFileMenu() const
{
    // The first top-level item is taken as the File menu whatever its title, so an add-in that
    // inserts one before it changes what is rendered.
    if (!FMainMenu || FMainMenu->actions().isEmpty() || !FMainMenu->actions().first()->menu())
        return "(no File menu)";
    return RenderMenu(FMainMenu->actions().first()->menu()->actions());
}

vcl::TAction* THost::FindAction(const std::string& name) const
{
    return FActionList ? FActionList->FindAction(name) : nullptr;
}

// Opens through the core directly, so OpenFileCalls counts just the requests made through the
// service object. A failure raises an exception with the core's reason, so callers need no null
// check.
TComPtr<IOTAModule> THost::Open(const std::string& path)
{
    std::string error;
    TComPtr<IOTAModule> module = FCore.OpenFile(path, &error);
    if (!module)
        throw std::runtime_error("cannot open " + path + ": " + error);
    return module;
}

std::vector<TComPtr<IOTAWizard>> THost::Wizards() const
{
    return FServiceObject->Wizards();
}

std::vector<TComPtr<IOTAKeyboardBinding>> THost::Bindings() const
{
    return FServiceObject->Bindings();
}

} // namespace testhost

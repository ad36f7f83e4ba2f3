#pragma once
// The add-in's entry and spine: the expert the host keeps registered as a wizard, the keyboard
// binding it creates, the six commands with their menu, and the terminate procedure.
// Everything runs on the host's main thread.

#include "ota/uNotifierObject.h"
#include "ota/uOpenTools.h"
#include "platform/uActions.h"

#include <cstdint>
#include <memory>
#include <string>

class QObject;

namespace lokset {

class TIndexRefresher;

/// The add-in's keyboard binding: Ctrl+U, Alt+F11, Ctrl+Alt+U and Ctrl+Shift+A run four of its
/// menu items.
class TLoksetKeyb : public ota::TNotifierObject<ota::IOTAKeyboardBinding> {
public:
    /// A new binding, registered with the host's keyboard services; the one reference returned
    /// is the creator's.
    static ota::TComPtr<ota::IOTAKeyboardBinding> Create();

    ota::TBindingType GetBindingType() override;
    std::string GetDisplayName() override;
    std::string GetName() override;
    void BindKeyboard(ota::IOTAKeyBindingServices* bindingServices) override;

protected:
    /// Removes the binding from the host's keyboard services (skipped when there are none).
    ~TLoksetKeyb() override;

private:
    TLoksetKeyb();

    int32_t FBindingIndex = 0;
    // False when the registration failed: there is then no index of ours to remove.
    bool FRegistered = false;
};

/// The wizard: builds the commands and menu when constructed, and holds the keyboard binding.
/// The actions, menu items, submenu and images belong to the host once made.
class TExpert : public ota::TNotifierObject<ota::IOTAWizard> {
public:
    TExpert();
    /// Ends the index's background refresh and waits for it.
    ~TExpert() override;

    std::string GetIDString() override;
    std::string GetName() override;
    ota::TWizardState GetState() override;
    void Execute() override;

    // The commands' update and execute events; the sender is not used.
    void AddUnitUpdate(QObject* sender);
    void RenameUnitUpdate(QObject* sender);
    void FindDeclaringUnitUpdate(QObject* sender);
    void LoksetExecute(QObject* sender);
    void AddUnitExecute(QObject* sender);
    void FindProjectExecute(QObject* sender);
    void RenameUnitExecute(QObject* sender);
    void ConfigureExecute(QObject* sender);
    void FindDeclaringUnitExecute(QObject* sender);

private:
    using THandler = void (TExpert::*)(QObject*);

    void BuildCommands();
    vcl::TAction* MakeAction(const std::string& caption, const std::string& category,
                             THandler executeHandler, THandler updateHandler);
    vcl::TMenuItem* MakeMenuItem(vcl::TAction* action);
    /// An event that runs `handler` on this expert while it lives, and does nothing after.
    vcl::TNotifyEvent Bind(THandler handler);

    // Expires with the expert: the actions outlive it in the host and must not call into it.
    std::shared_ptr<char> FAlive = std::make_shared<char>();
    vcl::TAction* FAddUnitAction = nullptr;
    vcl::TAction* FRenameUnitAction = nullptr;
    vcl::TAction* FFindDeclaringUnitAction = nullptr;
    ota::TComPtr<ota::IOTAKeyboardBinding> FKeyboardBinding;
    // Made by the first Find Declaring Unit; its thread ends with the expert, before the library
    // is unloaded.
    std::unique_ptr<TIndexRefresher> FIndexRefresher;
};

/// The index AddWizard gave the expert; 0 until the entry point has run.
extern int32_t WizardIndex;

/// Unregisters the expert; the host calls it once, before it unloads the library.
void TerminateWizard();

/// The unit name of an entry the unit adder hands over: the part after its last '/', '\\' or
/// ':', cut before its last dot ("My.Unit" gives "My", a full path its file's unit).
std::string UnitNameOfEntry(const std::string& entry);

/// The action name of a caption: hot-key marker, blanks and dots removed ("Lok&set..." gives
/// "Lokset").
std::string ActionNameOf(const std::string& caption);

} // namespace lokset

#if defined(_WIN32)
#  define LOKSET_EXPORT __declspec(dllexport)
#else
#  define LOKSET_EXPORT __attribute__((visibility("default")))
#endif

/// The library's only export (ota::TWizardInitProc): registers the expert, hands back
/// TerminateWizard, and returns true; errors propagate to the host.
extern "C" LOKSET_EXPORT bool INITWIZARD0001(ota::IInterface* borlandIDEServices,
                                             ota::TWizardRegisterProc registerProc,
                                             ota::TWizardTerminateProc& terminate);

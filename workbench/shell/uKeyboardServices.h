#pragma once
// The host's keyboard services: the registered key bindings of add-ins and the keys they bind.
// A bound key either calls the binding's handler or runs the main-menu item of the bound name,
// looked up when the key is pressed. Such an item shows the keys beside its caption, as menus
// show shortcuts; the key still runs through the binding alone. Main thread only.

#include "ota/uOpenTools.h"

#include <QKeySequence>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenuBar;
class QObject;
class QShortcut;

namespace workbench {

class TKeyboardServices : public ota::TInterfacedObject<ota::IOTAKeyboardServices> {
public:
    /// `refresh` runs before a bound menu item is looked up, so its enabled state is current.
    explicit TKeyboardServices(std::function<void()> refresh);
    ~TKeyboardServices() override;

    /// Keys become shortcuts of `window` (application-wide) and menu items are looked up in its
    /// menu bar. Keys bound before a window is set get their shortcut now.
    void SetWindow(QMainWindow* window);

    /// Keeps a counted reference to `binding`; the index identifies it from then on.
    int32_t AddKeyboardBinding(ota::IOTAKeyboardBinding* binding) override;
    /// Drops the binding's keys and releases it; an unknown index does nothing.
    void RemoveKeyboardBinding(int32_t index) override;

    /// Calls BindKeyboard on every registered binding not yet bound, in registration order.
    void BindKeyboards();
    /// Releases every binding (their destructors may call RemoveKeyboardBinding meanwhile).
    void ReleaseAll();
    int32_t BindingCount() const { return int32_t(FBindings.size()); }

    /// Binds `keys` (a chord of up to four) for binding `owner`; false when they have no Qt keys.
    bool AddKeys(int32_t owner, const std::vector<ota::TShortCut>& keys,
                 ota::TKeyBindingProc handler, void* context, const std::string& menuItemName);
    /// Runs what the single key `key` is bound to (the newest binding wins); false when unbound.
    bool Press(ota::TShortCut key);

    /// The first action in the menu tree (depth first) with that object name, compared without
    /// regard to case; none when there is no such item.
    static QAction* FindMenuItem(QMenuBar* menuBar, const std::string& name);

private:
    struct TKeys {
        int32_t Owner;
        std::vector<ota::TShortCut> Codes;
        QKeySequence Sequence;
        ota::TKeyBindingProc Handler;
        void* Context;
        std::string MenuItemName;
        QPointer<QShortcut> Shortcut;
        /// True when the keys run a menu item (no handler of their own) and their shortcut is live.
        bool RunsMenuItemNow() const;
    };
    struct TBinding {
        ota::TComPtr<ota::IOTAKeyboardBinding> Binding;
        bool Bound = false;
    };

    void MakeShortcut(TKeys& keys);
    /// Puts the keys of every binding that runs a menu item beside that item (display only:
    /// items that have shortcuts of their own keep them), and takes them from items no longer
    /// bound.
    void ShowKeysOnMenuItems();
    /// A key reported to an item that shows it runs the binding instead, once.
    bool RunShown(QAction* item, const QKeySequence& sequence);
    /// The menu bar, where an item showing `sequence` matches it too, has the focus.
    bool ShownOnFocusedMenuBar(const QKeySequence& sequence) const;
    void Run(const TKeys& keys);
    /// Of several keys with one sequence only the newest shortcut is enabled.
    void EnableNewest(const QKeySequence& sequence);

    std::function<void()> FRefresh;
    QPointer<QMainWindow> FWindow;
    std::map<int32_t, TBinding> FBindings;
    int32_t FNextIndex = 0;
    std::vector<std::unique_ptr<TKeys>> FKeys;
    std::vector<QPointer<QAction>> FItemsShowingKeys;
    std::unique_ptr<QObject> FItemFilter; // keeps the shown keys from triggering the items
};

} // namespace workbench

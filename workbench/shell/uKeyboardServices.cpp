/*
 * Keeps the keys that registered keyboard bindings ask for and runs them, either through the
 * binding's handler or by triggering a named menu item. A binding is first registered, then
 * BindKeyboards lets it add its keys through a services object that carries its index. Each key
 * set gets a shortcut on the main window once there is one, and where several share a sequence the
 * latest added wins. Changes to the key list end in ShowKeysOnMenuItems, which rewrites the keys
 * shown in the menus. Real presses, Press and keys matched by a menu item meet in Run.
 */
#include "uKeyboardServices.h"

#include "uShortCut.h"

#include "platform/uForms.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QShortcutEvent>

#include <algorithm>

namespace workbench {

namespace {

// Handed to one BindKeyboard call: every key it adds belongs to that binding.
class TKeyBindingServices : public ota::TInterfacedObject<ota::IOTAKeyBindingServices> {
public:
    TKeyBindingServices(TKeyboardServices* keyboard, int32_t owner)
        : FKeyboard(keyboard), FOwner(owner)
    {
    }
    bool AddKeyBinding(const std::vector<ota::TShortCut>& keys, ota::TKeyBindingProc handler,
                       void* context, int32_t, const std::string&,
                       const std::string& menuItemName) override
    {
        return FKeyboard->AddKeys(FOwner, keys, handler, context, menuItemName);
    }

private:
    // Counted, so the keyboard services stay alive for as long as a binding holds on to this
    // object.
    ota::TComPtr<TKeyboardServices> FKeyboard;
    int32_t FOwner;
};

// The shortcut may be the one whose signal is running: let it go once the event loop is back.
void DropShortcut(QShortcut* shortcut)
{
    if (!shortcut)
        return;
    // Both calls act at once: the key stops running its binding now, though the object lives on
    // until the event loop deletes it.
    QObject::disconnect(shortcut, nullptr, nullptr, nullptr);
    shortcut->setEnabled(false);
    shortcut->deleteLater();
}

// Depth first in menu order, so the first of several items with the same name wins; a submenu's
// own action is tested before its contents.
QAction* FindIn(const QList<QAction*>& actions, const QString& name)
{
    for (QAction* action : actions) {
        if (action->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return action;
        if (QMenu* menu = action->menu())
            if (QAction* found = FindIn(menu->actions(), name))
                return found;
    }
    return nullptr;
}

// A menu item shows a binding's keys through its own shortcut list, which Qt would also bind.
// The item's shortcut context (the widget one) keeps it from matching wherever the focus is,
// except on the menu bar; handed the key there, the item runs the binding instead of itself.
class TShownKeysFilter final : public QObject {
public:
    explicit TShownKeysFilter(std::function<bool(QAction*, const QKeySequence&)> run)
        : FRun(std::move(run))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* item = qobject_cast<QAction*>(watched);
        if (event->type() != QEvent::Shortcut || !item)
            return false;
        // True stops the event, so the item does not trigger as well; false leaves the key to the
        // item.
        return FRun(item, static_cast<QShortcutEvent*>(event)->key());
    }

private:
    std::function<bool(QAction*, const QKeySequence&)> FRun;
};

} // namespace

TKeyboardServices::TKeyboardServices(std::function<void()> refresh)
    : FRefresh(std::move(refresh)),
      FItemFilter(std::make_unique<TShownKeysFilter>(
          [this](QAction* item, const QKeySequence& sequence) { return RunShown(item, sequence); }))
{
}

TKeyboardServices::~TKeyboardServices() = default;

void TKeyboardServices::SetWindow(QMainWindow* window)
{
    FWindow = window;
    for (auto& keys : FKeys)
        if (!keys->Shortcut)
            MakeShortcut(*keys);
    ShowKeysOnMenuItems();
}

int32_t TKeyboardServices::AddKeyboardBinding(ota::IOTAKeyboardBinding* binding)
{
    // Indexes are not reused, so an old one cannot remove a later binding, and BindKeyboards can
    // take FNextIndex as its upper bound.
    const int32_t index = FNextIndex++;
    FBindings[index].Binding = ota::TComPtr<ota::IOTAKeyboardBinding>(binding);
    return index;
}

void TKeyboardServices::RemoveKeyboardBinding(int32_t index)
{
    // A removed key may have been hiding an older one. If bindings 1 and 4 both use a sequence,
    // removing 4 must enable 1's shortcut again; that waits until 4's keys are all erased, so that
    // none of them counts as the newest.
    std::vector<QKeySequence> freed;
    for (auto it = FKeys.begin(); it != FKeys.end();) {
        if ((*it)->Owner == index) {
            freed.push_back((*it)->Sequence);
            DropShortcut((*it)->Shortcut);
            it = FKeys.erase(it);
        } else {
            ++it;
        }
    }
    for (const QKeySequence& sequence : freed)
        EnableNewest(sequence);
    ShowKeysOnMenuItems();
    auto found = FBindings.find(index);
    if (found == FBindings.end())
        return;
    // Out of the table before the release: the binding's destructor may call back in here.
    ota::TComPtr<ota::IOTAKeyboardBinding> binding = std::move(found->second.Binding);
    FBindings.erase(found);
}

void TKeyboardServices::BindKeyboards()
{
    // A BindKeyboard may register further bindings; walk by index, not by iterator.
    for (int32_t index = 0; index < FNextIndex; ++index) {
        auto it = FBindings.find(index);
        if (it == FBindings.end() || it->second.Bound)
            continue;
        // Marked before the call, so a nested BindKeyboards does not bind it twice. The local
        // reference below keeps the binding alive even if it removes itself while binding.
        it->second.Bound = true;
        ota::TComPtr<ota::IOTAKeyboardBinding> binding = it->second.Binding;
        auto services = ota::MakeInterfaced<TKeyBindingServices>(this, index);
        binding->BindKeyboard(services.Get());
    }
}

void TKeyboardServices::ReleaseAll()
{
    // Starts again from the first entry each time, since releasing a binding may change the table.
    while (!FBindings.empty())
        RemoveKeyboardBinding(FBindings.begin()->first);
    // AddKeys does not check that the owner is still registered, so keys can remain after the last
    // binding has gone.
    for (auto& keys : FKeys)
        DropShortcut(keys->Shortcut);
    FKeys.clear();
    ShowKeysOnMenuItems();
}

bool TKeyboardServices::AddKeys(int32_t owner, const std::vector<ota::TShortCut>& codes,
                                ota::TKeyBindingProc handler, void* context,
                                const std::string& menuItemName)
{
    QKeySequence sequence = ShortCutsToKeySequence(codes);
    if (sequence.isEmpty())
        return false;
    // Each entry is allocated on its own because MakeShortcut's connections keep its address,
    // which must hold while the vector grows or loses other entries.
    FKeys.push_back(std::make_unique<TKeys>(
        TKeys{owner, codes, sequence, handler, context, menuItemName, nullptr}));
    MakeShortcut(*FKeys.back());
    EnableNewest(sequence);
    ShowKeysOnMenuItems();
    return true;
}

// False for keys with a handler, for keys without a shortcut yet, and for keys hidden by a newer
// binding of the same sequence.
bool TKeyboardServices::TKeys::RunsMenuItemNow() const
{
    return !Handler && Shortcut && Shortcut->isEnabled();
}

void TKeyboardServices::ShowKeysOnMenuItems()
{
    // Last time's keys must go first: an item that still had them would be taken below for one
    // with shortcuts of its own and skipped.
    for (const QPointer<QAction>& item : FItemsShowingKeys)
        if (item) {
            item->removeEventFilter(FItemFilter.get());
            item->setShortcuts({});
        }
    FItemsShowingKeys.clear();
    if (!FWindow)
        return;
    // The keys that run each item, in binding order: those whose shortcut is live.
    std::vector<std::pair<QAction*, QList<QKeySequence>>> shown;
    for (const auto& keys : FKeys) {
        if (!keys->RunsMenuItemNow())
            continue;
        QAction* item = FindMenuItem(FWindow->menuBar(), keys->MenuItemName);
        if (!item || item->menu() || !item->shortcuts().isEmpty())
            continue;
        auto it = std::find_if(shown.begin(), shown.end(),
                               [item](const auto& entry) { return entry.first == item; });
        if (it == shown.end())
            it = shown.insert(shown.end(), {item, {}});
        if (!it->second.contains(keys->Sequence))
            it->second.append(keys->Sequence);
    }
    for (auto& [item, sequences] : shown) {
        item->setShortcutContext(Qt::WidgetShortcut);
        item->setShortcuts(sequences);
        item->installEventFilter(FItemFilter.get());
        FItemsShowingKeys.emplace_back(item);
    }
}

bool TKeyboardServices::RunShown(QAction* item, const QKeySequence& sequence)
{
    for (auto it = FKeys.rbegin(); it != FKeys.rend(); ++it) {
        TKeys& keys = **it;
        // The item is looked up again by name, so a sequence shown on one item cannot run a
        // binding meant for another.
        if (keys.Sequence != sequence || !keys.RunsMenuItemNow() ||
            FindMenuItem(FWindow->menuBar(), keys.MenuItemName) != item)
            continue;
        emit keys.Shortcut->activated();
        return true;
    }
    return false;
}

void TKeyboardServices::MakeShortcut(TKeys& keys)
{
    if (!FWindow)
        return;
    keys.Shortcut = new QShortcut(keys.Sequence, FWindow);
    keys.Shortcut->setContext(Qt::ApplicationShortcut);
    TKeys* target = &keys;
    // The shortcut is also the connection's context, and DropShortcut cuts the connection before
    // the entry is freed, so target is not used after its entry has gone.
    QObject::connect(keys.Shortcut, &QShortcut::activated, keys.Shortcut, [this, target] {
        try {
            Run(*target);
        } catch (...) {
            // An exception must not travel through Qt's signal and event code, so it ends here.
            vcl::Application().HandleException(std::current_exception());
        }
    });
    // While the menu bar has the focus, an item showing these keys matches them too and Qt
    // takes turns between the two, each told the key is ambiguous: either turn runs the binding.
    QObject::connect(keys.Shortcut, &QShortcut::activatedAmbiguously, keys.Shortcut,
                     [this, target] {
                         if (ShownOnFocusedMenuBar(target->Sequence))
                             emit target->Shortcut->activated();
                     });
}

bool TKeyboardServices::ShownOnFocusedMenuBar(const QKeySequence& sequence) const
{
    QWidget* focus = QApplication::focusWidget();
    QMenuBar* menuBar = FWindow ? FWindow->menuBar() : nullptr;
    if (!focus || !menuBar || (focus != menuBar && !menuBar->isAncestorOf(focus)))
        return false;
    for (const QPointer<QAction>& item : FItemsShowingKeys)
        if (item && item->shortcuts().contains(sequence))
            return true;
    return false;
}

// Leaves at most one shortcut enabled per sequence; with two enabled, Qt would report the key as
// ambiguous and activate neither. Entries without a shortcut are passed over and do not count as
// the newest.
void TKeyboardServices::EnableNewest(const QKeySequence& sequence)
{
    bool newest = true;
    for (auto it = FKeys.rbegin(); it != FKeys.rend(); ++it)
        if ((*it)->Sequence == sequence && (*it)->Shortcut) {
            (*it)->Shortcut->setEnabled(newest);
            newest = false;
        }
}

bool TKeyboardServices::Press(ota::TShortCut key)
{
    for (auto it = FKeys.rbegin(); it != FKeys.rend(); ++it) {
        TKeys& keys = **it;
        // Matches only bindings of exactly one key; a sequence of two or more is not started by
        // its first key.
        if (keys.Codes != std::vector<ota::TShortCut>{key})
            continue;
        if (keys.Shortcut)
            emit keys.Shortcut->activated(); // the path a real key press takes
        else
            Run(keys);
        return true;
    }
    return false;
}

void TKeyboardServices::Run(const TKeys& keys)
{
    if (keys.Handler) {
        int result = 0;
        keys.Handler(keys.Context, keys.Codes.front(), result);
        return;
    }
    // Comes before the lookup, so that the item and its enabled state are judged as the refresh
    // leaves them.
    if (FRefresh)
        FRefresh();
    QAction* item = FWindow ? FindMenuItem(FWindow->menuBar(), keys.MenuItemName) : nullptr;
    if (item && item->isEnabled())
        item->trigger();
}

QAction* TKeyboardServices::FindMenuItem(QMenuBar* menuBar, const std::string& name)
{
    // Without the test for an empty name, the search would match the first action that has no
    // object name.
    if (!menuBar || name.empty())
        return nullptr;
    return FindIn(menuBar->actions(), QString::fromStdString(name));
}

} // namespace workbench

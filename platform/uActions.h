#pragma once
// Actions, action lists, image lists and menu items bound to actions, as the host's own widgets
// use them. Shared by host and add-in (one copy, in the vcl library), so that a menu item of the
// host can run an action of the add-in. Main thread only.

#include "uExport.h"

#include <QAction>
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QImage;

namespace vcl {

class TActionList;

/// An event handler; `sender` is the object that fired it.
using TNotifyEvent = std::function<void(QObject* sender)>;

/// The host's image list: 16 x 16 images, addressed by index.
class VCL_API TImageList {
public:
    /// Adds `bitmap` with every pixel of `maskColor` (0xRRGGBB) made transparent; its index.
    int AddMasked(const QImage& bitmap, uint32_t maskColor);
    int Count() const { return int(FIcons.size()); }
    /// The image at `index`, or a null icon.
    QIcon Icon(int index) const;
    /// The masked image as added (for tests and the host's own drawing).
    QImage Image(int index) const;

private:
    std::vector<QImage> FImages;
    std::vector<QIcon> FIcons;
};

/// An action: caption, category, image index, enabled state, an execute and an update event.
class VCL_API TAction : public QAction {
    Q_OBJECT
public:
    explicit TAction(QObject* owner);
    ~TAction() override;

    /// Joins `list` (leaving the previous one); the list's images give the action its icon.
    void SetActionList(TActionList* list);
    TActionList* ActionList() const { return FActionList; }

    void SetCategory(const std::string& category) { FCategory = category; }
    const std::string& Category() const { return FCategory; }

    void SetCaption(const std::string& caption);
    std::string Caption() const;

    void SetName(const std::string& name);
    std::string Name() const;

    void SetImageIndex(int index);
    int ImageIndex() const { return FImageIndex; }

    void SetOnExecute(TNotifyEvent handler) { FOnExecute = std::move(handler); }
    void SetOnUpdate(TNotifyEvent handler) { FOnUpdate = std::move(handler); }
    bool HasUpdateHandler() const { return bool(FOnUpdate); }

    /// Runs the execute event; false when there is none. Errors propagate to the caller.
    bool Execute();
    /// Runs the update event; false when there is none (the action then stays as it is).
    bool Update();

private:
    QPointer<TActionList> FActionList;
    std::string FCategory;
    int FImageIndex = -1;
    TNotifyEvent FOnExecute;
    TNotifyEvent FOnUpdate;
};

/// The host's list of actions. The host calls `UpdateActions` whenever it refreshes their state.
class VCL_API TActionList : public QObject {
    Q_OBJECT
public:
    explicit TActionList(QObject* owner, TImageList* images = nullptr);
    ~TActionList() override;

    TImageList* Images() const { return FImages; }
    const std::vector<TAction*>& Actions() const { return FActions; }
    /// The action of that name, or none.
    TAction* FindAction(const std::string& name) const;
    /// Runs each action's update event; errors are handed to the application's handler.
    void UpdateActions();

private:
    friend class TAction;
    void Add(TAction* action);
    void Remove(TAction* action);

    TImageList* FImages;
    std::vector<TAction*> FActions;
};

/// A menu item bound to an action: shows the action's caption, image and enabled state, and runs
/// its execute event when chosen. Errors go to the application's exception handler.
class VCL_API TMenuItem : public QAction {
    Q_OBJECT
public:
    explicit TMenuItem(QObject* owner);
    ~TMenuItem() override;

    void SetAction(TAction* action);
    TAction* Action() const { return FAction; }
    void SetName(const std::string& name);
    std::string Name() const;

private:
    void SyncFromAction();

    QPointer<TAction> FAction;
    QMetaObject::Connection FChanged;
};

/// Runs `action`'s execute event, handing any error to the application's exception handler.
VCL_API void ExecuteGuarded(TAction* action, QObject* sender);

} // namespace vcl

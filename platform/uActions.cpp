/*
 * Binds actions to the widgets that show and run them. A list lends its images to its actions, and
 * an action's caption, icon and state are copied into each menu item bound to it through the
 * changed signal. Choosing either one runs the action's execute event behind a guard that hands
 * exceptions to the application, because none may unwind through Qt's signal delivery. Lists hold
 * plain pointers and actions hold guarded ones, so an action has to leave its list before it dies,
 * while a list may die first.
 */
#include "uActions.h"

#include "uForms.h"

#include <QImage>
#include <QPixmap>

#include <algorithm>

namespace vcl {

// Works on a 32-bit copy, so the caller's bitmap stays as it is and a scan line can be read as
// QRgb values. Only the low 24 bits are compared: with mask 0xFF00FF a pixel 0xFFFF00FF becomes 0,
// fully transparent. Both vectors must grow together, since Count and the index checks look at
// FIcons alone.
int TImageList::AddMasked(const QImage& bitmap, uint32_t maskColor)
{
    QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = QRgb(maskColor & 0xFFFFFF);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == mask)
                line[x] = 0;
    }
    FImages.push_back(image);
    FIcons.emplace_back(QPixmap::fromImage(image));
    return int(FIcons.size()) - 1;
}

QIcon TImageList::Icon(int index) const
{
    return index >= 0 && index < Count() ? FIcons[size_t(index)] : QIcon();
}

QImage TImageList::Image(int index) const
{
    return index >= 0 && index < Count() ? FImages[size_t(index)] : QImage();
}

TAction::TAction(QObject* owner) : QAction(owner)
{
    connect(this, &QAction::triggered, this, [this] { ExecuteGuarded(this, this); });
}

TAction::~TAction()
{
    if (FActionList)
        FActionList->Remove(this);
}

void TAction::SetActionList(TActionList* list)
{
    if (FActionList == list)
        return;
    if (FActionList)
        FActionList->Remove(this);
    FActionList = list;
    if (list)
        list->Add(this);
    // The icon comes from the list's images, so the same index is looked up again; without a list
    // the icon is cleared.
    SetImageIndex(FImageIndex);
}

void TAction::SetCaption(const std::string& caption)
{
    setText(QString::fromStdString(caption));
}

std::string TAction::Caption() const
{
    return text().toStdString();
}

void TAction::SetName(const std::string& name)
{
    setObjectName(QString::fromStdString(name));
}

std::string TAction::Name() const
{
    return objectName().toStdString();
}

void TAction::SetImageIndex(int index)
{
    FImageIndex = index;
    TImageList* images = FActionList ? FActionList->Images() : nullptr;
    setIcon(images ? images->Icon(index) : QIcon());
}

bool TAction::Execute()
{
    if (!FOnExecute)
        return false;
    FOnExecute(this);
    return true;
}

bool TAction::Update()
{
    if (!FOnUpdate)
        return false;
    FOnUpdate(this);
    return true;
}

TActionList::TActionList(QObject* owner, TImageList* images) : QObject(owner), FImages(images) {}

// The actions' QPointer to their list clears itself.
TActionList::~TActionList() = default;

TAction* TActionList::FindAction(const std::string& name) const
{
    auto it = std::find_if(FActions.begin(), FActions.end(),
                           [&](TAction* a) { return a->Name() == name; });
    return it == FActions.end() ? nullptr : *it;
}

void TActionList::UpdateActions()
{
    // An update event may add or remove actions; walk a copy and skip the ones gone meanwhile.
    std::vector<QPointer<TAction>> actions(FActions.begin(), FActions.end());
    for (const QPointer<TAction>& action : actions) {
        if (!action)
            continue;
        // Caught per action, so one failing handler does not keep the later ones from running.
        try {
            action->Update();
        } catch (...) {
            Application().HandleException(std::current_exception());
        }
    }
}

void TActionList::Add(TAction* action)
{
    FActions.push_back(action);
}

void TActionList::Remove(TAction* action)
{
    FActions.erase(std::remove(FActions.begin(), FActions.end(), action), FActions.end());
}

TMenuItem::TMenuItem(QObject* owner) : QAction(owner)
{
    connect(this, &QAction::triggered, this, [this] {
        if (FAction)
            ExecuteGuarded(FAction, this);
    });
}

TMenuItem::~TMenuItem() = default;

void TMenuItem::SetAction(TAction* action)
{
    // Otherwise changes of the former action would still trigger a sync.
    disconnect(FChanged);
    FAction = action;
    if (action)
        FChanged = connect(action, &QAction::changed, this, &TMenuItem::SyncFromAction);
    SyncFromAction();
}

void TMenuItem::SetName(const std::string& name)
{
    setObjectName(QString::fromStdString(name));
}

std::string TMenuItem::Name() const
{
    return objectName().toStdString();
}

void TMenuItem::SyncFromAction()
{
    // With no action, or once it is destroyed, the item keeps the last text, icon and state it was
    // given.
    if (!FAction)
        return;
    setText(FAction->text());
    setIcon(FAction->icon());
    setEnabled(FAction->isEnabled());
    setVisible(FAction->isVisible());
}

void ExecuteGuarded(TAction* action, QObject* sender)
{
    (void)sender;
    try {
        action->Execute();
    } catch (...) {
        Application().HandleException(std::current_exception());
    }
}

} // namespace vcl

#include "uAnchors.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace lokset {

namespace {

// The filter carries no meta object of its own, so it is found by name, not by type.
const char* const cFilterName = "lokset::TAnchorFilter";

struct TAnchored {
    QPointer<QWidget> Control;
    TAnchors Anchors;
    QRect Design;       // the control's place when it was anchored
    QSize ParentDesign; // the parent's size then
};

// One per parent, its child: applies the anchors of the parent's controls on each resize.
class TAnchorFilter : public QObject {
public:
    explicit TAnchorFilter(QWidget* parent) : QObject(parent)
    {
        setObjectName(cFilterName);
        parent->installEventFilter(this);
    }

    void Add(QWidget* control, TAnchors anchors)
    {
        auto* parent = static_cast<QWidget*>(this->parent());
        std::erase_if(FControls,
                      [&](const TAnchored& a) { return !a.Control || a.Control == control; });
        FControls.push_back({control, anchors, control->geometry(), parent->size()});
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            Apply(static_cast<QWidget*>(watched)->size());
        return false;
    }

private:
    // From the design every time, so that repeated resizes never drift.
    void Apply(const QSize& size)
    {
        for (const TAnchored& a : FControls) {
            if (!a.Control)
                continue;
            QRect r = a.Design;
            const int dx = size.width() - a.ParentDesign.width();
            const int dy = size.height() - a.ParentDesign.height();
            if (a.Anchors & akRight) {
                if (a.Anchors & akLeft)
                    r.setWidth(std::max(0, r.width() + dx));
                else
                    r.moveLeft(r.left() + dx);
            }
            if (a.Anchors & akBottom) {
                if (a.Anchors & akTop)
                    r.setHeight(std::max(0, r.height() + dy));
                else
                    r.moveTop(r.top() + dy);
            }
            a.Control->setGeometry(r);
        }
    }

    std::vector<TAnchored> FControls;
};

} // namespace

void Anchor(QWidget* control, TAnchors anchors)
{
    QWidget* parent = control->parentWidget();
    if (!parent)
        return;
    auto* filter = static_cast<TAnchorFilter*>(
        parent->findChild<QObject*>(cFilterName, Qt::FindDirectChildrenOnly));
    if (!filter)
        filter = new TAnchorFilter(parent);
    filter->Add(control, anchors);
}

void GrowToText(QLabel* label)
{
    const QSize hint = label->sizeHint();
    label->resize(std::max(label->width(), hint.width()), std::max(label->height(), hint.height()));
}

} // namespace lokset

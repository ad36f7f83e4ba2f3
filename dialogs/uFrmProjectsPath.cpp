#include "uFrmProjectsPath.h"

#include "ui_uFrmProjectsPath.h"

#include "uAnchors.h"
#include "uFrmSelectDir.h"

#include "platform/uStringList.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace lokset {

namespace {

// Every item of the list is one line of plain text of the same height.
class TFixedHeightDelegate : public QStyledItemDelegate {
public:
    TFixedHeightDelegate(int height, QObject* owner) : QStyledItemDelegate(owner), FHeight(height)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), FHeight};
    }

private:
    int FHeight;
};

// The button shows the action's caption and enabled state and runs it when clicked.
void BindButton(QPushButton* button, vcl::TAction* action)
{
    auto sync = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    };
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    sync();
}

vcl::TAction* MakeAction(vcl::TActionList* list, const char* name, const char* caption,
                         vcl::TNotifyEvent execute, vcl::TNotifyEvent update)
{
    auto* action = new vcl::TAction(list);
    action->SetName(name);
    action->SetCaption(caption);
    action->SetActionList(list);
    action->SetOnExecute(std::move(execute));
    action->SetOnUpdate(std::move(update));
    return action;
}

} // namespace

// The design's client size is its outer size 315 x 345 less the frame it was measured with: four
// pixels of sizing border on each side and a 19-pixel caption, 307 x 318. Its controls fit it
// exactly (the group box spans the width, the buttons end 6 pixels above the bottom).
TFrmProjectsPath::TFrmProjectsPath(QWidget* owner)
    : QDialog(owner), FUi(std::make_unique<Ui::TFrmProjectsPath>())
{
    FUi->setupUi(this);
    // Resizable, only the close box. Without an owner Qt centres it on the screen when it is
    // shown.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    GroupBox1 = FUi->GroupBox1;
    lbDirs = FUi->lbDirs;
    btnNew = FUi->btnNew;
    btnEdit = FUi->btnEdit;
    btnDelete = FUi->btnDelete;
    btnOK = FUi->btnOK;
    btnCancel = FUi->btnCancel;

    // The design's item height is 13 pixels; a taller font here gets its own line height so that
    // no text is cut.
    const int rowHeight = std::max(13, lbDirs->fontMetrics().height());
    lbDirs->setItemDelegate(new TFixedHeightDelegate(rowHeight, lbDirs));
    // The smallest size that still shows every control whole: the group's buttons, which follow
    // the right edge, reach no further left than the list does, and the list keeps three rows.
    const int narrower = btnNew->x() - lbDirs->x();
    const int lower = lbDirs->height() - (3 * rowHeight + 2 * lbDirs->frameWidth());
    setMinimumSize(width() - narrower, height() - lower);

    Anchor(GroupBox1, akLeft | akTop | akRight | akBottom);
    Anchor(lbDirs, akLeft | akTop | akRight | akBottom);
    for (QPushButton* button : {btnNew, btnEdit, btnDelete, btnOK, btnCancel})
        Anchor(button, akRight | akBottom);

    alMain = new vcl::TActionList(this);
    alMain->setObjectName("alMain");
    acDelete = MakeAction(
        alMain, "acDelete", "&Delete", [this](QObject*) { acDeleteExecute(); },
        [this](QObject*) { acDeleteUpdate(); });
    acEdit = MakeAction(
        alMain, "acEdit", "&Edit...", [this](QObject*) { acEditExecute(); },
        [this](QObject*) { acEditUpdate(); });
    acNew = MakeAction(
        alMain, "acNew", "&New...", [this](QObject*) { acNewExecute(); }, nullptr);
    BindButton(btnNew, acNew);
    BindButton(btnEdit, acEdit);
    BindButton(btnDelete, acDelete);

    // What the update rules look at changes only with the list's current item and its rows; each
    // change asks for one update once the dialog is idle again.
    FIdle = new QTimer(this);
    FIdle->setSingleShot(true);
    FIdle->setInterval(0);
    connect(FIdle, &QTimer::timeout, alMain, &vcl::TActionList::UpdateActions);
    QAbstractItemModel* model = lbDirs->model();
    connect(lbDirs->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ScheduleUpdate(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { ScheduleUpdate(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { ScheduleUpdate(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { ScheduleUpdate(); });
    alMain->UpdateActions();
}

TFrmProjectsPath::~TFrmProjectsPath()
{
    // Qt deletes the list after this part of the dialog is gone; its last signals find no one.
    disconnect(lbDirs->selectionModel(), nullptr, this, nullptr);
    disconnect(lbDirs->model(), nullptr, this, nullptr);
}

void TFrmProjectsPath::ScheduleUpdate()
{
    if (!FIdle->isActive())
        FIdle->start();
}

std::string TFrmProjectsPath::Directories() const
{
    platform::TStringList list;
    for (int i = 0; i < lbDirs->count(); ++i)
        list.Add(lbDirs->item(i)->text().toStdString());
    return list.CommaText();
}

void TFrmProjectsPath::SetDirectories(const std::string& text)
{
    platform::TStringList list;
    list.SetCommaText(text);
    lbDirs->clear();
    for (const std::string& item : list)
        lbDirs->addItem(QString::fromStdString(item));
}

void TFrmProjectsPath::acNewExecute()
{
    TFrmSelectDir form;
    if (form.exec() == QDialog::Accepted)
        lbDirs->addItem(QString::fromStdString(form.Directory()));
}

void TFrmProjectsPath::acEditExecute()
{
    QListWidgetItem* item = lbDirs->currentItem();
    if (!item)
        return;
    TFrmSelectDir form;
    form.SetDirectory(item->text().toStdString());
    if (form.exec() == QDialog::Accepted)
        item->setText(QString::fromStdString(form.Directory()));
}

void TFrmProjectsPath::acDeleteExecute()
{
    int index = lbDirs->currentRow();
    for (int i = lbDirs->count() - 1; i >= 0; --i)
        if (lbDirs->item(i)->isSelected())
            delete lbDirs->takeItem(i);
    index = std::min(index, lbDirs->count() - 1);
    // Only the focus moves: the current item changes without selecting it.
    lbDirs->selectionModel()->setCurrentIndex(index >= 0 ? lbDirs->model()->index(index, 0)
                                                         : QModelIndex(),
                                              QItemSelectionModel::NoUpdate);
    lbDirs->clearSelection();
}

void TFrmProjectsPath::acDeleteUpdate()
{
    acDelete->setEnabled(lbDirs->currentIndex().isValid());
}

void TFrmProjectsPath::acEditUpdate()
{
    acEdit->setEnabled(lbDirs->currentIndex().isValid());
}

} // namespace lokset

#include "uMessageView.h"

#include "workbench/core/uWorkbenchCore.h"

namespace workbench {

namespace {
constexpr int FileRole = Qt::UserRole, LineRole = Qt::UserRole + 1, ColumnRole = Qt::UserRole + 2;
}

TMessageView::TMessageView(QWidget* parent) : QListWidget(parent)
{
    setObjectName("MessageView");
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const QString file = item->data(FileRole).toString();
        if (!file.isEmpty())
            emit GoToRequested(file, item->data(LineRole).toInt(), item->data(ColumnRole).toInt());
    });
}

QString TMessageView::LineOf(const TToolMessage& message)
{
    const QString text = QString::fromLatin1(message.Text.data(), qsizetype(message.Text.size()));
    if (message.Prefix.empty())
        return text;
    return "[" + QString::fromLatin1(message.Prefix.data(), qsizetype(message.Prefix.size())) + "] " + text;
}

void TMessageView::Add(const TToolMessage& message)
{
    auto* item = new QListWidgetItem(LineOf(message), this);
    item->setData(FileRole, QString::fromStdString(message.FileName));
    item->setData(LineRole, message.Line);
    item->setData(ColumnRole, message.Column);
    if (!message.FileName.empty())
        item->setToolTip(QString::fromStdString(message.FileName));
    scrollToItem(item);
}

} // namespace workbench

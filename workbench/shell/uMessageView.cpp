/*
 * Turns each tool message into one list row: LineOf composes the visible text, while the full
 * path, line and column go into the item's data roles. A double-click reads them back from the
 * item and emits GoToRequested, so the shown text is never parsed. Rows without a file name do
 * nothing on a double-click.
 */
#include "uMessageView.h"

#include "workbench/core/uWorkbenchCore.h"

#include <QFileInfo>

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

// "[Rename Unit] Main.pas(6,3): Replaced Unit1 with Main": the prefix, then the file's name with
// the place (when there is one), then the text. The full path is in the tool tip.
QString TMessageView::LineOf(const TToolMessage& message)
{
    // Text and prefix are taken byte for byte as Latin-1, with their explicit size, while the file
    // name is decoded as UTF-8.
    QString line = QString::fromLatin1(message.Text.data(), qsizetype(message.Text.size()));
    if (!message.FileName.empty()) {
        QString place = QFileInfo(QString::fromStdString(message.FileName)).fileName();
        if (message.Line > 0)
            place += "(" + QString::number(message.Line) +
                     (message.Column > 0 ? "," + QString::number(message.Column) : QString()) + ")";
        line = place + ": " + line;
    }
    if (!message.Prefix.empty())
        line = "[" + QString::fromLatin1(message.Prefix.data(), qsizetype(message.Prefix.size())) +
               "] " + line;
    return line;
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

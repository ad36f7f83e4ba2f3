#pragma once
// The message view: one line per tool message, "[Prefix] Text". Double-clicking a line with a
// file asks to go to its file, line and column.

#include <QListWidget>

#include <string>

namespace workbench {

struct TToolMessage;

class TMessageView : public QListWidget {
    Q_OBJECT
public:
    explicit TMessageView(QWidget* parent = nullptr);
    void Add(const TToolMessage& message);
    /// The line as shown: "[Prefix] Text", or the text alone without a prefix.
    static QString LineOf(const TToolMessage& message);

signals:
    void GoToRequested(const QString& fileName, int line, int column);
};

} // namespace workbench

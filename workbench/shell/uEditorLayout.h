#pragma once
// The editor's document layout: Qt's plain text layout, told each change as the range it covers
// in the new text. Qt's own layout takes the removed and the added characters together as the
// changed length, so a change inside one line that also recoloured the line (reported as the
// whole line removed and added again) looks to it like a change over several lines, and it
// repaints the whole view for one keystroke.

#include <QPlainTextDocumentLayout>

namespace workbench {

class TEditorLayout : public QPlainTextDocumentLayout {
public:
    explicit TEditorLayout(QTextDocument* document);

protected:
    void documentChanged(int from, int removed, int added) override;
};

} // namespace workbench

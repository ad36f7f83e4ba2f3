#include "uEditorLayout.h"

#include <QTextDocument>
#include <QTextLayout>

namespace workbench {

TEditorLayout::TEditorLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

void TEditorLayout::ColouredBeforeLayout(const QTextBlock& block)
{
    // The new colours are a change the document holds on to until it is told of one: it would
    // report them with the next edit, widened to the whole line. Told now, the change reaches
    // documentChanged, which leaves the line to be laid out when needed.
    FColouredBeforeLayout = true;
    document()->markContentsDirty(block.position(), 1);
    FColouredBeforeLayout = false;
}

void TEditorLayout::Recolouring(const QTextBlock& block)
{
    FRecoloured = QTextBlock();
    FRecolouredRect = blockBoundingRect(block);
    FRecoloured = block;
}

QRectF TEditorLayout::blockBoundingRect(const QTextBlock& block) const
{
    // Qt measures a changed line before it lays it out again, to tell whether its height
    // changed; a line without lines would be laid out for that, and then once more.
    if (block == FRecoloured && block.layout()->lineCount() == 0)
        return FRecolouredRect;
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void TEditorLayout::documentChanged(int from, int removed, int added)
{
    if (FColouredBeforeLayout)
        return;
    // What was removed is gone: in the new text the change covers [from, from + added). When
    // that lies in one line, Qt lays out and repaints that line; it repaints the whole view
    // itself when the number of lines changed, as it does for any change across lines.
    const QTextDocument* text = document();
    const QTextBlock first = text->findBlock(from);
    if (removed > 0 && added > 0 && first.isValid() && first == text->findBlock(from + added - 1))
        removed = 0;
    QPlainTextDocumentLayout::documentChanged(from, removed, added);
    FRecoloured = QTextBlock();
}

} // namespace workbench

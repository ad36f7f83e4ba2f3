#include "uEditorLayout.h"

#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace workbench {

namespace {

// The width Qt's plain text layout gives a block already laid out: its widest line and the
// document's margins.
qreal LaidOutWidth(const QTextBlock& block, qreal margin)
{
    const QTextLayout* layout = block.layout();
    qreal width = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        width = std::max(width, layout->lineAt(i).naturalTextWidth() + 2 * margin);
    return width;
}

// The width of the lines of a block laid out; none for a block without lines.
std::optional<qreal> LineWidthOf(const QTextBlock& block)
{
    const QTextLayout* layout = block.layout();
    if (layout->lineCount() == 0)
        return std::nullopt;
    return layout->lineAt(0).width();
}

} // namespace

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
    FRecolouredLineWidth = LineWidthOf(block);
    FRecoloured = block;
}

QRectF TEditorLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (!block.isValid())
        return {};
    // Qt measures a changed line before it lays it out again, to tell whether its height
    // changed; a line without lines would be laid out for that, and then once more.
    const QTextLayout* layout = block.layout();
    auto* self = const_cast<TEditorLayout*>(this);
    if (layout->lineCount() == 0) {
        if (block == FRecoloured)
            return FRecolouredRect;
        self->LayOut(block);
    } else if (!TLineWidths::Taken(block)) {
        if (self->Measured(block, layout->lineAt(0).width(),
                           LaidOutWidth(block, document()->documentMargin())))
            emit self->documentSizeChanged(documentSize());
    }
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

QSizeF TEditorLayout::documentSize() const
{
    return QSizeF(FWidths.Widest(), document()->lineCount());
}

std::optional<qreal> TEditorLayout::LineWidthFor(const QTextBlock& block) const
{
    // Qt throws every line away when the width of the view changes: the lines there are were
    // laid out for the width now. A block keeps its lines through an edit until laid out again.
    if (const std::optional<qreal> own = LineWidthOf(block))
        return own;
    if (block == FRecoloured && FRecolouredLineWidth)
        return FRecolouredLineWidth;
    // With line ends shown, the room each line leaves for them depends on its own font.
    if (document()->defaultTextOption().flags() &
        QTextOption::AddSpaceForLineAndParagraphSeparators)
        return std::nullopt;
    const QTextBlock measure = document()->findBlockByNumber(FMeasure);
    return measure.isValid() ? LineWidthOf(measure) : std::nullopt;
}

bool TEditorLayout::Measured(const QTextBlock& block, qreal lineWidth, qreal width)
{
    // Wrapped lines are as wide as the width they wrap at allows: lines wrapped at another
    // width, or not wrapped, have other widths, and those held go.
    std::optional<qreal> wrappedAt;
    if (document()->defaultTextOption().wrapMode() != QTextOption::NoWrap)
        wrappedAt = lineWidth;
    if (wrappedAt != FWrappedAt) {
        FWidths.Clear();
        FWrappedAt = wrappedAt;
    }
    const qreal widestBefore = FWidths.Widest();
    FWidths.Set(block, width);
    return FWidths.Widest() != widestBefore;
}

void TEditorLayout::LayOut(const QTextBlock& block)
{
    QTextDocument* text = document();
    const qreal margin = text->documentMargin();
    QTextLayout* layout = block.layout();
    const std::optional<qreal> lineWidth = LineWidthFor(block);
    if (!lineWidth) {
        // Qt lays the block out, and so tells the width it gives the lines.
        ensureBlockLayout(block);
        FMeasure = block.blockNumber();
        if (Measured(block, LineWidthOf(block).value_or(0), LaidOutWidth(block, margin)))
            emit documentSizeChanged(documentSize());
        return;
    }
    // As Qt's plain text layout lays a block out.
    layout->setTextOption(text->defaultTextOption());
    qreal width = 0;
    qreal height = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(*lineWidth);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += std::ceil(line.leading());
        width = std::max(width, line.naturalTextWidth() + 2 * margin);
    }
    layout->endLayout();

    const int linesBefore = text->lineCount();
    QTextBlock(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    if (Measured(block, *lineWidth, width) || text->lineCount() != linesBefore)
        emit documentSizeChanged(documentSize());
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
    const QTextBlock last = text->findBlock(std::max(0, from + removed + added - 1));
    if (first == last && text->blockCount() == FBlockCount && first.isValid()) {
        // One line changed: laid out again here, where Qt would lay it out itself, and
        // repainted alone unless its height changed.
        const QRectF before = blockBoundingRect(first);
        LayOut(first);
        FRecoloured = QTextBlock();
        if (blockBoundingRect(first).height() == before.height())
            emit updateBlock(first);
        else
            emit update(QRectF(0., -text->documentMargin(), 1000000000., 1000000000.));
        return;
    }
    // Qt throws the changed lines' layouts away; as in Qt, their widths count until they are
    // laid out again (mostly at once, to be shown), so that the scroll range does not shrink
    // and grow back in between. Lines removed take their widths with them.
    QPlainTextDocumentLayout::documentChanged(from, removed, added);
    FBlockCount = text->blockCount();
    FRecoloured = QTextBlock();
}

} // namespace workbench

#pragma once
// The editor's document layout: Qt's plain text layout, told each change as the range it covers
// in the new text. Qt's own layout takes the removed and the added characters together as the
// changed length, so a change inside one line that also recoloured the line (reported as the
// whole line removed and added again) looks to it like a change over several lines, and it
// repaints the whole view for one keystroke. Lines coloured before they were ever laid out
// are left to be laid out when first needed, as Qt leaves every line it has not shown.

#include <QPlainTextDocumentLayout>
#include <QRectF>
#include <QTextBlock>

namespace workbench {

class TEditorLayout : public QPlainTextDocumentLayout {
public:
    explicit TEditorLayout(QTextDocument* document);

    /// Takes the news that `block` was given new colours (QTextLayout::setFormats) before it
    /// was ever laid out: it is laid out with them when first shown or measured, as every line
    /// of a plain editor is, not now. So lines coloured out of view cost no layout.
    void ColouredBeforeLayout(const QTextBlock& block);
    /// Takes the news that `block`, laid out, is about to be given new colours, which throw its
    /// lines away: until the document reports the change, the line measures as it was laid
    /// out, so that the change lays it out once (not once to measure what it was, and again).
    void Recolouring(const QTextBlock& block);

    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    bool FColouredBeforeLayout = false;
    QTextBlock FRecoloured; // the line Recolouring was told of, and its rectangle then
    QRectF FRecolouredRect;
};

} // namespace workbench

#pragma once
// The editor's document layout: Qt's plain text layout, with two changes.
// - Each change is taken as the range it covers in the new text. Qt's own layout takes the
//   removed and the added characters together as the changed length, so a change inside one line
//   that also recoloured the line (reported as the whole line removed and added again) looks to
//   it like a change over several lines, and it repaints the whole view for one keystroke. Lines
//   coloured before they were ever laid out are left to be laid out when first needed, as Qt
//   leaves every line it has not shown.
// - The lines are laid out here, as Qt lays them out, and their widths kept in order: the
//   document is as wide as its widest laid-out line, as in Qt, but a widest line made narrower
//   does not make every line of the document be measured again to find the next widest.

#include "uLineWidths.h"

#include <QPlainTextDocumentLayout>
#include <QRectF>
#include <QSizeF>
#include <QTextBlock>

#include <optional>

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
    /// As wide as the widest line laid out, as high as the document's lines.
    QSizeF documentSize() const override;

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    /// Lays `block` out in lines as Qt's plain text layout does, and takes its width.
    void LayOut(const QTextBlock& block);
    /// The width Qt's layout gives each line of `block` now, as read from a line it laid out;
    /// none when no line tells (the width the view gives the lines is Qt's own to know).
    std::optional<qreal> LineWidthFor(const QTextBlock& block) const;
    /// Takes the width of `block`, laid out with lines `lineWidth` wide, into the widths; true
    /// when the widest changed.
    bool Measured(const QTextBlock& block, qreal lineWidth, qreal width);

    bool FColouredBeforeLayout = false;
    QTextBlock FRecoloured; // the line Recolouring was told of, its rectangle and line width then
    QRectF FRecolouredRect;
    std::optional<qreal> FRecolouredLineWidth;
    // The laid-out lines' widths. Every line is laid out here; one that Qt laid out itself
    // (were it ever to call its own layout) is taken in when next measured.
    TLineWidths FWidths;
    // When wrapping, the line width the widths were wrapped at: they go with another (Qt has
    // then thrown every layout away, for a new width of the view).
    std::optional<qreal> FWrappedAt;
    // The number of a block laid out since Qt last threw every layout away (for a new width of
    // the view): the lines laid out here take their width from it, or from any block laid out
    // that has this number now.
    int FMeasure = -1;
    // The document's block count as the base layout last saw it: a change in one block that
    // leaves the count as it was is one this layout lays out itself.
    int FBlockCount = 1;
};

} // namespace workbench

#include "uEditorHighlighting.h"

#include "uPasHighlighter.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <utility>

namespace workbench {

namespace {

// Lines coloured below the last one shown, so that scrolling a little shows coloured text.
constexpr int Margin = 100;

} // namespace

TEditorHighlighting::TEditorHighlighting(QPlainTextEdit* editor, TPasHighlighter* highlighter,
                                         std::function<int()> lastShown)
    : QObject(editor), FEditor(editor), FDocument(editor->document()), FHighlighter(highlighter),
      FLastShown(std::move(lastShown)), FBlockCount(FDocument->blockCount())
{
    disconnect(FDocument, &QTextDocument::contentsChange, FHighlighter, nullptr);
    connect(FDocument, &QTextDocument::contentsChange, this, &TEditorHighlighting::DocumentChanged);
    connect(FEditor, &QPlainTextEdit::updateRequest, this, [this] {
        if (FLastShown() + Margin / 2 >= FDoneTo && FDoneTo < FDocument->blockCount())
            Schedule();
    });
    Schedule();
}

void TEditorHighlighting::DocumentChanged(int position, int, int added)
{
    const int count = FDocument->blockCount();
    const int delta = count - FBlockCount;
    FBlockCount = count;
    const int first = FDocument->findBlock(position).blockNumber();
    const int last = std::max(first, FDocument->findBlock(position + added).blockNumber());
    if (first >= FDoneTo)
        return; // not coloured yet: done when shown
    // The lines after the change keep their colours, moved with them.
    FDoneTo = std::clamp(FDoneTo + delta, last + 1, count);
    int from = first;
    if (first == last) {
        // A change inside one line (a keystroke): coloured now, before the document lays the
        // line out for the change, so that it is laid out and repainted once. The lines after
        // it follow later, and only when the state carried into them changed.
        const QTextBlock line = FDocument->findBlockByNumber(first);
        KeepShaped(line);
        if (!Colour(line, false))
            return;
        if (++from >= FDoneTo)
            return;
    }
    FRedoFrom = FRedoFrom < 0 ? from : std::min(FRedoFrom, from);
    FRedoTo = std::max(FRedoTo, std::max(last, from));
    Schedule();
}

void TEditorHighlighting::Schedule()
{
    if (FScheduled)
        return;
    FScheduled = true;
    // After the change is done: a colouring inside it would widen the change to repaint.
    QMetaObject::invokeMethod(this, &TEditorHighlighting::Run, Qt::QueuedConnection);
}

void TEditorHighlighting::KeepShaped(const QTextBlock& block)
{
    if (!FShaped.empty() && FShaped.front().block() == block)
        return;
    for (const QTextCursor& kept : FShaped) {
        kept.block().layout()->setCacheEnabled(false);
        FRelayout.push_back(kept);
    }
    FShaped.clear();
    for (const QTextBlock& line : {block, block.previous(), block.next()}) {
        if (!line.isValid())
            continue;
        line.layout()->setCacheEnabled(true);
        FShaped.emplace_back(line);
        if (line != block) // the line typed in is laid out by the change itself
            FRelayout.emplace_back(line);
    }
    Schedule();
}

void TEditorHighlighting::Run()
{
    FScheduled = false;
    for (const QTextCursor& line : std::exchange(FRelayout, {}))
        FDocument->markContentsDirty(line.block().position(), 1);
    if (FRedoFrom >= 0) {
        QTextBlock block = FDocument->findBlockByNumber(FRedoFrom);
        const int to = FRedoTo;
        FRedoFrom = FRedoTo = -1;
        // The changed lines, then each next one while the state carried into it changed.
        for (bool follow = true; block.isValid() && block.blockNumber() < FDoneTo;
             block = block.next()) {
            if (block.blockNumber() > to && !follow)
                break;
            follow = Colour(block, true);
        }
    }
    HighlightShown();
}

void TEditorHighlighting::HighlightShown()
{
    const int to = std::min(FLastShown() + Margin, FDocument->blockCount() - 1);
    if (FDoneTo > to)
        return;
    for (QTextBlock block = FDocument->findBlockByNumber(FDoneTo);
         block.isValid() && block.blockNumber() <= to; block = block.next())
        Colour(block, true);
    FDoneTo = to + 1;
}

bool TEditorHighlighting::Colour(const QTextBlock& block, bool relayout)
{
    const QTextBlock previous = block.previous();
    QList<QTextLayout::FormatRange> ranges;
    const int before = block.userState();
    const int state = FHighlighter->ColourLine(
        block.text(), previous.isValid() ? previous.userState() : -1, ranges);
    QTextBlock line = block; // the block's layout and state are its own, not the text's
    line.setUserState(state);
    if (ranges != block.layout()->formats()) {
        block.layout()->setFormats(ranges);
        // A change of one character lays out and repaints this line only; the whole line
        // marked would repaint the view.
        if (relayout)
            FDocument->markContentsDirty(block.position(), 1);
    }
    return state != before;
}

} // namespace workbench

#include "uEditorHighlighting.h"

#include "uEditorLayout.h"
#include "uPasHighlighter.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <algorithm>
#include <utility>

namespace workbench {

namespace {

// Lines coloured above and below the ones shown, so that scrolling a little shows coloured text.
constexpr int Margin = 100;
// A view further than this below the coloured lines gets a window of its own: colouring the
// lines between would take longer than the scan that stands in for it.
constexpr int FarLines = 1000;
// How long one turn of the background colouring may keep the event loop.
constexpr int FillMilliseconds = 5;

} // namespace

TEditorHighlighting::TEditorHighlighting(QPlainTextEdit* editor, TPasHighlighter* highlighter,
                                         std::function<std::pair<int, int>()> shown,
                                         std::function<std::string(int, int)> lines)
    : QObject(editor), FEditor(editor), FDocument(editor->document()), FHighlighter(highlighter),
      FLayout(dynamic_cast<TEditorLayout*>(FDocument->documentLayout())), FShown(std::move(shown)),
      FLines(std::move(lines)), FBlockCount(FDocument->blockCount())
{
    disconnect(FDocument, &QTextDocument::contentsChange, FHighlighter, nullptr);
    connect(FDocument, &QTextDocument::contentsChange, this, &TEditorHighlighting::DocumentChanged);
    connect(FEditor, &QPlainTextEdit::updateRequest, this, [this] {
        const auto [first, last] = FShown();
        const int end = RunEnd(std::max(0, first - Margin / 2));
        if (end >= 0 && last + Margin / 2 < end)
            return; // the view and its margin lie in a coloured run
        if (std::min(last, FDocument->blockCount() - 1) >= FDoneTo)
            Schedule();
    });
    Schedule();
}

int TEditorHighlighting::RunEnd(int n) const
{
    if (n < FDoneTo)
        return FDoneTo;
    if (FAheadFrom >= 0 && n >= FAheadFrom && n < FAheadTo)
        return FAheadTo;
    return -1;
}

int TEditorHighlighting::StateBefore(const QTextBlock& block) const
{
    if (block.blockNumber() == FAheadFrom)
        return FAheadEntry;
    const QTextBlock previous = block.previous();
    return previous.isValid() ? previous.userState() : -1;
}

void TEditorHighlighting::DocumentChanged(int position, int, int added)
{
    const int count = FDocument->blockCount();
    const int delta = count - FBlockCount;
    FBlockCount = count;
    const int first = FDocument->findBlock(position).blockNumber();
    const int last = std::max(first, FDocument->findBlock(position + added).blockNumber());
    if (FAheadFrom >= 0) {
        if (first < FAheadFrom) {
            // The window moves with the lines before it; one that the change reaches into is
            // given up, its lines coloured again when shown.
            FAheadFrom += delta;
            FAheadTo += delta;
            if (last >= FAheadFrom)
                FAheadFrom = FAheadTo = -1;
        } else if (first < FAheadTo) {
            FAheadTo = std::clamp(FAheadTo + delta, last + 1, count);
        }
    }
    int* end = first < FDoneTo                       ? &FDoneTo
               : FAheadFrom >= 0 && first < FAheadTo ? &FAheadTo
                                                     : nullptr;
    if (!end)
        return; // not coloured yet: done when shown
    if (end == &FDoneTo)
        // The lines after the change keep their colours, moved with them.
        FDoneTo = std::clamp(FDoneTo + delta, last + 1, count);
    if (FAheadFrom >= 0 && FDoneTo > FAheadFrom)
        FAheadFrom = FAheadTo = -1; // the lines from the top took the window's place
    int from = first;
    if (first == last) {
        // A change inside one line (a keystroke): coloured now, before the document lays the
        // line out for the change, so that it is laid out and repainted once. The lines after
        // it follow later, and only when the state carried into them changed.
        const QTextBlock line = FDocument->findBlockByNumber(first);
        KeepShaped(line);
        if (!Colour(line, false))
            return;
        if (++from >= *end)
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
        const int end = RunEnd(FRedoFrom);
        FRedoFrom = FRedoTo = -1;
        // The changed lines, then each next one while the state carried into it changed.
        for (bool follow = true; block.isValid() && block.blockNumber() < end;
             block = block.next()) {
            if (block.blockNumber() > to && !follow)
                break;
            follow = Colour(block, true);
        }
    }
    HighlightShown();
}

void TEditorHighlighting::ColourRange(int from, int to)
{
    for (QTextBlock block = FDocument->findBlockByNumber(from);
         block.isValid() && block.blockNumber() <= to; block = block.next())
        Colour(block, true);
}

void TEditorHighlighting::MeetWindow()
{
    if (FAheadFrom < 0 || FDoneTo < FAheadFrom)
        return;
    const QTextBlock above = FDocument->findBlockByNumber(FAheadFrom - 1);
    const int carried = above.isValid() ? above.userState() : -1;
    const bool joins = FDoneTo == FAheadFrom && carried == FAheadEntry;
    const int windowEnd = FAheadTo;
    FAheadFrom = FAheadTo = -1;
    // A window coloured from another state than the one that reaches it is not kept: its lines
    // count as not coloured, and are coloured again from the top's run.
    if (joins)
        FDoneTo = std::max(FDoneTo, windowEnd);
}

void TEditorHighlighting::HighlightShown()
{
    const auto [firstShown, lastShown] = FShown();
    const int to = std::min(lastShown + Margin, FDocument->blockCount() - 1);
    const int from = std::max(0, firstShown - Margin);
    if (to < FDoneTo)
        return;
    if (FAheadFrom >= 0 && from >= FAheadFrom && from <= FAheadTo) {
        // In the window, or scrolled on past its end.
        if (to >= FAheadTo) {
            ColourRange(FAheadTo, to);
            FAheadTo = to + 1;
        }
        return;
    }
    if (from - FDoneTo <= FarLines) {
        // Near the lines from the top: they go on to the view, meeting the window on the way.
        if (FAheadFrom >= 0 && to >= FAheadFrom) {
            ColourRange(FDoneTo, FAheadFrom - 1);
            FDoneTo = std::max(FDoneTo, FAheadFrom);
            MeetWindow();
        }
        if (to >= FDoneTo) {
            ColourRange(FDoneTo, to);
            FDoneTo = to + 1;
        }
        return;
    }
    // Far ahead: the state carried into the view, from one scan of the lines not coloured yet.
    FAheadEntry = FHighlighter->StateAfter(FLines(FDoneTo, from),
                                           StateBefore(FDocument->findBlockByNumber(FDoneTo)));
    FAheadFrom = from;
    FAheadTo = from;
    ColourRange(from, to);
    FAheadTo = to + 1;
    ScheduleFill();
}

void TEditorHighlighting::ScheduleFill()
{
    if (FFillScheduled)
        return;
    FFillScheduled = true;
    QMetaObject::invokeMethod(this, &TEditorHighlighting::Fill, Qt::QueuedConnection);
}

void TEditorHighlighting::Fill()
{
    FFillScheduled = false;
    if (FAheadFrom < 0)
        return;
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = FDocument->findBlockByNumber(FDoneTo);
    for (int n = 0; block.isValid() && block.blockNumber() < FAheadFrom; block = block.next()) {
        Colour(block, true);
        ++FDoneTo;
        if (++n % 64 == 0 && clock.elapsed() >= FillMilliseconds)
            break;
    }
    MeetWindow();
    if (FAheadFrom >= 0)
        ScheduleFill();
    else
        Schedule(); // the window may have been given up: colour the view again
}

bool TEditorHighlighting::Colour(const QTextBlock& block, bool relayout)
{
    QList<QTextLayout::FormatRange> ranges;
    const int before = block.userState();
    const int state = FHighlighter->ColourLine(block.text(), StateBefore(block), ranges);
    QTextBlock line = block; // the block's layout and state are its own, not the text's
    line.setUserState(state);
    QTextLayout* layout = block.layout();
    if (ranges != layout->formats()) {
        const bool laidOut = layout->lineCount() > 0;
        if (laidOut && FLayout)
            FLayout->Recolouring(block);
        layout->setFormats(ranges);
        if (!relayout)
            return state != before;
        if (laidOut || !FLayout)
            // A change of one character lays out and repaints this line only; the whole line
            // marked would repaint the view.
            FDocument->markContentsDirty(block.position(), 1);
        else
            // Never laid out, so never shown: laid out with its colours once it is, so that
            // the lines coloured in the background take no time nor memory for a layout.
            FLayout->ColouredBeforeLayout(block);
    }
    return state != before;
}

} // namespace workbench

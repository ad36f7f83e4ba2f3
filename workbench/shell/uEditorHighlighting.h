#pragma once
// Colours an editor's lines lazily with its Pascal highlighter: only the lines shown (and a
// margin round them) are coloured, more as the view scrolls; a change colours its lines again
// once the change is done. So opening a large file colours one screen, not the file, and a
// keystroke recolours its own line, which repaints that line only (a highlighter's usual way,
// marking the whole line changed, repaints the whole view).
//
// The lines from the top are coloured in order, each from the state the line above ended in. A
// jump far beyond them (Ctrl+End, a search, Go to Line) does not wait for every line between: the
// state carried into the view is worked out by one scan of the text before it, the view is
// coloured from there (a window ahead), and the lines in between are coloured in the background,
// a few milliseconds at a time, until they meet the window.

#include <QObject>
#include <QTextCursor>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QPlainTextEdit;
class QTextBlock;
class QTextDocument;

namespace workbench {

class TEditorLayout;
class TPasHighlighter;

class TEditorHighlighting : public QObject {
public:
    /// Takes over `highlighter` (on the editor's document): the document's changes no longer
    /// reach it directly. `shown` gives the block numbers of the first and last lines in view;
    /// `lines` the text of the blocks [from, to), each line ended by CR LF.
    TEditorHighlighting(QPlainTextEdit* editor, TPasHighlighter* highlighter,
                        std::function<std::pair<int, int>()> shown,
                        std::function<std::string(int from, int to)> lines);

    /// Colours every line in view and a margin round it that is not coloured yet.
    void HighlightShown();
    /// True when every line from the top to `block` (a block number) is coloured in order, none
    /// of them waiting for the background.
    bool ColouredInOrder(int block) const { return block < FDoneTo; }

private:
    void DocumentChanged(int position, int removed, int added);
    void Schedule();
    void Run();
    /// Colours the blocks [from, to] one after the other, each from the state of the one before.
    void ColourRange(int from, int to);
    /// Colours one line; true when the state it ends in changed (the next line must follow).
    /// With `relayout` the line is laid out and repainted; without, the document is about to.
    bool Colour(const QTextBlock& block, bool relayout);
    /// The state carried into `block`: the line above's, or the one worked out for the window.
    int StateBefore(const QTextBlock& block) const;
    /// The end (one past) of the coloured run that holds block number `n`; -1 for none.
    int RunEnd(int n) const;
    /// Ends the window ahead once the lines from the top reach it: it joins them when the state
    /// they carry into it is the one it was coloured from; otherwise it is coloured again.
    void MeetWindow();
    /// Colours the lines between the top's run and the window, for a few milliseconds.
    void Fill();
    void ScheduleFill();
    /// Has the line typed in, and the lines beside it that its repaint touches, keep their
    /// shaped text from their layout to their paint: Qt shapes a line again to paint it, and a
    /// coloured line is shaped in pieces, each costly. The lines kept for the line typed in
    /// before give their shapes up.
    void KeepShaped(const QTextBlock& block);

    QPlainTextEdit* FEditor;
    QTextDocument* FDocument;
    TPasHighlighter* FHighlighter;
    TEditorLayout* FLayout; // the document's, when it is the editor's own
    std::function<std::pair<int, int>()> FShown;
    std::function<std::string(int, int)> FLines;
    int FDoneTo = 0;                    // blocks [0, FDoneTo) are coloured
    int FAheadFrom = -1, FAheadTo = -1; // the window ahead [FAheadFrom, FAheadTo); -1 = none
    int FAheadEntry = -1;               // the state the window's first line was coloured from
    int FBlockCount = 0;                // the document's block count at the last change seen
    int FRedoFrom = -1, FRedoTo = -1;   // changed blocks to colour again; -1 = none
    bool FScheduled = false, FFillScheduled = false;
    // Cursors in the lines keeping their shapes, the line typed in first, and in the lines to
    // lay out again once the change is done (to keep their shapes or to give them up).
    std::vector<QTextCursor> FShaped, FRelayout;
};

} // namespace workbench

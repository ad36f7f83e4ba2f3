#pragma once
// Colours an editor's lines lazily with its Pascal highlighter: only the lines shown (and a
// margin below them) are coloured, in order from the top, more as the view scrolls; a change
// colours its lines again once the change is done. So opening a large file colours one screen,
// not the file, and a keystroke recolours its own line, which repaints that line only (a
// highlighter's usual way, marking the whole line changed, repaints the whole view).

#include <QObject>
#include <QTextCursor>

#include <functional>
#include <vector>

class QPlainTextEdit;
class QTextBlock;
class QTextDocument;

namespace workbench {

class TPasHighlighter;

class TEditorHighlighting : public QObject {
public:
    /// Takes over `highlighter` (on the editor's document): the document's changes no longer
    /// reach it directly. `lastShown` gives the block number of the last line in view.
    TEditorHighlighting(QPlainTextEdit* editor, TPasHighlighter* highlighter,
                        std::function<int()> lastShown);

    /// Colours every line not coloured yet up to the last shown one and a margin below it.
    void HighlightShown();

private:
    void DocumentChanged(int position, int removed, int added);
    void Schedule();
    void Run();
    /// Colours one line; true when the state it ends in changed (the next line must follow).
    /// With `relayout` the line is laid out and repainted; without, the document is about to.
    bool Colour(const QTextBlock& block, bool relayout);
    /// Has the line typed in, and the lines beside it that its repaint touches, keep their
    /// shaped text from their layout to their paint: Qt shapes a line again to paint it, and a
    /// coloured line is shaped in pieces, each costly. The lines kept for the line typed in
    /// before give their shapes up.
    void KeepShaped(const QTextBlock& block);

    QPlainTextEdit* FEditor;
    QTextDocument* FDocument;
    TPasHighlighter* FHighlighter;
    std::function<int()> FLastShown;
    int FDoneTo = 0;                  // blocks [0, FDoneTo) are coloured
    int FBlockCount = 0;              // the document's block count at the last change seen
    int FRedoFrom = -1, FRedoTo = -1; // changed blocks to colour again; -1 = none
    bool FScheduled = false;
    // Cursors in the lines keeping their shapes, the line typed in first, and in the lines to
    // lay out again once the change is done (to keep their shapes or to give them up).
    std::vector<QTextCursor> FShaped, FRelayout;
};

} // namespace workbench

#pragma once
// An editor page: shows one of the core's edit buffers and edits it. The buffer is the truth:
// what the user types goes into the buffer, in undo steps grouped as Qt's own text editing groups
// them (a run of typed characters is one step), and every change of the buffer from elsewhere (an
// add-in's writer, undo, a reload) is shown at once. The buffer's cursor follows the widget's.
// Bytes show one for one as Latin-1 characters. Main thread only.

#include "ota/uOpenTools.h"

#include <QPlainTextEdit>

#include <utility>

namespace workbench {

class TEditBuffer;
class TPasHighlighter;

class TEditorWidget : public QPlainTextEdit {
    Q_OBJECT
public:
    /// Keeps a counted reference to `editor`, whose buffer must be the workbench's.
    TEditorWidget(ota::IOTAEditor* editor, QWidget* parent = nullptr);
    ~TEditorWidget() override;

    ota::IOTAEditor* Editor() const { return FEditor.Get(); }
    TEditBuffer* Buffer() const { return FBuffer; }

    /// Brings the widget's text in line with the buffer's, changing only what differs.
    void SyncFromBuffer();
    /// The buffer's undo and redo; the cursor goes to where the text changed.
    void Undo();
    void Redo();
    /// Puts the cursor on a 1-based line and 1-based displayed column.
    void GoTo(int32_t line, int32_t column);
    /// The selection as buffer offsets [start, end); both the cursor's when nothing is selected.
    std::pair<int32_t, int32_t> SelectedRange() const;
    /// Selects the buffer's bytes [start, end), the cursor at the end, and scrolls them into
    /// view.
    void SelectRange(int32_t start, int32_t end);
    /// The cursor as the buffer has it (1-based line and displayed column).
    ota::TOTAEditPos CursorPos() const;

signals:
    /// `byKey` when a key press moved it (typing or keyboard navigation), so that a burst of keys
    /// can be followed once per frame rather than once per key.
    void CursorMoved(bool byKey);

protected:
    bool event(QEvent* event) override;
    /// The standard menu with the buffer's Undo and Redo in place of the document's.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Undo or redo one step of the buffer, the widget and its cursor following.
    void StepHistory(bool (TEditBuffer::*step)());
    /// Takes a change of the document into the buffer: `removed` characters at `position`
    /// became `added` ones.
    void DocumentChanged(int position, int removed, int added);
    /// Types into the buffer what differs between `before`, its text from offset `start`, and
    /// `now`, as one step of typing with the document's.
    void TypeIntoBuffer(int32_t start, const std::string& before, const std::string& now);
    /// Brings the buffer in line with the whole document (when the two were out of step).
    void ResyncBuffer();
    /// Replaces the document's characters [start, end) with `text`, as the buffer holds them.
    void ShowInDocument(int start, int end, const QString& text);
    /// The document's characters [position, position + count), a line break as U+2029.
    QString DocumentText(int position, int count) const;
    /// The text of the blocks [from, to), each line ended by CR LF.
    std::string LinesText(int from, int to) const;
    /// The buffer offset of a document position, both texts being the same, and back.
    int32_t BufferOffset(int position) const;
    int DocumentPositionOf(int32_t offset) const;
    /// True when the buffer's lines and length match the document's (CR LF counted as one).
    bool InStepWithBuffer() const;
    void CursorChanged();
    /// Replaces the document range that differs from `text` (the buffer's form) and returns the
    /// document position after the new text.
    int ApplyToDocument(const std::string& text);

    ota::TComPtr<ota::IOTAEditor> FEditor;
    TEditBuffer* FBuffer;
    TPasHighlighter* FHighlighter = nullptr;
    bool FSyncing = false;
    bool FInKeyPress = false;
    // The buffer's lines are the document's blocks, so that a change of the document can be
    // taken into the buffer by position; false sends changes through a comparison of the whole.
    bool FInStep = true;
    // The document keeps an undo history only to tell how Qt groups typing: it reports a new
    // command for a change that starts a step, and none for one it merged into the last.
    bool FDocumentStepBegun = false;
    // Where the right margin is drawn, for the column and font it was measured with.
    int FMarginColumn = -1;
    QFont FMarginFont;
    int FMarginAdvance = 0;
};

/// The buffer's text (CR LF line ends) as the editor shows it, and back.
QString BufferToDisplay(const std::string& text);
std::string DisplayToBuffer(const QString& text);

} // namespace workbench

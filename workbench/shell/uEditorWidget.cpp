#include "uEditorWidget.h"

#include "uEditorHighlighting.h"
#include "uEditorLayout.h"
#include "uFileKinds.h"
#include "uPasHighlighter.h"

#include "workbench/core/uEditBuffer.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace workbench {

namespace {

struct TDiff {
    size_t Prefix, OldCount, NewCount;
};

// The one changed range between two texts with CR LF line ends, never splitting a CR LF.
TDiff Difference(const std::string& before, const std::string& after)
{
    const size_t limit = std::min(before.size(), after.size());
    size_t p = 0;
    while (p < limit && before[p] == after[p])
        ++p;
    if (p > 0 && before[p - 1] == '\r')
        --p;
    size_t s = 0;
    while (s < limit - p && before[before.size() - 1 - s] == after[after.size() - 1 - s])
        ++s;
    if (s > 0 && before[before.size() - s] == '\n')
        --s;
    return {p, before.size() - p - s, after.size() - p - s};
}

// Document positions count a line end as one character.
int DocumentPosition(const std::string& text, size_t offset)
{
    return int(offset - size_t(std::count(text.begin(), text.begin() + ptrdiff_t(offset), '\r')));
}

// True for the keys of Undo and Redo. The platform's bindings are looked up once: asking for
// them with each key press would cost more than the keystroke's own work. A key press is one
// key, so only the one-key bindings can match it, each kept as its combined number.
bool IsHistoryKey(const QKeyEvent& key)
{
    static const std::vector<int> keys = [] {
        std::vector<int> combined;
        for (const QKeySequence::StandardKey step : {QKeySequence::Undo, QKeySequence::Redo})
            for (const QKeySequence& binding : QKeySequence::keyBindings(step))
                if (binding.count() == 1)
                    combined.push_back(binding[0].toCombined());
        return combined;
    }();
    const int pressed = key.keyCombination().toCombined();
    return pressed != 0 && std::find(keys.begin(), keys.end(), pressed) != keys.end();
}

// True when `text` comes back from DisplayToBuffer and BufferToDisplay as it is: Latin-1
// characters without line breaks (false says nothing).
bool ShownAsHeld(const QString& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x100 && c != u'\r' && c != u'\n'; });
}

} // namespace

QString BufferToDisplay(const std::string& text)
{
    QString shown = QString::fromLatin1(text.data(), qsizetype(text.size()));
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

std::string DisplayToBuffer(const QString& text)
{
    std::string bytes;
    bytes.reserve(size_t(text.size()) + size_t(text.size()) / 16);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\n' || u == QChar::ParagraphSeparator || u == QChar::LineSeparator)
            bytes += "\r\n";
        else
            bytes += u < 0x100 ? char(u) : '?'; // the buffer holds 8-bit text
    }
    return bytes;
}

TEditorWidget::TEditorWidget(ota::IOTAEditor* editor, QWidget* parent)
    : QPlainTextEdit(parent), FEditor(editor), FBuffer(EditBufferOf(editor))
{
    setObjectName("EditorWidget");
    auto* text = new QTextDocument(this);
    text->setDocumentLayout(new TEditorLayout(text));
    setDocument(text);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    setFont(font);
    setLineWrapMode(NoWrap);
    setTabStopDistance(fontMetrics().horizontalAdvance(' ') * TabWidth);
    if (IsPascalFile(editor->GetFileName())) {
        FHighlighter = new TPasHighlighter(document());
        new TEditorHighlighting(
            this, FHighlighter,
            [this] {
                const int lines = viewport()->height() / std::max(1, fontMetrics().lineSpacing());
                const int first = firstVisibleBlock().blockNumber();
                return std::pair{first, first + lines + 1};
            },
            [this](int from, int to) { return LinesText(from, to); });
    }
    FSyncing = true;
    if (FBuffer)
        setPlainText(BufferToDisplay(FBuffer->Text()));
    FSyncing = false;
    FInStep = FBuffer && InStepWithBuffer();
    document()->clearUndoRedoStacks();
    connect(document(), &QTextDocument::undoCommandAdded, this,
            [this] { FDocumentStepBegun = true; });
    connect(document(), &QTextDocument::contentsChange, this, &TEditorWidget::DocumentChanged);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TEditorWidget::CursorChanged);
    if (FBuffer)
        GoTo(FBuffer->CursorPos().Line, FBuffer->CursorPos().Col);
}

TEditorWidget::~TEditorWidget() = default;

int32_t TEditorWidget::BufferOffset(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    return FBuffer->LineStart(block.blockNumber() + 1) + (position - block.position());
}

int TEditorWidget::DocumentPositionOf(int32_t offset) const
{
    const ota::TOTACharPos pos = FBuffer->OffsetToCharPos(offset);
    const QTextBlock block = document()->findBlockByNumber(pos.Line - 1);
    if (!block.isValid())
        return document()->characterCount() - 1;
    return block.position() + std::min(pos.CharIndex, block.length() - 1);
}

std::string TEditorWidget::LinesText(int from, int to) const
{
    // The buffer holds the same lines with CR LF already, without a gap to copy round.
    if (FBuffer && InStepWithBuffer()) {
        const int32_t start = FBuffer->LineStart(from + 1);
        const int32_t end =
            to < FBuffer->LineCount() ? FBuffer->LineStart(to + 1) : FBuffer->Length();
        return FBuffer->Substr(start, end - start);
    }
    QTextCursor lines(document());
    lines.setPosition(document()->findBlockByNumber(from).position());
    const QTextBlock last = document()->findBlockByNumber(to);
    lines.setPosition(last.isValid() ? last.position() : document()->characterCount() - 1,
                      QTextCursor::KeepAnchor);
    return DisplayToBuffer(lines.selectedText());
}

std::pair<int32_t, int32_t> TEditorWidget::SelectedRange() const
{
    if (!FBuffer)
        return {0, 0};
    const QTextCursor cursor = textCursor();
    return {BufferOffset(cursor.selectionStart()), BufferOffset(cursor.selectionEnd())};
}

void TEditorWidget::SelectRange(int32_t start, int32_t end)
{
    if (!FBuffer)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(DocumentPositionOf(start));
    cursor.setPosition(DocumentPositionOf(end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    if (isVisible())
        centerCursor();
    CursorChanged();
}

QString TEditorWidget::DocumentText(int position, int count) const
{
    // A keystroke's few characters are read one by one: a cursor to select them costs more
    // than the keystroke's own change.
    if (count > 16) {
        QTextCursor range(document());
        range.setPosition(position);
        range.setPosition(position + count, QTextCursor::KeepAnchor);
        return range.selectedText();
    }
    QString text(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        text[i] = document()->characterAt(position + i);
    return text;
}

bool TEditorWidget::InStepWithBuffer() const
{
    // The document counts a line end as one character; the buffer holds CR LF.
    const int32_t shown = FBuffer->Length() - (FBuffer->LineCount() - 1);
    return FBuffer->LineCount() == document()->blockCount() &&
           shown == document()->characterCount() - 1;
}

void TEditorWidget::DocumentChanged(int position, int removed, int added)
{
    if (FSyncing || !FBuffer)
        return;
    if (!FInStep) {
        ResyncBuffer();
        return;
    }
    // Only the range the document reports is compared with the buffer, so a keystroke costs
    // what its change costs. The buffer still holds the text from before the change: the
    // removed characters start at the position's line and column there.
    const int shownLength = document()->characterCount() - 1; // without the last block's end
    position = std::clamp(position, 0, shownLength);
    added = std::clamp(added, 0, shownLength - position);
    const int32_t start = BufferOffset(position);
    int32_t end = start;
    for (int i = 0; i < removed && end < FBuffer->Length(); ++i)
        end +=
            FBuffer->At(end) == '\r' && end + 1 < FBuffer->Length() && FBuffer->At(end + 1) == '\n'
                ? 2
                : 1;
    const QString shown = DocumentText(position, added);
    const std::string now = DisplayToBuffer(shown);
    TypeIntoBuffer(start, FBuffer->Substr(start, end - start), now);
    // Characters the 8-bit buffer cannot hold came back as '?', and a line break inside a
    // block as CR LF: show what the buffer holds.
    if (!ShownAsHeld(shown))
        if (const QString held = BufferToDisplay(now); held != shown)
            ShowInDocument(position, position + added, held);
    // A change the document misreported puts the two out of step: the whole text is compared.
    FInStep = InStepWithBuffer();
    if (!FInStep)
        ResyncBuffer();
    CursorChanged();
}

void TEditorWidget::TypeIntoBuffer(int32_t start, const std::string& before, const std::string& now)
{
    const TDiff d = Difference(before, now);
    if (d.OldCount == 0 && d.NewCount == 0)
        return;
    // A change the document began no undo step for joins the buffer's last step.
    const bool join = !FDocumentStepBegun;
    FDocumentStepBegun = false;
    FSyncing = true;
    FBuffer->ReplaceTyped(start + int32_t(d.Prefix), int32_t(d.OldCount),
                          now.substr(d.Prefix, d.NewCount), join);
    FSyncing = false;
}

void TEditorWidget::ResyncBuffer()
{
    TypeIntoBuffer(0, FBuffer->Text(), DisplayToBuffer(document()->toRawText()));
    if (BufferToDisplay(FBuffer->Text()) != document()->toPlainText())
        ApplyToDocument(FBuffer->Text());
    FInStep = InStepWithBuffer();
    CursorChanged();
}

void TEditorWidget::ShowInDocument(int start, int end, const QString& text)
{
    FSyncing = true;
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    FSyncing = false;
    // What comes from the buffer ends a run of typing; the buffer's history is the one undone.
    document()->clearUndoRedoStacks();
    FDocumentStepBegun = false;
}

int TEditorWidget::ApplyToDocument(const std::string& text)
{
    const std::string shown = DisplayToBuffer(document()->toRawText());
    const TDiff d = Difference(shown, text);
    const int start = DocumentPosition(shown, d.Prefix);
    const int end = DocumentPosition(shown, d.Prefix + d.OldCount);
    if (d.OldCount == 0 && d.NewCount == 0)
        return start;
    const QString inserted = BufferToDisplay(text.substr(d.Prefix, d.NewCount));
    ShowInDocument(start, end, inserted);
    FInStep = InStepWithBuffer();
    return start + int(inserted.size());
}

void TEditorWidget::SyncFromBuffer()
{
    if (FSyncing || !FBuffer)
        return;
    ApplyToDocument(FBuffer->Text());
    CursorChanged();
}

void TEditorWidget::Undo()
{
    StepHistory(&TEditBuffer::Undo);
}

void TEditorWidget::Redo()
{
    StepHistory(&TEditBuffer::Redo);
}

void TEditorWidget::StepHistory(bool (TEditBuffer::*step)())
{
    if (!FBuffer)
        return;
    FSyncing = true; // the widget follows below, with the cursor on the change
    const bool done = (FBuffer->*step)();
    FSyncing = false;
    if (!done)
        return;
    QTextCursor cursor = textCursor();
    cursor.setPosition(ApplyToDocument(FBuffer->Text()));
    setTextCursor(cursor);
    CursorChanged();
}

void TEditorWidget::GoTo(int32_t line, int32_t column)
{
    if (!FBuffer)
        return;
    const ota::TOTACharPos pos =
        FBuffer->EditPosToCharPos({std::max(column, 1), std::max(line, 1)});
    QTextBlock block = document()->findBlockByNumber(std::max(pos.Line, 1) - 1);
    if (!block.isValid())
        block = document()->lastBlock();
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + std::min(pos.CharIndex, block.length() - 1));
    setTextCursor(cursor);
    if (isVisible())
        centerCursor();
    CursorChanged();
}

ota::TOTAEditPos TEditorWidget::CursorPos() const
{
    return FBuffer ? FBuffer->CursorPos() : ota::TOTAEditPos{1, 1};
}

void TEditorWidget::CursorChanged()
{
    if (!FBuffer)
        return;
    const QTextCursor cursor = textCursor();
    const ota::TOTACharPos pos{int32_t(cursor.positionInBlock()),
                               int32_t(cursor.blockNumber()) + 1};
    FBuffer->SetCursorPos(FBuffer->CharPosToEditPos(pos));
    emit CursorMoved(FInKeyPress);
}

bool TEditorWidget::event(QEvent* e)
{
    // Undo and redo are the buffer's; keep them from the window's shortcuts while typing here.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (IsHistoryKey(*key)) {
            e->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(e);
}

void TEditorWidget::contextMenuEvent(QContextMenuEvent* e)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu(e->pos()));
    const struct {
        const char* name;
        void (TEditorWidget::*run)();
        bool enabled;
    } steps[] = {{"edit-undo", &TEditorWidget::Undo, FBuffer && FBuffer->CanUndo()},
                 {"edit-redo", &TEditorWidget::Redo, FBuffer && FBuffer->CanRedo()}};
    for (const auto& step : steps) {
        auto* action = menu->findChild<QAction*>(step.name);
        if (!action)
            continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, step.run);
        action->setEnabled(step.enabled);
    }
    menu->exec(e->globalPos());
}

void TEditorWidget::keyPressEvent(QKeyEvent* e)
{
    if (IsHistoryKey(*e)) {
        if (e->matches(QKeySequence::Undo))
            Undo();
        else
            Redo();
        return;
    }
    const bool outer = std::exchange(FInKeyPress, true);
    QPlainTextEdit::keyPressEvent(e);
    FInKeyPress = outer;
}

void TEditorWidget::paintEvent(QPaintEvent* e)
{
    QPlainTextEdit::paintEvent(e);
    if (!FBuffer)
        return;
    // The right margin, as a thin line after its column; its place measured once per margin
    // and font, not with each keystroke's repaint.
    const int margin = FBuffer->RightMargin();
    if (margin != FMarginColumn || font() != FMarginFont) {
        FMarginColumn = margin;
        FMarginFont = font();
        FMarginAdvance = fontMetrics().horizontalAdvance(QString(margin, QChar('M')));
    }
    const qreal x = contentOffset().x() + document()->documentMargin() + FMarginAdvance;
    if (x < e->rect().left() || x > e->rect().right() + 1)
        return;
    QPainter painter(viewport());
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    painter.drawLine(QPointF(x, 0), QPointF(x, viewport()->height()));
}

} // namespace workbench

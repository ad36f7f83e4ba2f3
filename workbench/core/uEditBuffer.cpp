#include "uEditBuffer.h"

#include "pascal/uLineEnds.h"

#include <algorithm>
#include <cstring>

namespace workbench {

namespace {

// Calls `onEnd(at, length)` for each line end of `text` in order: CR LF (length 2), or a lone CR
// or LF (length 1).
template <class F>
void ForEachLineEnd(std::string_view text, F&& onEnd)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // The pair is reported once and its LF skipped: "a\r\nb\r" gives (1, 2) and (4, 1).
            const size_t length = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            onEnd(i, length);
            i += length - 1;
        } else if (text[i] == '\n') {
            onEnd(i, size_t(1));
        }
    }
}

} // namespace

TEditBuffer::TEditBuffer(std::string fileName) : FFileName(std::move(fileName)) {}
TEditBuffer::~TEditBuffer() = default;

std::string TEditBuffer::NormaliseLineEnds(std::string_view text)
{
    return pascal::ToCrLf(text);
}

// Picks the most frequent line end. CR LF wins ties and is the answer for text without line ends;
// LF wins a tie with CR. Two LF, two CR and one CR LF give LF.
TLineEndStyle TEditBuffer::DetectLineEndStyle(std::string_view bytes)
{
    size_t crlf = 0, lf = 0, cr = 0;
    ForEachLineEnd(bytes, [&](size_t at, size_t length) {
        ++(length == 2 ? crlf : bytes[at] == '\r' ? cr : lf);
    });
    if (lf > crlf && lf >= cr)
        return TLineEndStyle::LF;
    if (cr > crlf && cr > lf)
        return TLineEndStyle::CR;
    return TLineEndStyle::CRLF;
}

void TEditBuffer::LoadBytes(std::string_view bytes)
{
    FLineEndStyle = DetectLineEndStyle(bytes);
    FText = NormaliseLineEnds(bytes);
    FGapStart = 0;
    FGapLength = 0;
    FLineStarts = ComputeLineStarts(FText);
    FShiftFrom = FLineStarts.size();
    FStartsShift = 0;
    FLineEnds = LineEndsOf(bytes);
    FUndo.clear();
    FRedo.clear();
    FOpenGroup = {{}, 0};
    FGroupDepth = 0;
    FSavedStepId = 0;
    FTypedStepId = 0;
    FForcedModified = false;
    FCursor = {1, 1};
    Changed();
}

TEditBuffer::TLineEnds TEditBuffer::LineEndsOf(std::string_view bytes)
{
    TLineEnds ends;
    ForEachLineEnd(bytes, [&](size_t at, size_t length) {
        ends.push_back(length == 2         ? TLineEnd::CRLF
                       : bytes[at] == '\r' ? TLineEnd::CR
                                           : TLineEnd::LF);
    });
    return ends;
}

bool TEditBuffer::ReloadBytes(std::string_view bytes)
{
    if (FGroupDepth > 0)
        return false;
    const std::string text = NormaliseLineEnds(bytes);
    const std::string& old = Text();
    // Only the stretch that differs is replaced, so that the editor redraws no more than that
    // and the cursor keeps its place; it never starts or ends inside a CR LF.
    const size_t limit = std::min(old.size(), text.size());
    size_t prefix = 0, suffix = 0;
    while (prefix < limit && old[prefix] == text[prefix])
        ++prefix;
    if (prefix > 0 && old[prefix - 1] == '\r')
        --prefix;
    while (suffix < limit - prefix &&
           old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    if (suffix > 0 && old[old.size() - suffix] == '\n')
        --suffix;
    TEdit edit{int32_t(prefix),
               old.substr(prefix, old.size() - prefix - suffix),
               text.substr(prefix, text.size() - prefix - suffix),
               {}};
    // Every line end is the file's now. Those that took the old style are spelt out, so that
    // Undo writes them as they were.
    const TLineEnd oldStyle = FLineEndStyle == TLineEndStyle::LF   ? TLineEnd::LF
                              : FLineEndStyle == TLineEndStyle::CR ? TLineEnd::CR
                                                                   : TLineEnd::CRLF;
    edit.Ends.Removed = FLineEnds;
    std::replace(edit.Ends.Removed.begin(), edit.Ends.Removed.end(), TLineEnd::FileStyle, oldStyle);
    edit.Ends.Inserted = LineEndsOf(bytes);
    FLineEndStyle = DetectLineEndStyle(bytes);
    if (edit.Removed == edit.Inserted && edit.Ends.Removed == edit.Ends.Inserted) {
        SetModified(false); // the same text: nothing to undo
        return true;
    }
    Splice(edit.Offset, int32_t(edit.Removed.size()), edit.Inserted);
    FLineEnds = edit.Ends.Inserted;
    FRedo.clear();
    FUndo.push_back({{std::move(edit)}, FNextStepId++});
    FTypedStepId = 0;
    FForcedModified = false;
    FSavedStepId = FUndo.back().Id;
    Changed();
    return true;
}

// Changes how the text is written out, not the text itself: each remembered spelling is dropped in
// favour of the file's style.
void TEditBuffer::SetLineEndStyle(TLineEndStyle style)
{
    FLineEndStyle = style;
    std::fill(FLineEnds.begin(), FLineEnds.end(), TLineEnd::FileStyle);
}

namespace {

bool HasLineEnd(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Line ends as the buffer counts them: CR LF, or a lone CR or LF.
int32_t CountLineEnds(std::string_view text)
{
    int32_t n = 0;
    ForEachLineEnd(text, [&](size_t, size_t) { ++n; });
    return n;
}

bool StartsWithCrLf(std::string_view text)
{
    return text.size() >= 2 && text[0] == '\r' && text[1] == '\n';
}

bool EndsWithCrLf(std::string_view text)
{
    return text.size() >= 2 && text[text.size() - 2] == '\r' && text.back() == '\n';
}

} // namespace

// One entry for each line, the first being 0, so n line ends give n + 1 entries: "ab\r\nc" gives 0
// and 4.
std::vector<int32_t> TEditBuffer::ComputeLineStarts(std::string_view text)
{
    std::vector<int32_t> starts{0};
    ForEachLineEnd(text, [&](size_t at, size_t length) { starts.push_back(int32_t(at + length)); });
    return starts;
}

// Works out which entries of `ends` an edit replaces, and with what, without changing anything.
// `text` must be the text before the edit. The removed entries come back too, so that undo can
// restore the spellings.
TEditBuffer::TLineEndsChange TEditBuffer::PlanLineEnds(const TTextView& text, const TLineEnds& ends,
                                                       int32_t offset, int32_t count,
                                                       std::string_view inserted)
{
    const int32_t len = text.Length;
    const int32_t end = offset + count;
    const char before = offset > 0 ? text.At(offset - 1) : '\0';
    const char after = end < len ? text.At(end) : '\0';
    // An insertion between a CR and its LF splits the pair; a deletion between a lone CR and a
    // lone LF joins them into one.
    const bool atPair = before == '\r' && after == '\n' && (count == 0 || inserted.empty());
    // Most typing leaves here. The atPair test is needed because an edit can make or break a CR LF
    // without itself containing a whole line end.
    if (!atPair && !HasLineEnd(text.Substr(offset, count)) && !HasLineEnd(inserted))
        return {}; // inside one line: every line end stays

    // Line end i ends at the start of line i + 1.
    const auto starts = [&](int32_t index) { return text.LineStartAt(index); };
    const auto total = int32_t(ends.size());
    // Binary search over the line starts; the result is also the 0-based index of the line holding
    // `pos`. With starts 0, 4 and 9, position 4 gives 1 and position 3 gives 0.
    const auto endsUpTo = [&](int32_t pos) { // line ends that end at or before pos
        int32_t lo = 1, hi = text.LineCount; // the first line after `pos` lies in [lo, hi]
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (starts(mid) <= pos)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo - 1;
    };
    const auto lineStart = [&](int32_t pos) {
        const int32_t index = endsUpTo(pos);
        return starts(index) == pos;
    };
    const auto crLfAt = [&](int32_t pos) {
        return pos + 1 < len && text.At(pos) == '\r' && text.At(pos + 1) == '\n';
    };
    const bool joins = atPair && inserted.empty();

    TLineEndsChange change;
    int32_t first = 0, last = 0; // line ends [first, last) are replaced
    int32_t added = 0;
    if (!joins && lineStart(offset) && lineStart(end) &&
        (inserted.empty() || EndsWithCrLf(inserted))) {
        // Whole lines inserted or deleted: the lines around them keep their ends.
        first = endsUpTo(offset);
        // Deleting "b\r\n" from "a\r\nb\r\nc" gives first 1 and last 2: the entry of b's line
        // goes, that of a's line stays.
        last = endsUpTo(end);
        added = CountLineEnds(inserted);
    } else if (!joins && crLfAt(offset) && crLfAt(end) &&
               (inserted.empty() || StartsWithCrLf(inserted))) {
        // The same, seen from the line end before: "\r\nX" put before a line's CR LF is the line
        // "X" after it.
        first = endsUpTo(offset) + 1;
        // Putting "\r\nX" at offset 1 of "a\r\nb" gives first and last 1 with one end added: the
        // line of a keeps its spelling and the line of X gets the file's style.
        last = endsUpTo(end) + 1;
        added = CountLineEnds(inserted);
    } else {
        // Lines joined or split: from the line the edit starts in to the line it ends in, every
        // line end that is left takes the file's style.
        first = endsUpTo(offset);
        if (joins && first > 0 && starts(first) == offset)
            --first;                               // the lone CR before the edit
        const int32_t lastTouched = endsUpTo(end); // ends the line the edit ends in
        // The last line of a text has no line end, so the index is held to the number there are.
        last = std::min(lastTouched + 1, total);
        int32_t from = offset;
        if (first < total) {
            const int32_t firstEnd = starts(first + 1);
            const bool pair =
                firstEnd >= 2 && text.At(firstEnd - 1) == '\n' && text.At(firstEnd - 2) == '\r';
            // Starts the window no later than the line end belonging to `first`. Otherwise an edit
            // between a CR and its LF, or just after a lone CR, would leave that CR uncounted.
            from = std::min(offset, firstEnd - (pair ? 2 : 1));
        }
        const int32_t to = lastTouched < total ? starts(lastTouched + 1) : len;
        // The window is that stretch of text as it will read after the edit, and its line ends are
        // counted afresh. Inserting "\r\n" at offset 1 of "ab\r\nc" gives the window "\r\nb\r\n":
        // one entry is replaced by two.
        std::string window = text.Substr(from, offset - from);
        window += inserted;
        window += text.Substr(end, to - end);
        added = CountLineEnds(window);
    }
    change.Index = first;
    change.Removed.assign(ends.begin() + first, ends.begin() + last);
    change.Inserted.assign(size_t(added), TLineEnd::FileStyle);
    return change;
}

// Replaces `removed` entries at `index`. Undo uses the same call with the two lists of the change
// swapped.
void TEditBuffer::ApplyLineEnds(TLineEnds& ends, int32_t index, size_t removed,
                                const TLineEnds& inserted)
{
    auto at = ends.begin() + index;
    at = ends.erase(at, at + std::ptrdiff_t(removed));
    ends.insert(at, inserted.begin(), inserted.end());
}

// Copies the text and respells its line ends from `ends`. With ends LF and FileStyle and the style
// CR, "a\r\nb\r\n" becomes "a\nb\r".
std::string TEditBuffer::RenderFileBytes(std::string_view text, const TLineEnds& ends,
                                         TLineEndStyle style)
{
    const auto spelling = [style](TLineEnd end) -> std::string_view {
        switch (end) {
        case TLineEnd::CRLF: return "\r\n";
        case TLineEnd::LF: return "\n";
        case TLineEnd::CR: return "\r";
        case TLineEnd::FileStyle: break;
        }
        return style == TLineEndStyle::LF ? "\n" : style == TLineEndStyle::CR ? "\r" : "\r\n";
    };
    std::string out;
    out.reserve(text.size());
    size_t run = 0, line = 0; // start of the stretch not copied yet; index of the next line end
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        out.append(text, run, i - run);
        // A line end without an entry of its own falls back to the file's style.
        out += spelling(line < ends.size() ? ends[line] : TLineEnd::FileStyle);
        ++line;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        run = i + 1;
    }
    out.append(text, run, text.size() - run);
    return out;
}

std::string TEditBuffer::FileBytes() const
{
    return RenderFileBytes(Text(), FLineEnds, FLineEndStyle);
}

// Gives the bytes the file would have after the changes, working on copies so that the buffer, its
// history and its modified state stay as they are. The changes are applied in the order given,
// each to the result of the one before, so offsets taken from the present text have to come back
// to front.
std::string TEditBuffer::FileBytesAfter(const std::vector<TChange>& changes) const
{
    std::string text = Text();
    TLineEnds ends = FLineEnds;
    for (const TChange& c : changes) {
        const auto len = int32_t(text.size());
        // The same clamping and normalising as in Edit, so the bytes match what the buffer gives
        // once the same changes are made to it.
        const int32_t offset = std::clamp(c.Start, 0, len);
        const int32_t count = std::clamp(c.End - offset, 0, len - offset);
        const std::string inserted = NormaliseLineEnds(c.Text);
        const std::vector<int32_t> starts = ComputeLineStarts(text);
        // The view reads `text` and `starts` by reference, so the plan has to be made before the
        // text is replaced.
        const TTextView view{
            [&](int32_t i) { return text[size_t(i)]; },
            [&](int32_t from, int32_t n) { return text.substr(size_t(from), size_t(n)); }, len,
            [&](int32_t index) { return starts[size_t(index)]; }, int32_t(starts.size())};
        const TLineEndsChange change = PlanLineEnds(view, ends, offset, count, inserted);
        text.replace(size_t(offset), size_t(count), inserted);
        ApplyLineEnds(ends, change.Index, change.Removed.size(), change.Inserted);
    }
    return RenderFileBytes(text, ends, FLineEndStyle);
}

// Replaces the whole text as an ordinary edit that can be undone, where LoadBytes starts the
// history over.
void TEditBuffer::SetText(std::string_view text)
{
    Replace(0, Length(), text);
}

// Makes one undo step, or a part of the open group. Returns the length actually inserted, which
// can differ from the size of `text` once its line ends are normalised.
int32_t TEditBuffer::Replace(int32_t offset, int32_t count, std::string_view text)
{
    return Edit(offset, count, text, TRecord::Step);
}

// Records typing. With `join` the edit is added to the previous typed step if that is still the
// latest one, so that a run of keys is undone at once.
int32_t TEditBuffer::ReplaceTyped(int32_t offset, int32_t count, std::string_view text, bool join)
{
    return Edit(offset, count, text, join ? TRecord::JoinTyped : TRecord::Typed);
}

int32_t TEditBuffer::Edit(int32_t offset, int32_t count, std::string_view text, TRecord record)
{
    // Positions outside the text are pulled in rather than refused: in a text of 10, offset 8 with
    // count 5 covers 2 bytes. An edit that would neither remove nor insert anything is dropped
    // without a step or a notification.
    offset = std::clamp(offset, 0, Length());
    count = std::clamp(count, 0, Length() - offset);
    std::string inserted = NormaliseLineEnds(text);
    auto n = int32_t(inserted.size());
    if (count == 0 && inserted.empty())
        return 0;
    Apply(offset, count, std::move(inserted), record);
    return n;
}

// Copies up to `count` bytes and returns how many; no terminating zero is added. An offset outside
// the text gives 0.
int32_t TEditBuffer::GetText(int32_t offset, char* buffer, int32_t count) const
{
    if (offset < 0 || count <= 0 || offset >= Length())
        return 0;
    const int32_t n = std::min(count, Length() - offset);
    // Straight from the two sides of the gap: readers take whole files through here.
    const int32_t end = offset + n;
    char* out = buffer;
    if (offset < FGapStart)
        out = std::copy_n(FText.data() + offset, std::min(end, FGapStart) - offset, out);
    if (end > FGapStart) {
        // Bytes behind the gap lie FGapLength further on in FText: with a gap of 3 at 5, offset 10
        // is stored at 13.
        const int32_t from = std::max(offset, FGapStart);
        std::copy_n(FText.data() + size_t(from) + FGapLength, end - from, out);
    }
    return n;
}

// The one way new edits enter the text and the history. The line-end plan and the removed text are
// taken first, because Splice overwrites what they are read from.
void TEditBuffer::Apply(int32_t offset, int32_t count, std::string inserted, TRecord record)
{
    TLineEndsChange ends = PlanLineEnds(View(), FLineEnds, offset, count, inserted);
    TEdit edit{offset, Substr(offset, count), std::move(inserted), std::move(ends)};
    Splice(offset, count, edit.Inserted);
    ApplyLineEnds(FLineEnds, edit.Ends.Index, edit.Ends.Removed.size(), edit.Ends.Inserted);
    // A new edit makes the undone steps worthless, as their offsets belong to a text that no
    // longer exists.
    FRedo.clear();
    // A saved step stays as it was saved, so that undo can return to the saved text.
    const bool join = record == TRecord::JoinTyped && FGroupDepth == 0 && !FUndo.empty() &&
                      FUndo.back().Id == FTypedStepId && FTypedStepId != FSavedStepId;
    if (join) {
        FUndo.back().Edits.push_back(std::move(edit));
    } else if (FGroupDepth > 0) {
        FOpenGroup.Edits.push_back(std::move(edit));
    } else {
        FUndo.push_back({{std::move(edit)}, FNextStepId++});
    }
    const bool typed = record != TRecord::Step && FGroupDepth == 0;
    // An ordinary or grouped edit sets this to 0, so typing after it starts a new step. Step ids
    // must therefore not be 0, which also stands for the loaded text.
    FTypedStepId = typed ? FUndo.back().Id : 0;
    Changed();
}

void TEditBuffer::BeginUndoGroup()
{
    // Groups nest by counting; the outermost pair makes the step.
    if (FGroupDepth++ == 0)
        FOpenGroup = {{}, 0};
}

void TEditBuffer::EndUndoGroup()
{
    // An end without a begin is ignored, and an inner end just lowers the depth.
    if (FGroupDepth == 0 || --FGroupDepth > 0)
        return;
    // A group in which nothing was edited adds no step, so undo does not stop at it.
    if (!FOpenGroup.Edits.empty()) {
        FOpenGroup.Id = FNextStepId++;
        FUndo.push_back(std::move(FOpenGroup));
    }
    FOpenGroup = {{}, 0};
}

// Takes back the latest step, and refuses while a group is open, since its edits are not in FUndo
// yet.
bool TEditBuffer::Undo()
{
    if (FUndo.empty() || FGroupDepth > 0)
        return false;
    TStep step = std::move(FUndo.back());
    FUndo.pop_back();
    FTypedStepId = 0;
    // Last edit first: each offset holds for the text as that edit found it.
    for (auto it = step.Edits.rbegin(); it != step.Edits.rend(); ++it) {
        Splice(it->Offset, int32_t(it->Inserted.size()), it->Removed);
        ApplyLineEnds(FLineEnds, it->Ends.Index, it->Ends.Inserted.size(), it->Ends.Removed);
    }
    FRedo.push_back(std::move(step));
    Changed();
    return true;
}

// Repeats the step in its original order and puts it back with its old id, so redoing up to the
// saved step makes the buffer unmodified again.
bool TEditBuffer::Redo()
{
    if (FRedo.empty() || FGroupDepth > 0)
        return false;
    TStep step = std::move(FRedo.back());
    FRedo.pop_back();
    FTypedStepId = 0;
    for (const TEdit& e : step.Edits) {
        Splice(e.Offset, int32_t(e.Removed.size()), e.Inserted);
        ApplyLineEnds(FLineEnds, e.Ends.Index, e.Ends.Removed.size(), e.Ends.Inserted);
    }
    FUndo.push_back(std::move(step));
    Changed();
    return true;
}

bool TEditBuffer::Modified() const
{
    if (FForcedModified || !FOpenGroup.Edits.empty())
        return true;
    // Compares step ids, not text. Saved at step 3, an edit makes step 4 and the buffer modified;
    // undo brings 3 back to the top and the buffer is unmodified.
    uint64_t top = FUndo.empty() ? 0 : FUndo.back().Id;
    return top != FSavedStepId;
}

void TEditBuffer::SetModified(bool modified)
{
    const bool was = Modified();
    // A forced flag outlasts undo and redo, until the buffer is marked unmodified or loaded again.
    FForcedModified = modified;
    if (!modified)
        FSavedStepId = FUndo.empty() ? 0 : FUndo.back().Id;
    if (Modified() != was && FOnModified)
        FOnModified();
}

void TEditBuffer::Changed()
{
    if (FOnChange)
        FOnChange();
}

// --- The gap and the line starts ------------------------------------------------------------

const std::string& TEditBuffer::Text() const
{
    // Closes the gap so that the text is in one piece, which moves the bytes behind it. The
    // content stays the same, but the reference returned shows the bare text until the next edit
    // at most.
    if (FGapLength > 0) {
        FText.erase(size_t(FGapStart), FGapLength);
        FGapLength = 0;
    }
    return FText;
}

// Reads around the gap without closing it, so small reads between edits stay cheap. Positions
// outside the text are clamped.
std::string TEditBuffer::Substr(int32_t offset, int32_t count) const
{
    offset = std::clamp(offset, 0, Length());
    count = std::clamp(count, 0, Length() - offset);
    std::string out;
    out.reserve(size_t(count));
    const int32_t end = offset + count;
    if (offset < FGapStart)
        out.append(FText, size_t(offset), size_t(std::min(end, FGapStart) - offset));
    if (end > FGapStart) {
        const int32_t from = std::max(offset, FGapStart);
        out.append(FText, size_t(from) + FGapLength, size_t(end - from));
    }
    return out;
}

// Leaves the gap starting at `offset` and at least `room` bytes wide.
void TEditBuffer::MoveGap(int32_t offset, size_t room)
{
    if (FGapLength < room) {
        // Grow the gap by a share of the text, so that a run of typing rarely moves the tail.
        const size_t grow = room - FGapLength + std::max<size_t>(4096, FText.size() / 64);
        // The new bytes go in at the gap's start, so the gap stays one stretch. For 1048576 bytes
        // of storage the extra is 16384; small texts get 4096.
        FText.insert(size_t(FGapStart), grow, '\0');
        FGapLength += grow;
    }
    // Taken after the insertion, which may have moved the storage.
    char* data = FText.data();
    if (offset < FGapStart) {
        const size_t n = size_t(FGapStart - offset);
        // The bytes between the new and the old position cross to the other side of the gap. The
        // ranges may overlap, hence memmove.
        std::memmove(data + offset + FGapLength, data + offset, n);
    } else if (offset > FGapStart) {
        const size_t n = size_t(offset - FGapStart);
        std::memmove(data + FGapStart, data + FGapStart + FGapLength, n);
    }
    FGapStart = offset;
}

void TEditBuffer::Splice(int32_t offset, int32_t count, std::string_view inserted)
{
    // Room is needed for the inserted bytes alone; the removed ones are swallowed by widening the
    // gap. Replacing c by XY in "abcdef" puts the gap at 2, takes in c and writes XY at the gap's
    // start, giving "abXYdef".
    MoveGap(offset, inserted.size());
    // The removed bytes join the gap; the inserted ones fill its start.
    FGapLength += size_t(count);
    std::copy(inserted.begin(), inserted.end(), FText.begin() + FGapStart);
    FGapStart += int32_t(inserted.size());
    FGapLength -= inserted.size();
    // Has to come last, as it reads the new text and length.
    UpdateLineStarts(offset, count, int32_t(inserted.size()));
}

int32_t TEditBuffer::LineIndexOf(int32_t offset) const
{
    // The last line starting at or before `offset`.
    size_t lo = 1, hi = FLineStarts.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (StartAt(mid) <= offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    return int32_t(lo - 1);
}

void TEditBuffer::UpdateLineStarts(int32_t offset, int32_t count, int32_t added)
{
    // A line starts after a LF, or after a CR not followed by a LF: only the starts in
    // [offset, offset + count] of the old text depend on the bytes the edit changed.
    const auto first = size_t(LineIndexOf(offset - 1) + 1);    // the first start >= offset
    const auto last = size_t(LineIndexOf(offset + count) + 1); // the first start after the edit
    // Settle the pending shift up to `last`, so that it applies to the lines after the edit only.
    if (FShiftFrom < last) {
        // These lines now lie before the boundary, so the shift is added to them for good.
        for (size_t i = FShiftFrom; i < last; ++i)
            FLineStarts[i] += FStartsShift;
    } else {
        // These already hold their true values but will lie after the boundary, so the shift is
        // taken off to be added again on reading.
        for (size_t i = last; i < FShiftFrom; ++i)
            FLineStarts[i] -= FStartsShift;
    }
    FShiftFrom = last;
    std::vector<int32_t> starts;
    const int32_t length = Length();
    // Rescans the inserted text and the position just behind it. Offset 0 is left out, since the
    // first line's start does not depend on any line end.
    for (int32_t s = std::max(offset, 1); s <= std::min(offset + added, length); ++s) {
        const char c = At(s - 1);
        if (c == '\n' || (c == '\r' && (s == length || At(s) != '\n')))
            starts.push_back(s);
    }
    auto at = FLineStarts.begin() + std::ptrdiff_t(std::max<size_t>(first, 1));
    const size_t removed = last - size_t(at - FLineStarts.begin());
    // With as many starts as before, the entries are overwritten in place and the rest of the list
    // need not move.
    if (removed == starts.size()) {
        std::copy(starts.begin(), starts.end(), at);
    } else {
        at = FLineStarts.erase(at, at + std::ptrdiff_t(removed));
        FLineStarts.insert(at, starts.begin(), starts.end());
    }
    // The boundary follows the lines behind the edit, whose index changes by the number of lines
    // gained or lost.
    FShiftFrom = last - removed + starts.size();
    FStartsShift += added - count;
}

// The view reads the live buffer through callbacks, so Apply has to finish planning with it before
// Splice.
TEditBuffer::TTextView TEditBuffer::View() const
{
    return {[this](int32_t i) { return At(i); },
            [this](int32_t from, int32_t n) { return Substr(from, n); }, Length(),
            [this](int32_t index) { return StartAt(size_t(index)); }, LineCount()};
}

int32_t TEditBuffer::LineCount() const
{
    return int32_t(FLineStarts.size());
}

// Line numbers start at 1, and one out of range is taken as the nearest line.
int32_t TEditBuffer::LineStart(int32_t line) const
{
    line = std::clamp(line, 1, LineCount());
    return StartAt(size_t(line - 1));
}

int32_t TEditBuffer::LineLength(int32_t line) const
{
    line = std::clamp(line, 1, LineCount());
    const int32_t start = StartAt(size_t(line - 1));
    int32_t end = line < LineCount() ? StartAt(size_t(line)) : Length();
    // Drop the line end: CR LF, or a lone CR or LF.
    if (end > start && At(end - 1) == '\n')
        --end;
    // Tested after the LF, so "ab\r\n" goes from 4 to 3 to 2.
    if (end > start && At(end - 1) == '\r')
        --end;
    return end - start;
}

// Gives a 0-based index in a 1-based line. An offset inside a line end counts as part of that
// line: in "ab\r\n", offset 3 gives index 3, which CharPosToOffset brings back to 2.
ota::TOTACharPos TEditBuffer::OffsetToCharPos(int32_t offset) const
{
    offset = std::clamp(offset, 0, Length());
    const int32_t index = LineIndexOf(offset);
    return {offset - StartAt(size_t(index)), index + 1};
}

int32_t TEditBuffer::CharPosToOffset(ota::TOTACharPos pos) const
{
    int32_t line = std::clamp(pos.Line, 1, LineCount());
    return LineStart(line) + std::clamp(pos.CharIndex, 0, LineLength(line));
}

// Turns a character index into a 1-based display column. A tab runs to the next multiple of
// TabWidth, so with a width of 8 a tab at column offset 3 leads to 8. Positions past the line's
// end count one column each.
ota::TOTAEditPos TEditBuffer::CharPosToEditPos(ota::TOTACharPos pos) const
{
    int32_t line = std::clamp(pos.Line, 1, LineCount());
    int32_t start = LineStart(line), len = LineLength(line);
    int32_t index = std::max(pos.CharIndex, 0);
    int32_t col = 0; // 0-based display column
    for (int32_t i = 0; i < std::min(index, len); ++i)
        col = At(start + i) == '\t' ? (col / TabWidth + 1) * TabWidth : col + 1;
    if (index > len)
        col += index - len;
    return {col + 1, line};
}

// The way back: a column inside a tab gives the tab's own index. A column past the line's end
// gives an index past its length, so the cursor can stand there without the text changing.
ota::TOTACharPos TEditBuffer::EditPosToCharPos(ota::TOTAEditPos pos) const
{
    int32_t line = std::clamp(pos.Line, 1, LineCount());
    int32_t start = LineStart(line), len = LineLength(line);
    int32_t target = std::max(pos.Col, 1) - 1; // 0-based display column
    int32_t col = 0;
    for (int32_t i = 0; i < len; ++i) {
        int32_t next = At(start + i) == '\t' ? (col / TabWidth + 1) * TabWidth : col + 1;
        if (target < next)
            return {i, line};
        col = next;
    }
    return {len + (target - col), line};
}

// FCursor is kept as a display position; a cursor past the end of its line gives the offset of the
// line's end.
int32_t TEditBuffer::CursorOffset() const
{
    return CharPosToOffset(EditPosToCharPos(FCursor));
}

void TEditBuffer::SetCursorOffset(int32_t offset)
{
    FCursor = CharPosToEditPos(OffsetToCharPos(offset));
}

int32_t TEditBuffer::RightMargin() const
{
    return FRightMargin ? FRightMargin() : 80;
}

} // namespace workbench

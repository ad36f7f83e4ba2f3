#include "uEditBuffer.h"

#include "pascal/uLineEnds.h"

#include <algorithm>

namespace workbench {

TEditBuffer::TEditBuffer(std::string fileName) : FFileName(std::move(fileName)) {}
TEditBuffer::~TEditBuffer() = default;

std::string TEditBuffer::NormaliseLineEnds(std::string_view text)
{
    return pascal::ToCrLf(text);
}

TLineEndStyle TEditBuffer::DetectLineEndStyle(std::string_view bytes)
{
    size_t crlf = 0, lf = 0, cr = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (bytes[i] == '\n') {
            ++lf;
        }
    }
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
    FLineEnds.clear();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            const bool pair = i + 1 < bytes.size() && bytes[i + 1] == '\n';
            FLineEnds.push_back(pair ? TLineEnd::CRLF : TLineEnd::CR);
            i += pair ? 1 : 0;
        } else if (bytes[i] == '\n') {
            FLineEnds.push_back(TLineEnd::LF);
        }
    }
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
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            ++n;
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (text[i] == '\n') {
            ++n;
        }
    }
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

std::vector<int32_t> TEditBuffer::ComputeLineStarts(std::string_view text)
{
    std::vector<int32_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            starts.push_back(int32_t(i + 1));
        } else if (text[i] == '\n') {
            starts.push_back(int32_t(i + 1));
        }
    }
    return starts;
}

TEditBuffer::TLineEndsChange TEditBuffer::PlanLineEnds(std::string_view text, const TLineEnds& ends,
                                                       int32_t offset, int32_t count,
                                                       std::string_view inserted)
{
    const auto len = int32_t(text.size());
    const int32_t end = offset + count;
    const char before = offset > 0 ? text[size_t(offset - 1)] : '\0';
    const char after = end < len ? text[size_t(end)] : '\0';
    // An insertion between a CR and its LF splits the pair; a deletion between a lone CR and a
    // lone LF joins them into one.
    const bool atPair = before == '\r' && after == '\n' && (count == 0 || inserted.empty());
    if (!atPair && !HasLineEnd(text.substr(size_t(offset), size_t(count))) && !HasLineEnd(inserted))
        return {}; // inside one line: every line end stays

    // Line end i ends at starts[i + 1].
    const std::vector<int32_t> starts = ComputeLineStarts(text);
    const auto total = int32_t(ends.size());
    const auto endsUpTo = [&](int32_t pos) { // line ends that end at or before pos
        return int32_t(std::upper_bound(starts.begin() + 1, starts.end(), pos) -
                       (starts.begin() + 1));
    };
    const auto lineStart = [&](int32_t pos) {
        return std::binary_search(starts.begin(), starts.end(), pos);
    };
    const auto crLfAt = [&](int32_t pos) {
        return pos + 1 < len && text[size_t(pos)] == '\r' && text[size_t(pos) + 1] == '\n';
    };
    const bool joins = atPair && inserted.empty();

    TLineEndsChange change;
    int32_t first = 0, last = 0; // line ends [first, last) are replaced
    int32_t added = 0;
    if (!joins && lineStart(offset) && lineStart(end) &&
        (inserted.empty() || EndsWithCrLf(inserted))) {
        // Whole lines inserted or deleted: the lines around them keep their ends.
        first = endsUpTo(offset);
        last = endsUpTo(end);
        added = CountLineEnds(inserted);
    } else if (!joins && crLfAt(offset) && crLfAt(end) &&
               (inserted.empty() || StartsWithCrLf(inserted))) {
        // The same, seen from the line end before: "\r\nX" put before a line's CR LF is the line
        // "X" after it.
        first = endsUpTo(offset) + 1;
        last = endsUpTo(end) + 1;
        added = CountLineEnds(inserted);
    } else {
        // Lines joined or split: from the line the edit starts in to the line it ends in, every
        // line end that is left takes the file's style.
        first = endsUpTo(offset);
        if (joins && first > 0 && starts[size_t(first)] == offset)
            --first;                               // the lone CR before the edit
        const int32_t lastTouched = endsUpTo(end); // ends the line the edit ends in
        last = std::min(lastTouched + 1, total);
        int32_t from = offset;
        if (first < total) {
            const int32_t firstEnd = starts[size_t(first) + 1];
            const bool pair = firstEnd >= 2 && text[size_t(firstEnd) - 1] == '\n' &&
                              text[size_t(firstEnd) - 2] == '\r';
            from = std::min(offset, firstEnd - (pair ? 2 : 1));
        }
        const int32_t to = lastTouched < total ? starts[size_t(lastTouched) + 1] : len;
        std::string window(text.substr(size_t(from), size_t(offset - from)));
        window += inserted;
        window += text.substr(size_t(end), size_t(to - end));
        added = CountLineEnds(window);
    }
    change.Index = first;
    change.Removed.assign(ends.begin() + first, ends.begin() + last);
    change.Inserted.assign(size_t(added), TLineEnd::FileStyle);
    return change;
}

void TEditBuffer::ApplyLineEnds(TLineEnds& ends, int32_t index, size_t removed,
                                const TLineEnds& inserted)
{
    auto at = ends.begin() + index;
    at = ends.erase(at, at + std::ptrdiff_t(removed));
    ends.insert(at, inserted.begin(), inserted.end());
}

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
    return RenderFileBytes(FText, FLineEnds, FLineEndStyle);
}

std::string TEditBuffer::FileBytesAfter(const std::vector<TChange>& changes) const
{
    std::string text = FText;
    TLineEnds ends = FLineEnds;
    for (const TChange& c : changes) {
        const auto len = int32_t(text.size());
        const int32_t offset = std::clamp(c.Start, 0, len);
        const int32_t count = std::clamp(c.End - offset, 0, len - offset);
        const std::string inserted = NormaliseLineEnds(c.Text);
        const TLineEndsChange change = PlanLineEnds(text, ends, offset, count, inserted);
        text.replace(size_t(offset), size_t(count), inserted);
        ApplyLineEnds(ends, change.Index, change.Removed.size(), change.Inserted);
    }
    return RenderFileBytes(text, ends, FLineEndStyle);
}

void TEditBuffer::SetText(std::string_view text)
{
    Replace(0, Length(), text);
}

int32_t TEditBuffer::Replace(int32_t offset, int32_t count, std::string_view text)
{
    return Edit(offset, count, text, TRecord::Step);
}

int32_t TEditBuffer::ReplaceTyped(int32_t offset, int32_t count, std::string_view text, bool join)
{
    return Edit(offset, count, text, join ? TRecord::JoinTyped : TRecord::Typed);
}

int32_t TEditBuffer::Edit(int32_t offset, int32_t count, std::string_view text, TRecord record)
{
    offset = std::clamp(offset, 0, Length());
    count = std::clamp(count, 0, Length() - offset);
    std::string inserted = NormaliseLineEnds(text);
    auto n = int32_t(inserted.size());
    if (count == 0 && inserted.empty())
        return 0;
    Apply(offset, count, std::move(inserted), record);
    return n;
}

int32_t TEditBuffer::GetText(int32_t offset, char* buffer, int32_t count) const
{
    if (offset < 0 || count <= 0 || offset >= Length())
        return 0;
    int32_t n = std::min(count, Length() - offset);
    std::copy_n(FText.data() + offset, n, buffer);
    return n;
}

void TEditBuffer::Apply(int32_t offset, int32_t count, std::string inserted, TRecord record)
{
    TLineEndsChange ends = PlanLineEnds(FText, FLineEnds, offset, count, inserted);
    TEdit edit{offset, FText.substr(size_t(offset), size_t(count)), std::move(inserted),
               std::move(ends)};
    FText.replace(size_t(offset), size_t(count), edit.Inserted);
    ApplyLineEnds(FLineEnds, edit.Ends.Index, edit.Ends.Removed.size(), edit.Ends.Inserted);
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
    FTypedStepId = typed ? FUndo.back().Id : 0;
    Changed();
}

void TEditBuffer::BeginUndoGroup()
{
    if (FGroupDepth++ == 0)
        FOpenGroup = {{}, 0};
}

void TEditBuffer::EndUndoGroup()
{
    if (FGroupDepth == 0 || --FGroupDepth > 0)
        return;
    if (!FOpenGroup.Edits.empty()) {
        FOpenGroup.Id = FNextStepId++;
        FUndo.push_back(std::move(FOpenGroup));
    }
    FOpenGroup = {{}, 0};
}

bool TEditBuffer::Undo()
{
    if (FUndo.empty() || FGroupDepth > 0)
        return false;
    TStep step = std::move(FUndo.back());
    FUndo.pop_back();
    FTypedStepId = 0;
    for (auto it = step.Edits.rbegin(); it != step.Edits.rend(); ++it) {
        FText.replace(size_t(it->Offset), it->Inserted.size(), it->Removed);
        ApplyLineEnds(FLineEnds, it->Ends.Index, it->Ends.Inserted.size(), it->Ends.Removed);
    }
    FRedo.push_back(std::move(step));
    Changed();
    return true;
}

bool TEditBuffer::Redo()
{
    if (FRedo.empty() || FGroupDepth > 0)
        return false;
    TStep step = std::move(FRedo.back());
    FRedo.pop_back();
    FTypedStepId = 0;
    for (const TEdit& e : step.Edits) {
        FText.replace(size_t(e.Offset), e.Removed.size(), e.Inserted);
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
    uint64_t top = FUndo.empty() ? 0 : FUndo.back().Id;
    return top != FSavedStepId;
}

void TEditBuffer::SetModified(bool modified)
{
    const bool was = Modified();
    FForcedModified = modified;
    if (!modified)
        FSavedStepId = FUndo.empty() ? 0 : FUndo.back().Id;
    if (Modified() != was && FOnModified)
        FOnModified();
}

void TEditBuffer::Changed()
{
    FLineStarts.clear();
    if (FOnChange)
        FOnChange();
}

const std::vector<int32_t>& TEditBuffer::LineStarts() const
{
    if (FLineStarts.empty())
        FLineStarts = ComputeLineStarts(FText);
    return FLineStarts;
}

int32_t TEditBuffer::LineCount() const
{
    return int32_t(LineStarts().size());
}

int32_t TEditBuffer::LineStart(int32_t line) const
{
    const auto& starts = LineStarts();
    line = std::clamp(line, 1, int32_t(starts.size()));
    return starts[size_t(line - 1)];
}

int32_t TEditBuffer::LineLength(int32_t line) const
{
    const auto& starts = LineStarts();
    line = std::clamp(line, 1, int32_t(starts.size()));
    int32_t start = starts[size_t(line - 1)];
    int32_t end = line < int32_t(starts.size()) ? starts[size_t(line)] : Length();
    // Drop the line end: CR LF, or a lone CR or LF.
    if (end > start && FText[size_t(end - 1)] == '\n')
        --end;
    if (end > start && FText[size_t(end - 1)] == '\r')
        --end;
    return end - start;
}

ota::TOTACharPos TEditBuffer::OffsetToCharPos(int32_t offset) const
{
    offset = std::clamp(offset, 0, Length());
    const auto& starts = LineStarts();
    auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    auto line = int32_t(it - starts.begin()); // 1-based: the count of starts <= offset
    return {offset - starts[size_t(line - 1)], line};
}

int32_t TEditBuffer::CharPosToOffset(ota::TOTACharPos pos) const
{
    int32_t line = std::clamp(pos.Line, 1, LineCount());
    return LineStart(line) + std::clamp(pos.CharIndex, 0, LineLength(line));
}

ota::TOTAEditPos TEditBuffer::CharPosToEditPos(ota::TOTACharPos pos) const
{
    int32_t line = std::clamp(pos.Line, 1, LineCount());
    int32_t start = LineStart(line), len = LineLength(line);
    int32_t index = std::max(pos.CharIndex, 0);
    int32_t col = 0; // 0-based display column
    for (int32_t i = 0; i < std::min(index, len); ++i)
        col = FText[size_t(start + i)] == '\t' ? (col / TabWidth + 1) * TabWidth : col + 1;
    if (index > len)
        col += index - len;
    return {col + 1, line};
}

ota::TOTACharPos TEditBuffer::EditPosToCharPos(ota::TOTAEditPos pos) const
{
    int32_t line = std::clamp(pos.Line, 1, LineCount());
    int32_t start = LineStart(line), len = LineLength(line);
    int32_t target = std::max(pos.Col, 1) - 1; // 0-based display column
    int32_t col = 0;
    for (int32_t i = 0; i < len; ++i) {
        int32_t next = FText[size_t(start + i)] == '\t' ? (col / TabWidth + 1) * TabWidth : col + 1;
        if (target < next)
            return {i, line};
        col = next;
    }
    return {len + (target - col), line};
}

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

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
    FUndo.clear();
    FRedo.clear();
    FOpenGroup = {{}, 0};
    FGroupDepth = 0;
    FSavedStepId = 0;
    FForcedModified = false;
    FCursor = {1, 1};
    Changed();
}

std::string TEditBuffer::ToFileBytes(std::string_view text, TLineEndStyle style)
{
    const char* eol = style == TLineEndStyle::LF   ? "\n"
                      : style == TLineEndStyle::CR ? "\r"
                                                   : "\r\n";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += eol;
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += eol;
        } else {
            out += c;
        }
    }
    return out;
}

void TEditBuffer::SetText(std::string_view text)
{
    Replace(0, Length(), text);
}

int32_t TEditBuffer::Replace(int32_t offset, int32_t count, std::string_view text)
{
    offset = std::clamp(offset, 0, Length());
    count = std::clamp(count, 0, Length() - offset);
    std::string inserted = NormaliseLineEnds(text);
    auto n = int32_t(inserted.size());
    if (count == 0 && inserted.empty())
        return 0;
    Apply(offset, count, std::move(inserted), true);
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

void TEditBuffer::Apply(int32_t offset, int32_t count, std::string inserted, bool record)
{
    TEdit edit{offset, FText.substr(size_t(offset), size_t(count)), std::move(inserted)};
    FText.replace(size_t(offset), size_t(count), edit.Inserted);
    if (record) {
        FRedo.clear();
        if (FGroupDepth > 0) {
            FOpenGroup.Edits.push_back(std::move(edit));
        } else {
            FUndo.push_back({{std::move(edit)}, FNextStepId++});
        }
    }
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
    for (auto it = step.Edits.rbegin(); it != step.Edits.rend(); ++it)
        FText.replace(size_t(it->Offset), it->Inserted.size(), it->Removed);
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
    for (const TEdit& e : step.Edits)
        FText.replace(size_t(e.Offset), e.Removed.size(), e.Inserted);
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
    FForcedModified = modified;
    if (!modified)
        FSavedStepId = FUndo.empty() ? 0 : FUndo.back().Id;
}

void TEditBuffer::Changed()
{
    FLineStarts.clear();
    if (FOnChange)
        FOnChange();
}

const std::vector<int32_t>& TEditBuffer::LineStarts() const
{
    if (FLineStarts.empty()) {
        FLineStarts.push_back(0);
        for (size_t i = 0; i < FText.size(); ++i) {
            if (FText[i] == '\r') {
                if (i + 1 < FText.size() && FText[i + 1] == '\n')
                    ++i;
                FLineStarts.push_back(int32_t(i + 1));
            } else if (FText[i] == '\n') {
                FLineStarts.push_back(int32_t(i + 1));
            }
        }
    }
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

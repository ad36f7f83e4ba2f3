#include "uEditorIdentifier.h"

#include "ide/uIDEHelpers.h"

#include <algorithm>

using namespace ota;

namespace lokset {

namespace {

bool IsIdentifierChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

std::string IdentifierAt(const std::string& text, int32_t offset)
{
    const size_t at = size_t(std::clamp<int64_t>(offset, 0, int64_t(text.size())));
    size_t begin = at;
    while (begin > 0 && IsIdentifierChar(text[begin - 1]))
        --begin;
    size_t end = at;
    while (end < text.size() && IsIdentifierChar(text[end]))
        ++end;
    // A run that begins with a digit is a number (or the tail of one, as in 1E10); after '$',
    // '%' or '#' it is a hexadecimal or binary number, or a character code.
    if (begin == end || (text[begin] >= '0' && text[begin] <= '9'))
        return {};
    if (begin > 0 && (text[begin - 1] == '$' || text[begin - 1] == '%' || text[begin - 1] == '#'))
        return {};
    return text.substr(begin, end - begin);
}

std::string IdentifierAtCursor(IOTASourceEditor* editor)
{
    TComPtr<IOTAEditBuffer> buffer = Supports<IOTAEditBuffer>(static_cast<IInterface*>(editor));
    TComPtr<IOTAEditView> view = buffer ? buffer->GetTopView() : nullptr;
    if (!view)
        return {};
    TComPtr<IOTAEditReader> reader = editor->CreateReader();
    const std::string text = ReadEditorText(reader.Get());
    TOTAEditPos editPos = view->GetCursorPos();
    TOTACharPos charPos;
    view->ConvertPos(true, editPos, charPos);
    return IdentifierAt(text, view->CharPosToPos(charPos));
}

} // namespace lokset

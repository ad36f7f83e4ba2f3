/*
 * Converts between line-and-column positions and byte offsets, and keeps the open texts in a map
 * by URI behind one mutex. Both conversions share the same line-end and sequence scanning, so they
 * agree on what one line and one character are. Change turns each range into offsets of the stored
 * text and splices the new text in; Find and All copy under the lock, so a later edit does not
 * touch what a caller holds.
 */
#include "uLspDocuments.h"

#include <algorithm>
#include <cstring>

namespace lsp {

namespace {

// The length of the UTF-8 sequence that starts with `lead`; 1 for a byte that starts none, so
// that bytes which are not UTF-8 count as one unit each and never make a scan stall.
int SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    // Bytes that cannot start a sequence get 1: those above 0xF4 here, and below 0xC2 the
    // continuation bytes and the overlong leads 0xC0 and 0xC1.
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2)
        return 2;
    return 1;
}

// The length of the sequence at `at` as it really stands (its continuation bytes present).
int SequenceAt(std::string_view text, size_t at, size_t end)
{
    const int n = SequenceLength(static_cast<unsigned char>(text[at]));
    // A sequence cut off by `end` counts byte by byte, which also keeps a scan from stepping past
    // `end`.
    if (at + size_t(n) > end)
        return 1;
    for (int i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(text[at + size_t(i)]) & 0xC0) != 0x80)
            return 1;
    return n;
}

// The start of the 0-based line `line`, or npos past the last line.
size_t LineStart(std::string_view text, int64_t line)
{
    size_t at = 0;
    for (int64_t l = 0; l < line; ++l) {
        const size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            return std::string_view::npos;
        at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return at;
}

size_t LineEnd(std::string_view text, size_t start)
{
    const size_t end = text.find_first_of("\r\n", start);
    return end == std::string_view::npos ? text.size() : end;
}

} // namespace

int32_t OffsetOf(std::string_view text, TPosition position, TPositionEncoding encoding)
{
    if (position.Line < 0)
        return 0;
    const size_t start = LineStart(text, position.Line);
    if (start == std::string_view::npos)
        return int32_t(text.size());
    const size_t end = LineEnd(text, start);
    if (encoding == TPositionEncoding::Utf8)
        return int32_t(start +
                       size_t(std::clamp<int64_t>(position.Character, 0, int64_t(end - start))));
    size_t at = start;
    int64_t units = 0;
    while (at < end) {
        const int n = SequenceAt(text, at, end);
        // Four-byte sequences take a surrogate pair in UTF-16. With a four-byte character after
        // "a", column 2 falls inside the pair: 1 + 2 > 2 stops the scan at offset 1.
        const int width = n == 4 ? 2 : 1;
        if (units + width > position.Character)
            break;
        units += width;
        at += size_t(n);
    }
    return int32_t(at);
}

TPosition PositionOf(std::string_view text, int32_t offset, TPositionEncoding encoding)
{
    const size_t target = std::min(size_t(std::max(offset, 0)), text.size());
    TPosition p;
    size_t start = 0;
    for (;;) {
        const size_t end = LineEnd(text, start);
        if (end >= target || end == text.size())
            break;
        const size_t next =
            end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        if (next > target)
            break; // inside a CR LF: the line's end
        start = next;
        ++p.Line;
    }
    const size_t stop = std::min(target, LineEnd(text, start));
    if (encoding == TPositionEncoding::Utf8) {
        p.Character = int64_t(stop - start);
        return p;
    }
    // An offset inside a character stands for that character's start.
    const size_t lineEnd = LineEnd(text, start);
    for (size_t at = start; at < stop;) {
        // Measured to the line's end, not to `stop`: a character cut by `stop` would otherwise be
        // counted as single bytes.
        const int n = SequenceAt(text, at, lineEnd);
        if (at + size_t(n) > stop)
            break;
        p.Character += n == 4 ? 2 : 1;
        at += size_t(n);
    }
    return p;
}

void TDocumentStore::Open(TDocument document)
{
    std::lock_guard lock(FLock);
    FDocuments[document.Uri] = std::move(document);
}

bool TDocumentStore::Change(const std::string& uri, int64_t version,
                            const std::vector<TTextChange>& changes, TPositionEncoding encoding)
{
    std::lock_guard lock(FLock);
    const auto found = FDocuments.find(uri);
    if (found == FDocuments.end())
        return false;
    TDocument& d = found->second;
    // Each range refers to the text as the changes before it left it, so offsets are computed anew
    // every time.
    for (const TTextChange& c : changes) {
        if (!c.Start || !c.End) {
            d.Text = c.Text;
            continue;
        }
        const int32_t start = OffsetOf(d.Text, *c.Start, encoding);
        // A reversed range becomes an insertion at its start; a negative length would wrap to a
        // huge size_t.
        const int32_t end = std::max(start, OffsetOf(d.Text, *c.End, encoding));
        d.Text.replace(size_t(start), size_t(end - start), c.Text);
    }
    d.Version = version;
    return true;
}

void TDocumentStore::Close(const std::string& uri)
{
    std::lock_guard lock(FLock);
    FDocuments.erase(uri);
}

std::optional<TDocument> TDocumentStore::Find(const std::string& uri) const
{
    std::lock_guard lock(FLock);
    const auto found = FDocuments.find(uri);
    if (found == FDocuments.end())
        return std::nullopt;
    return found->second;
}

std::vector<TDocument> TDocumentStore::All() const
{
    std::lock_guard lock(FLock);
    std::vector<TDocument> all;
    for (const auto& [uri, d] : FDocuments)
        all.push_back(d);
    return all;
}

} // namespace lsp

/*
 * Carries line and column places from one text to another by way of byte offsets. The constructor
 * records where the lines of both texts begin and which byte spans differ. Map turns a place into
 * an offset in the first text, MapOffset shifts it past the spans, and a search in the second
 * text's line starts turns it back.
 */
#include "cli/uTextPlaces.h"

#include <algorithm>

namespace tessaly {

namespace {

// A final LF opens no further line: "a\nb\n" gives 0 and 2. An empty text still has one line, at
// 0.
std::vector<size_t> LineStarts(std::string_view text)
{
    std::vector<size_t> starts = {0};
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        if (at + 1 < text.size())
            starts.push_back(at + 1);
    return starts;
}

} // namespace

TPlaceMap::TPlaceMap(std::string_view from, std::string_view to)
    : FFromLines(LineStarts(from)), FToLines(LineStarts(to)), FFromSize(from.size()),
      FSpans(ChangedSpans(from, to))
{
}

size_t TPlaceMap::MapOffset(size_t offset) const
{
    for (const TChangedSpan& span : FSpans) {
        // Bytes between spans are equal, so one shift serves the whole gap: with Before 10 and
        // After 14, offset 7 becomes 11.
        if (offset < span.Before)
            return offset - span.Before + span.After;
        if (offset < span.Before + span.BeforeLength)
            return span.After;
    }
    if (FSpans.empty())
        return offset;
    const TChangedSpan& last = FSpans.back();
    return offset - (last.Before + last.BeforeLength) + last.After + last.AfterLength;
}

TTextPlace TPlaceMap::Map(TTextPlace place) const
{
    const size_t line = size_t(std::clamp<int32_t>(place.Line, 1, int32_t(FFromLines.size())));
    const size_t start = FFromLines[line - 1];
    const size_t end = line < FFromLines.size() ? FFromLines[line] - 1 : FFromSize;
    // The column's byte where the line has one; past its end, the line's end and the rest.
    const size_t wanted = start + size_t(std::max<int32_t>(place.Column - 1, 0));
    const size_t offset = std::min(wanted, end);
    const size_t mapped = MapOffset(offset);
    const auto next = std::upper_bound(FToLines.begin(), FToLines.end(), mapped);
    const size_t toLine = size_t(next - FToLines.begin());
    TTextPlace result;
    result.Line = int32_t(toLine);
    result.Column =
        place.Column == 0 ? 0 : int32_t(mapped - FToLines[toLine - 1] + 1 + (wanted - offset));
    return result;
}

} // namespace tessaly

#pragma once
// Places in one text taken to another that a few edits made of it (or it of the other): the
// compiler reports on the text it was given, the user reads the file as it is on disk.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/uUnifiedDiff.h"

namespace tessaly {

struct TTextPlace {
    int32_t Line = 0, Column = 0; ///< 1-based; a column of 0 stands for none
};

class TPlaceMap {
public:
    TPlaceMap(std::string_view from, std::string_view to);

    /// The place in `to` of a place in `from`. A place in bytes that `to` does not have goes to
    /// where they stand in it; a column past the end of its line stays that far past; a line
    /// past the end of `from` is its last.
    TTextPlace Map(TTextPlace place) const;

private:
    size_t MapOffset(size_t offset) const;

    std::vector<size_t> FFromLines, FToLines; ///< the offsets where the lines begin
    size_t FFromSize = 0;
    std::vector<TChangedSpan> FSpans;
};

} // namespace tessaly

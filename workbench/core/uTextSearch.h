#pragma once
// Find and replace over an editor's text: the bytes of the buffer as they are, compared with or
// without letter case (Latin-1 letters folded, as the editors show the bytes) and, on request,
// only where the match is a whole word (not joined to a letter, digit or underscore on either
// side). No widgets.

#include "uExport.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace workbench {

class TEditBuffer;

struct TSearchOptions {
    bool MatchCase = false;
    bool WholeWords = false;
};

/// The first match of `pattern` in `text` that starts at or after `from` (forward) or that ends at
/// or before `from` (backward), wrapping round the text's other end once; -1 when there is none.
/// `wrapped` tells whether the match came from the part passed over by the wrap.
WORKBENCH_CORE_API int32_t FindText(std::string_view text, std::string_view pattern, int32_t from,
                                    const TSearchOptions& options, bool backward = false,
                                    bool* wrapped = nullptr);

/// True when `text` at `offset` holds a match of `pattern` (the same rules as FindText).
WORKBENCH_CORE_API bool MatchesAt(std::string_view text, std::string_view pattern, int32_t offset,
                                  const TSearchOptions& options);

/// Replaces every match of `pattern` in the buffer by `replacement`, left to right and never
/// inside a replacement, as one undo step; how many were replaced.
WORKBENCH_CORE_API int32_t ReplaceAll(TEditBuffer& buffer, std::string_view pattern,
                                      std::string_view replacement, const TSearchOptions& options);

} // namespace workbench

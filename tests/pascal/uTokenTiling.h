// The tiling invariant shared by the corpus test and the fuzzer.
#pragma once

#include <cstring>
#include <string>

#include "pascal/uPasParser.h"

namespace pascal {

/// Empty when the tokens of a CR LF text tile it up to its first NUL: each token starts where
/// the one before ended (or one further, when that one character is an LF, which the lexer
/// consumes outside tokens), nothing overlaps, tkNull comes only at the end and stays there.
/// Otherwise a description of the first fault.
inline std::string CheckTiling(const std::string& text)
{
    const int32_t end = static_cast<int32_t>(std::strlen(text.c_str()));
    auto at = [&](const char* what, const TmPasToken& t) {
        return std::string(what) + " at " + std::to_string(t.Start) + " (" + TokenKindName(t.Kind) +
               ", length " + std::to_string(t.Length) + ")";
    };
    TmPasParser p;
    p.SetSource(text.c_str());
    int32_t previousEnd = 0;
    for (int64_t count = 0;; ++count) {
        p.NextToken();
        const TmPasToken& t = p.Token();
        const bool lineFeedGap =
            t.Start == previousEnd + 1 && text[static_cast<size_t>(previousEnd)] == '\n';
        if (t.Start != previousEnd && !lineFeedGap)
            return at(t.Start < previousEnd ? "overlap" : "gap", t) + " after " +
                   std::to_string(previousEnd);
        if (t.Kind == tkNull) {
            if (t.Start != end || t.Length != 0)
                return at("tkNull before the end", t);
            p.NextToken();
            if (p.Token().Kind != tkNull || p.Token().Start != end)
                return at("the end did not repeat", p.Token());
            return {};
        }
        if (t.Length < 0 || (t.Length == 0 && t.Start != end))
            return at("empty token", t);
        if (count > 2 * static_cast<int64_t>(end) + 4)
            return at("no progress", t);
        previousEnd = t.Start + t.Length;
        if (previousEnd > end)
            return at("token beyond the end", t);
    }
}

} // namespace pascal

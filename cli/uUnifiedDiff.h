#pragma once
// Unified diffs of whole files, for the dry runs of the editing commands: the form `patch -p0`
// and `git apply` read, three lines of context, "\ No newline at end of file" where one is missing.

#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

/// The diff of `before` into `after` with the headers "--- oldLabel" and "+++ newLabel"; empty when
/// the two are equal. Lines end at LF; a CR before it belongs to the line.
std::string UnifiedDiff(std::string_view before, std::string_view after,
                        const std::string& oldLabel, const std::string& newLabel);

/// Bytes that differ between two texts: `BeforeLength` bytes at `Before` became `AfterLength`
/// bytes at `After`.
struct TChangedSpan {
    size_t Before = 0, BeforeLength = 0, After = 0, AfterLength = 0;
};

/// Where `after` differs from `before`, in order: each run of changed lines of the diff, narrowed
/// to the bytes that differ in it.
std::vector<TChangedSpan> ChangedSpans(std::string_view before, std::string_view after);

} // namespace tessaly

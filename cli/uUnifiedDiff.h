#pragma once
// Unified diffs of whole files, for the dry runs of the editing commands: the form `patch -p0`
// and `git apply` read, three lines of context, "\ No newline at end of file" where one is missing.

#include <string>
#include <string_view>

namespace tessaly {

/// The diff of `before` into `after` with the headers "--- oldLabel" and "+++ newLabel"; empty when
/// the two are equal. Lines end at LF; a CR before it belongs to the line.
std::string UnifiedDiff(std::string_view before, std::string_view after,
                        const std::string& oldLabel, const std::string& newLabel);

} // namespace tessaly

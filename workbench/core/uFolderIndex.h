#pragma once
// The names in folders looked up without regard to case, as a file beside another is found in
// whatever case it has. A folder is read once and read again only once it has changed (its
// modification time moved), so that opening the thousand units of one folder reads it once, not
// a thousand times. Any thread.

#include <optional>
#include <string>
#include <vector>

namespace workbench {

/// The names in `folder` equal to `name` without regard to ASCII case (more than one only where
/// names differ in case alone); nothing when the folder cannot be read.
std::optional<std::vector<std::string>> NamesIgnoringCase(const std::string& folder,
                                                          const std::string& name);

} // namespace workbench

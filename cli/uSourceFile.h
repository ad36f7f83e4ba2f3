// Reading a source file as the host reads it into an editor buffer.
#pragma once

#include <string>

namespace tessaly {

/// Reads the whole file and makes every line end CR LF. On failure returns false and puts the
/// reason ("No such file or directory") into error; text is then unspecified.
bool ReadSourceFile(const std::string& path, std::string& text, std::string& error);

} // namespace tessaly

// Reading a source file as the host reads it into an editor buffer.
#pragma once

#include <string>

namespace tessaly {

/// Reads the whole file and makes every line end CR LF. Only a regular file (links followed) of at
/// most 64 MiB is read, without blocking, and one holding a NUL byte is refused. On failure returns
/// false and puts the reason ("the file does not exist", "not a regular file", "it is a binary
/// file") into error; text is then unspecified.
/// text's storage is reused: reading many files into one string allocates for the largest only.
bool ReadSourceFile(const std::string& path, std::string& text, std::string& error);

/// The same, but with the line ends left as they are in the file, for readers that take any
/// line ends (the uses walk with leAsRead): no copy of the text.
bool ReadSourceBytes(const std::string& path, std::string& text, std::string& error);

} // namespace tessaly

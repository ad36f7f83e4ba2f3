#pragma once
// File names as the system's own routines take them apart and put them together, for this
// platform's names: folders end at '/', and '\\' or ':' are ordinary characters of a name.

#include "uExport.h"

#include <string>
#include <vector>

namespace platform {

/// The separator this platform writes between folders.
inline constexpr char PathDelim = '/';

/// The part after the last folder separator: "a/b/Unit1.pas" gives "Unit1.pas".
PLATFORM_API std::string ExtractFileName(const std::string& fileName);
/// The folder part with its trailing separator: "a/b/Unit1.pas" gives "a/b/"; "" when there is
/// none.
PLATFORM_API std::string ExtractFilePath(const std::string& fileName);
/// The folder part without its trailing separator ("a/b"); the root keeps it ("/").
PLATFORM_API std::string ExtractFileDir(const std::string& fileName);
/// `path` with a trailing separator, added when it has none.
PLATFORM_API std::string IncludeTrailingPathDelimiter(const std::string& path);
/// The name without its last extension: "A.B.pas" gives "A.B"; a name without a dot is kept.
PLATFORM_API std::string StripFileExt(const std::string& fileName);

/// The absolute form of a name: relative names are taken from the process's current folder, and
/// "." and ".." are resolved as text (links are not looked at). A trailing separator stays.
PLATFORM_API std::string ExpandFileName(const std::string& fileName);
/// The process's current folder, without a trailing separator (but "/").
PLATFORM_API std::string GetCurrentDir();

/// The folders of a semicolon-separated search path, each made absolute by ExpandFileName, in
/// order; empty pieces are skipped.
PLATFORM_API std::vector<std::string> ExpandSearchPath(const std::string& path);

/// The full name of the running program's executable file.
PLATFORM_API std::string ApplicationFileName();

} // namespace platform

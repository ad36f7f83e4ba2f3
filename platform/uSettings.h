#pragma once
// The add-in's values under its registry key, with their defaults. No cache: every call opens
// the key, reads or writes, and closes it again with a registry object of its own, so each may
// run on any thread.

#include "uExport.h"
#include "uStringList.h"

#include <string>

namespace platform {

/// The add-in's key, relative to HKEY_CURRENT_USER.
inline constexpr const char* cLoksetKey = "\\Software\\Varnhold\\Lokset";
/// What "FindExtensions" means when the key or the value is missing, or the value is empty.
inline constexpr const char* cDefaultExtensions = ".pas,.inc,.int";

/// "FindExtensions" as stored (comma text, with dots), or cDefaultExtensions.
PLATFORM_API std::string ReadFindExtensions();
/// Writes "FindExtensions", creating the key if missing; writes nothing when it cannot be created.
PLATFORM_API void WriteFindExtensions(const std::string& text);
/// Sets `list` from ReadFindExtensions() as comma text: the extensions as stored (with dots, in
/// their case). The unit search calls it on its own thread.
PLATFORM_API void GetExtensions(TStringList& list);

/// "ProjectSearchPath" (comma text of directories), or "" when the key or the value is missing.
PLATFORM_API std::string LoadSearchPath();
/// Writes "ProjectSearchPath", creating the key if missing; nothing when it cannot be created.
PLATFORM_API void SaveSearchPath(const std::string& path);

// A value of the wrong type raises ERegistryException from each of the readers above.

} // namespace platform

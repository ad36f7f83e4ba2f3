#pragma once
// A process-wide named mutex that lives until the process ends. On Windows it is the system's
// named mutex; elsewhere an exclusive lock on a per-user runtime file of that name.

#include "uExport.h"

#include <string>

namespace platform {

/// The file that stands for the mutex `name` where there are no named mutexes:
/// $XDG_RUNTIME_DIR/<name> when that directory is set, else <temp dir>/<name>-<user id>.
PLATFORM_API std::string NamedMutexPath(const std::string& name);

/// Creates the mutex `name` (not waited on, never released or closed: it stays until the process
/// ends). Elsewhere than Windows the lock on its file is taken without waiting. False when it
/// could not be created or locked; callers may ignore that.
PLATFORM_API bool CreateNamedMutex(const std::string& name);

} // namespace platform

#pragma once
// A process-wide named mutex that lives until the process ends. On Windows it is the system's
// named mutex; elsewhere a shared lock on a per-user runtime file of that name, which every
// process that creates the mutex holds, so that the file is locked exactly while one of them
// runs (a probe that fails to take an exclusive lock without waiting knows that one does).

#include "uExport.h"

#include <string>

namespace platform {

/// The file that stands for the mutex `name` where there are no named mutexes:
/// $XDG_RUNTIME_DIR/<name> when that directory is set, else <temp dir>/<name>-<user id>.
PLATFORM_API std::string NamedMutexPath(const std::string& name);

/// Creates the mutex `name` (not waited on, never released or closed: it stays until the process
/// ends). Elsewhere than Windows each call takes a shared lock on its file, held beside those of
/// other processes; a probe's exclusive lock is waited out briefly. False when it could not be
/// created or locked; callers may ignore that.
PLATFORM_API bool CreateNamedMutex(const std::string& name);

} // namespace platform

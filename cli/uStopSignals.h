#pragma once
// What this process cleans up when SIGINT, SIGTERM or SIGHUP ends it: the process group of the
// program it runs is killed and its temporary folders are removed, then the signal ends it as it
// would have without a handler. The handler does only async-signal-safe work (system calls on
// what was registered beforehand); a folder it cannot remove whole is left to the sweep of a
// later run (cli/uScratchFolder.h). A signal that was ignored or handled when the handler was to
// be installed is left alone.

#include <sys/types.h>

namespace tessaly {

/// The process group of the program running now, 0 for none; the handler is installed.
void SetStoppedGroup(pid_t group);

/// Registers a temporary folder to remove at a stop signal (the handler is installed); -1 when
/// every place is taken or the path is too long (the sweep then removes it after a stop).
int AddStoppedFolder(const char* path);
/// Drops a registration of AddStoppedFolder.
void DropStoppedFolder(int slot);

} // namespace tessaly

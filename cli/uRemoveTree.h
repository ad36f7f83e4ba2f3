#pragma once
// Removing a folder with everything in it by the bytes of its names (a name need not be UTF-8),
// read-only folders inside included: each folder is made writable by its owner before its entries
// are unlinked. Only system calls run, none that allocates, so a signal handler may call these.

namespace tessaly {

/// Removes every entry of the open folder `dirFd` (the folder itself stays). True when it is
/// empty afterwards.
bool RemoveFolderContents(int dirFd);

/// Removes the folder at `path` and everything in it; a symbolic link there is removed as a link,
/// never followed. True when nothing is left at `path`.
bool RemoveTree(const char* path);

} // namespace tessaly

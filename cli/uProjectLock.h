#pragma once
// The lock an editing command holds from its plan to its last write, so that a second edit of
// the same project (another command, the workbench's save) waits for it or is refused.

#include "platform/uEditLock.h"

#include <cstdio>
#include <string>
#include <vector>

/// The paragraph of the editing commands' help that tells of the lock.
#define TESSALY_LOCK_HELP                                                                          \
  "While it edits, the command holds a lock on the project (without --project, on FILE),\n"        \
  "as the workbench does while it saves: a second edit of it waits up to 5 seconds\n"              \
  "(TESSALY_LOCK_WAIT=SECONDS) and is then refused, naming the process that holds it.\n"           \
  "\n"

namespace tessaly {

/// Takes the lock of an edit of `file` by `command` ("rename-unit"), and of the project
/// `project` when one is given: the project's file and its source, or for a group the group and
/// every project in it with theirs. Waits briefly for another process that holds one of them;
/// then false, with a message on err naming that process. Reads the project with a core of its
/// own: call it while no other core exists.
bool LockForEdit(const char* command, const std::string& project, const std::string& file,
                 platform::TEditLock& lock, std::FILE* err);

/// The files of the project (ProjectFiles, units apart) as LockForEdit read them before it took
/// the lock. Valid only when none of the project's own files, nor a folder of theirs or of its
/// units, had changed since just before that reading when the lock was taken: then they are what
/// a reading under the lock would give, and the command need not open the project again.
struct TProjectListing {
    bool Valid = false;
    std::vector<std::string> Files, UnitFiles;
};

/// LockForEdit for a command that lists the project's files: the one reading of the project
/// gives the lock's paths and `listing`.
bool LockForEdit(const char* command, const std::string& project, const std::string& file,
                 platform::TEditLock& lock, std::FILE* err, TProjectListing& listing);

} // namespace tessaly

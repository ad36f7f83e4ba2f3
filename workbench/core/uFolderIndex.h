#pragma once
// The names in folders looked up without regard to case, as a file beside another is found in
// whatever case it has. A folder is read once and read again only once it has changed (its
// modification time moved), so that opening the thousand units of one folder reads it once, not
// a thousand times. Any thread.

#include "uExport.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace workbench {

/// A reading of a folder: each name under its ASCII lower case (names differing in case alone
/// share a key). Never changed once made.
using TFolderNames = std::unordered_multimap<std::string, std::string>;

/// The folder's names as they are now; null when the folder cannot be read.
WORKBENCH_CORE_API std::shared_ptr<const TFolderNames> ReadFolderNames(const std::string& folder);

/// The reading ReadFolderNames made of the folder before, when the folder has not changed since
/// (one look at it); null when there is none. Never reads the folder.
WORKBENCH_CORE_API std::shared_ptr<const TFolderNames> KnownFolderNames(const std::string& folder);

/// While one lives, a folder read once is taken as it was then, without the look at its time
/// stamp that each reading otherwise costs: for a command working on folders that only it
/// changes (a private copy), which opens thousands of units in one of them and never looks
/// beside a unit for a file it created itself. Any thread; the readings go when the last ends.
class WORKBENCH_CORE_API TFolderReadingsHeld {
public:
    TFolderReadingsHeld();
    ~TFolderReadingsHeld();
    TFolderReadingsHeld(const TFolderReadingsHeld&) = delete;
    TFolderReadingsHeld& operator=(const TFolderReadingsHeld&) = delete;
};

} // namespace workbench

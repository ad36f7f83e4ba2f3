#pragma once
// Where `{$I name}` finds its file, as the compiler looks for it: the folder of the file that
// names it, then the include path, then the unit search folders, the one nearest the unit's
// folder first. A name without an extension tries the name as given, then `.inc`, `.pp` and
// `.pas`; each name is tried as written, in lower case and in upper case in each folder.

#include "index/uDeclaration.h"

#include <functional>
#include <string>
#include <vector>

namespace identifiers {

class TIncludeFinder {
public:
    /// The search for the include files of the unit in `unitDir`; `search` must outlive it.
    /// One finder per unit and thread.
    TIncludeFinder(const TIncludeSearch& search, std::string unitDir);
    ~TIncludeFinder();

    /// The file that `{$I name}` in `includingFile` opens, folders and `.` / `..` as written
    /// (the caller normalises); empty when there is none.
    std::string Find(const std::string& name, const std::string& includingFile);

    /// Called with each folder before Find looks in it (as the folder is named with the
    /// include's own folders joined to it), so that a caller can tell later whether a file has
    /// appeared where the search looked before the file it found.
    void OnLooking(std::function<void(const std::string& folder)> looking)
    {
        FLooking = std::move(looking);
    }
    /// Called in place of OnLooking's callback before Find looks in a unit search folder for a
    /// name without folders in it, with the folder's index in the search's UnitDirs: a caller
    /// that keeps what it knows of those folders by index need not look up their names.
    void OnLookingInUnitDir(std::function<void(size_t index)> looking)
    {
        FLookingInUnitDir = std::move(looking);
    }

private:
    struct TThreadFolders;
    TThreadFolders& UnitFolders();
    void Looking(const std::string& dir, const std::string& inFolder);
    std::string InUnitFolder(TThreadFolders& folders, size_t index, const std::string& name,
                             const std::string* variants, uint32_t hash);

    const TIncludeSearch& FSearch;
    const std::string FUnitDir;
    TThreadFolders* FFolders = nullptr;
    std::function<void(const std::string&)> FLooking;
    std::function<void(size_t)> FLookingInUnitDir;
};

/// The number of leading path components that two folders have in common (`a/b/c` and
/// `a/b/d`: 2); empty components and `.` are not counted.
size_t CommonComponents(const std::string& a, const std::string& b);

} // namespace identifiers

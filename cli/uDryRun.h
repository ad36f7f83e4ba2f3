#pragma once
// The private copy a dry run works on: the files a command may read, change or delete are copied
// (bytes and permissions) into a temporary folder with the same relative layout under their
// common folder, the command runs there for real, and the copy is compared with the originals.
// Nothing is ever written beside the user's files. Files the command reads and may rewrite but
// never deletes can stay where they are: while the tree lives the core reads them through the
// copy's paths (workbench::SetReadThrough), and the core holds a save of one in memory, with the
// bytes the file had when the save found it unchanged, for Changes to compare. A file or folder
// of the copy that a file names by its real full path is the copy's to the core, too
// (workbench::SetWrittenPathAlias). What the core saves into the copy is not made durable
// (workbench::SetScratchFolder): the copy is removed whole.

#include "cli/uScratchFolder.h"

#include "platform/uFileSystem.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tessaly {

class TDryRunTree {
public:
    TDryRunTree();
    ~TDryRunTree();
    TDryRunTree(const TDryRunTree&) = delete;
    TDryRunTree& operator=(const TDryRunTree&) = delete;

    /// A file to copy (absolute path); of one that does not exist only the folder is made.
    void AddFile(const std::string& path);
    /// A file to copy only when `owner`, a file read through, is not set aside (the form of a
    /// unit): the command never opens it then.
    void AddFileOf(const std::string& path, const std::string& owner);
    /// A file to leave where it is, read through the copy's path until the command saves it
    /// (the save is held in memory); one that is read-only is copied, so that a save of it fails
    /// as it would.
    void AddReadThrough(const std::string& path);
    /// Whether Build reads the files read through as it looks at them (true until set
    /// otherwise): for a command that reads few of them, it only looks.
    void SetReadAhead(bool read);
    /// A folder that must exist in the copy, such as the folder of a file the command creates.
    void AddFolder(const std::string& path);
    /// Makes the copy. False with a message when a file cannot be read or copied, or one to read
    /// through is not a regular file. One tree at a time is built.
    bool Build(std::string* error);

    /// The path in the copy of a real path under the common folder, and back.
    std::string ToCopy(const std::string& realPath) const;
    std::string ToReal(const std::string& copyPath) const;
    /// True when the path lies inside the copy.
    bool Contains(const std::string& path) const;
    /// `text` with every mention of the copy's folder replaced by the real common folder.
    std::string MapText(const std::string& text) const;
    /// Build reads every file read through while it looks at it, and the core's first read of
    /// one takes those bytes. Build sets aside the files whose bytes `unneeded` says the command
    /// need not read: their bytes are dropped (a file the command opens after all is read from
    /// disk), and the files added with them as their owner are not copied.
    void SetPassOver(std::function<bool(const std::string& bytes)> unneeded);
    /// Whether the file of the copy at `copyPath` (clean and absolute) was set aside.
    bool SetAside(const std::string& copyPath) const;
    /// Reads again, on several threads, the files read through that these paths of the copy
    /// stand for, for the core's next read of each: the disk check before a save of thousands of
    /// them reads each then without waiting for the disk. (One that cannot be read here is read
    /// by that check, which tells why.)
    void ReadAgain(const std::vector<std::string>& copyPaths);

    struct TChange {
        enum TKind { Changed, Created, Deleted } Kind;
        std::string RealPath;
        std::string Before, After; ///< the bytes; empty for the side that does not exist
    };
    /// What the run did to the copy, by real path in path order: changed and created files
    /// (any file in the copy that was not copied in) and deleted ones. Before: the bytes copied;
    /// After: the bytes in the copy with every mention of its folder made the real one (MapText),
    /// such as a full path the command wrote.
    std::vector<TChange> Changes() const;

private:
    TScratchFolder FScratch;               ///< removed with everything the copy holds
    std::string FDir;                      ///< the temporary folder, "" when none could be made
    std::string FDirError;                 ///< why not
    std::string FRoot;                     ///< the common folder of the real paths
    std::string FCopyRoot;                 ///< its place in the temporary folder
    std::vector<std::string> FFiles;       ///< real paths of the copied files, sorted
    std::vector<std::string> FOriginals;   ///< their bytes as copied, by the index in FFiles
    std::vector<std::string> FReadThrough; ///< real paths of the files left in place, sorted
    std::vector<std::string> FFolders;
    std::vector<std::string> FCopiedFolders; ///< real paths of the folders the copy has, sorted
    bool FReading = false;                   ///< the core reads through this tree
    bool FAliasing = false; ///< the core takes the real full paths of the copy's files as theirs

    /// What Build read of a file read through, until the core takes it.
    struct TReadBytes {
        bool Held = false, SetAside = false;
        std::string Bytes;
        platform::TReadStatus Status;
    };
    std::vector<TReadBytes> FReadBytes; ///< by the index in FReadThrough
    std::mutex FReadBytesLock;
    bool FReadAhead = true;
    std::function<bool(const std::string& bytes)> FUnneeded;
    std::vector<std::pair<std::string, std::string>> FFilesOf; ///< file, owner (real paths)

    bool IsReadThrough(const std::string& realPath) const;
    TReadBytes* ReadBytesOf(const std::string& realPath);
    /// The index in FReadThrough of the file a path of the copy stands for; npos for none.
    size_t ReadThroughIndex(const std::string& copyPath) const;
    bool TakeReadBytes(const std::string& realPath, std::string& bytes,
                       platform::TReadStatus& status);
    /// The copy's path for a real file or folder that the copy has; "" for any other.
    std::string CopyOf(const std::string& realPath) const;
};

} // namespace tessaly

#pragma once
// The new bytes of one file, written in the target's folder but not yet in its place. Where the
// file system allows it the file has no name until it is put in place (an O_TMPFILE file, linked
// in at the end), so that a process killed before then leaves nothing behind; elsewhere it is a
// named file ".NAME.tmpNNN" beside the target, as it has to be.

#include <filesystem>
#include <optional>
#include <string>

namespace workbench {

class TTemporaryFile {
public:
    TTemporaryFile() = default;
    /// Discards what was written and not put in place.
    ~TTemporaryFile();
    TTemporaryFile(TTemporaryFile&& other) noexcept;
    TTemporaryFile& operator=(TTemporaryFile&& other) = delete;
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    /// Whether files without a name may be used at all (true unless a test says otherwise).
    static void SetUnnamedAllowed(bool allowed);

    /// Writes `bytes` for `target` (a path with its links followed) and flushes them to disk; the
    /// file gets `perms` when given, else the umask's. False with a message naming the target.
    bool Write(const std::filesystem::path& target, const std::string& bytes,
               const std::optional<std::filesystem::perms>& perms, std::string* error);
    /// Replaces the target, or creates it, with the written file in one step.
    bool PutInPlace(std::string* error);
    /// Removes what was written and not put in place.
    void Discard();

    /// True when the written file has no name (yet).
    bool Unnamed() const { return FFd >= 0; }

private:
    enum class TWritten { Yes, Failed, NotHere };
    TWritten WriteUnnamed(const std::string& bytes,
                          const std::optional<std::filesystem::perms>& perms, std::string* error);
    bool WriteNamed(const std::string& bytes, const std::optional<std::filesystem::perms>& perms,
                    std::string* error);
    bool LinkAt(const std::filesystem::path& name) const;

    std::filesystem::path FTarget;
    std::filesystem::path FNamed; ///< the named temporary, or empty
    int FFd = -1;                 ///< the unnamed file, open until put in place
};

} // namespace workbench

#pragma once
// Access to the current user's registry (HKEY_CURRENT_USER), as the system's registry access
// class offers it. Built on QSettings: the native registry on Windows; elsewhere the file
// RegistryFileName(), in the registry's own export text. QSettings locks that file while it saves
// and merges the changes of other processes, so concurrent writers never lose a value.
//
// Each user creates its own TRegistry, opens one key, works and closes it; an object is used by
// one thread at a time, and objects on different threads are independent.

#include "uExport.h"
#include "uSysUtils.h"

#include <memory>
#include <string>

namespace platform {

constexpr unsigned KEY_READ = 0x20019;
constexpr unsigned KEY_WRITE = 0x20006;

/// A failed registry access: "Invalid data type for 'X'", "Failed to get data for 'X'", ...
class PLATFORM_API ERegistryException : public Exception {
public:
    explicit ERegistryException(const std::string& message);
    ~ERegistryException() override;
};

/// The file that holds the store where there is no native registry:
/// "$XDG_CONFIG_HOME/Varnhold/Lokset.reg" ("~/.config" when the variable is unset or relative).
/// Read from the environment at every access, so tests and tools redirect it by setting
/// XDG_CONFIG_HOME. Empty on Windows.
PLATFORM_API std::string RegistryFileName();

class PLATFORM_API TRegistry {
public:
    /// `access` KEY_READ opens keys to read only; KEY_READ | KEY_WRITE also lets keys be
    /// created and values written.
    explicit TRegistry(unsigned access = KEY_READ | KEY_WRITE);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    /// Opens `key` ("\Software\Varnhold\Lokset"; always taken from the root). A missing key is
    /// created with its parents when `canCreate` is set and the access allows writing; otherwise
    /// the open fails and nothing at all is created. Closes any key opened before.
    /// Where the store is a file: an access that allows writing opens only where the file can be
    /// saved (said once on standard error), so that readers go on reading a file that cannot be
    /// written; a file that does not parse opens no key and stays in place, except for an open
    /// that may create the key, which first moves the file aside (said once, with both names).
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    /// The open key's path without the root ("Software\Varnhold\Lokset"), or empty.
    std::string CurrentPath() const;

    bool ValueExists(const std::string& name) const;
    /// A string value; a missing one reads as "". Raises ERegistryException
    /// "Invalid data type for 'name' in FILE" for an integer value (FILE: RegistryFileName(); the
    /// message ends at the name where there is no file).
    std::string ReadString(const std::string& name) const;
    /// An integer value. Raises ERegistryException "Invalid data type for 'name' in FILE" for a
    /// string value, "Failed to get data for 'name'" for a missing one.
    int ReadInteger(const std::string& name) const;
    /// Writes at once, the value whole. Raises ERegistryException "Failed to set data for 'name'"
    /// when the key was opened to read only or the store cannot be saved, also when the file
    /// would grow past the MaxReadFileSize its readers take; the store then stays as it was.
    void WriteString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, int value);

private:
    struct TImpl;
    unsigned FAccess;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace platform

#pragma once
// The exceptions that travel between add-in and host: the general error, the silent abort, and
// the failed internal invariant.

#include "uExport.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

/// The general error; its message is what the user sees.
class PLATFORM_API Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message);
    ~Exception() override;
};

/// Ends the running command; the host's error reporting shows nothing for it.
class PLATFORM_API EAbort : public Exception {
public:
    EAbort();
    ~EAbort() override;
};

/// An internal invariant that failed: "Assertion failure (uMain.pas, line 112)".
class PLATFORM_API EAssertionFailed : public Exception {
public:
    EAssertionFailed(std::string unitName, int line);
    ~EAssertionFailed() override;
    const std::string& UnitName() const { return FUnitName; }
    int Line() const { return FLine; }

private:
    std::string FUnitName;
    int FLine;
};

/// The letter A-Z as a-z; every other byte unchanged (the user's locale plays no part).
inline char LowerCaseChar(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
/// The text with its letters A-Z lower-cased, or its letters a-z upper-cased; nothing else changes.
PLATFORM_API std::string LowerCase(std::string_view text);
PLATFORM_API std::string UpperCase(std::string_view text);

/// True when the two texts are equal without regard to the case of ASCII letters.
PLATFORM_API bool SameText(const std::string& a, const std::string& b);

/// The extension of a file name from its last dot on, or "" when the part after the last folder
/// separator ('\\', '/' or ':') has no dot.
PLATFORM_API std::string ExtractFileExt(const std::string& fileName);

/// Raises EAssertionFailed for `unitName` and `line` when `condition` does not hold.
inline void Assert(bool condition, const char* unitName, int line)
{
    if (!condition)
        throw EAssertionFailed(unitName, line);
}

} // namespace platform

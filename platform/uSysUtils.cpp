/*
 * Builds the exceptions' messages and does text work by ASCII rules alone: comparing, changing
 * case and cutting out a file extension.
 */
#include "uSysUtils.h"

#include <algorithm>

namespace platform {

Exception::Exception(const std::string& message) : std::runtime_error(message) {}
Exception::~Exception() = default;

EAbort::EAbort() : Exception("Operation aborted") {}
EAbort::~EAbort() = default;

// The base is built before FUnitName, so the message copies the name while the parameter still
// holds it.
EAssertionFailed::EAssertionFailed(std::string unitName, int line)
    : Exception("Assertion failure (" + unitName + ".pas, line " + std::to_string(line) + ")"),
      FUnitName(std::move(unitName)), FLine(line)
{
}
EAssertionFailed::~EAssertionFailed() = default;

bool SameText(const std::string& a, const std::string& b)
{
    // The size test must come first: std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // ASCII letters only: the C library's tolower would follow the user's locale.
               auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return fold(x) == fold(y);
           });
}

std::string LowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = LowerCaseChar(c);
    return lower;
}

std::string UpperCase(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper;
}

std::string ExtractFileExt(const std::string& fileName)
{
    // Whichever comes last, dot or separator, decides: "a.b/c" stops at the slash and gives "",
    // "a.tar.gz" gives ".gz".
    size_t i = fileName.find_last_of(".\\/:");
    if (i == std::string::npos || fileName[i] != '.')
        return {};
    return fileName.substr(i);
}

} // namespace platform

#include "uSysUtils.h"

#include <algorithm>
#include <cctype>

namespace platform {

Exception::Exception(const std::string& message) : std::runtime_error(message) {}
Exception::~Exception() = default;

EAbort::EAbort() : Exception("Operation aborted") {}
EAbort::~EAbort() = default;

EAssertionFailed::EAssertionFailed(std::string unitName, int line)
    : Exception("Assertion failure (" + unitName + ".pas, line " + std::to_string(line) + ")"),
      FUnitName(std::move(unitName)), FLine(line)
{
}
EAssertionFailed::~EAssertionFailed() = default;

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string ExtractFileExt(const std::string& fileName)
{
    size_t i = fileName.find_last_of(".\\/:");
    if (i == std::string::npos || fileName[i] != '.')
        return {};
    return fileName.substr(i);
}

} // namespace platform

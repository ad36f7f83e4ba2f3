#include "uSysUtils.h"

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

} // namespace platform

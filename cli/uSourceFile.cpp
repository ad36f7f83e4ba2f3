#include "cli/uSourceFile.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "pascal/uLineEnds.h"
#include "platform/uFileSystem.h"

namespace tessaly {

namespace {

// Offsets into a text are signed 32-bit.
bool FitsOffsets(const std::string& text, std::string& error)
{
    if (text.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        error = "File too large";
        return false;
    }
    return true;
}

} // namespace

bool ReadSourceBytes(const std::string& path, std::string& text, std::string& error)
{
    if (!platform::ReadRegularFile(path, text, error))
        return false;
    // No source holds a NUL; the editors refuse such a file as well.
    if (std::memchr(text.data(), 0, text.size())) {
        error = "it is a binary file";
        return false;
    }
    return FitsOffsets(text, error);
}

bool ReadSourceFile(const std::string& path, std::string& text, std::string& error)
{
    std::string raw;
    if (!ReadSourceBytes(path, raw, error))
        return false;
    pascal::ToCrLf(raw, text);
    return FitsOffsets(text, error);
}

} // namespace tessaly

#include "cli/uSourceFile.h"

#include <cstdint>
#include <limits>

#include "pascal/uLineEnds.h"
#include "platform/uFileSystem.h"

namespace tessaly {

bool ReadSourceFile(const std::string& path, std::string& text, std::string& error)
{
    std::string raw;
    if (!platform::ReadRegularFile(path, raw, error))
        return false;
    // No source holds a NUL; the editors refuse such a file as well.
    if (raw.find('\0') != std::string::npos) {
        error = "it is a binary file";
        return false;
    }
    pascal::ToCrLf(raw, text);
    // Offsets into a text are signed 32-bit.
    if (text.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        error = "File too large";
        return false;
    }
    return true;
}

} // namespace tessaly

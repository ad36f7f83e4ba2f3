#include "cli/uSourceFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "pascal/uLineEnds.h"

namespace tessaly {

bool ReadSourceFile(const std::string& path, std::string& text, std::string& error)
{
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    std::string raw;
    char buffer[1 << 16];
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        raw.append(buffer, n);
        if (n < sizeof buffer)
            break;
    }
    // A directory opens on some systems and fails only when read.
    if (std::ferror(file.get())) {
        error = errno ? std::strerror(errno) : "read error";
        return false;
    }
    text = pascal::ToCrLf(raw);
    // Offsets into a text are signed 32-bit.
    if (text.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        error = "File too large";
        return false;
    }
    return true;
}

} // namespace tessaly

/*
 * Spools text in a temporary file that is copied out and closed on Release, or closed and so
 * discarded on destruction without it.
 */
#include "uHeldOutput.h"

namespace tessaly {

THeldOutput::THeldOutput() : FFile(std::tmpfile()) {}

THeldOutput::~THeldOutput()
{
    if (FFile)
        std::fclose(FFile);
}

void THeldOutput::Release(std::FILE* out)
{
    if (!FFile)
        return;
    std::rewind(FFile);
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, FFile)) > 0;)
        std::fwrite(chunk, 1, n, out);
    std::fclose(FFile);
    FFile = nullptr;
}

} // namespace tessaly

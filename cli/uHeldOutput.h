#pragma once
// Standard output held back while a command's changes are not on disk yet: the lines claim
// changes, so they are let out only once the changes are saved, and dropped when they are not.

#include <cstdio>

namespace tessaly {

class THeldOutput {
public:
    THeldOutput();
    ~THeldOutput();
    THeldOutput(const THeldOutput&) = delete;
    THeldOutput& operator=(const THeldOutput&) = delete;

    /// Where to print; `out` itself when no temporary file could be made.
    std::FILE* File(std::FILE* out) const { return FFile ? FFile : out; }
    /// Copies what was printed so far to `out`; from then on File() is `out` itself.
    void Release(std::FILE* out);

private:
    std::FILE* FFile;
};

} // namespace tessaly

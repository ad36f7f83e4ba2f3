/*
 * Sorts file names into unit and program sources by extension alone, without opening the file.
 * Both tests go through one helper that accepts either of two extensions.
 */
#include "uFileKinds.h"

#include "platform/uSysUtils.h"

namespace lokset {

namespace {

bool HasExtension(const std::string& fileName, const char* first, const char* second)
{
    const std::string ext = platform::ExtractFileExt(fileName);
    return platform::SameText(ext, first) || platform::SameText(ext, second);
}

} // namespace

bool IsUnitSource(const std::string& fileName)
{
    return HasExtension(fileName, ".pas", ".pp");
}

bool IsProgramSource(const std::string& fileName)
{
    return HasExtension(fileName, ".dpr", ".lpr");
}

} // namespace lokset

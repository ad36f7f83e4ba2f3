/*
 * Holds the version entries as one constant block and hands out a pointer to its start. The
 * section name is spelled out here and again in kVersionSection; the two must agree.
 */
#include "uVersionInfo.h"

namespace lokset {

namespace {
// `used` keeps the section although nothing reads it at run time.
#if defined(__ELF__)
__attribute__((used, section(".tessaly_version")))
#endif
const char kVersionData[] = "StringFileInfo\\040904E4\\Comments=\0"
                            "StringFileInfo\\040904E4\\CompanyName=\0"
                            "StringFileInfo\\040904E4\\FileDescription=\0"
                            "StringFileInfo\\040904E4\\FileVersion=1.1.0.1\0"
                            "StringFileInfo\\040904E4\\InternalName=\0"
                            "StringFileInfo\\040904E4\\LegalCopyright=\0"
                            "StringFileInfo\\040904E4\\LegalTrademarks=\0"
                            "StringFileInfo\\040904E4\\OriginalFilename=\0"
                            "StringFileInfo\\040904E4\\ProductName=\0"
                            "StringFileInfo\\040904E4\\ProductVersion=1.0.0.0\0"
                            "VarFileInfo\\Translation=0409,1252\0"
                            "\0";
} // namespace

const char* VersionData()
{
    // Read as a C string this ends at the first NUL, after "Comments="; a reader steps past each
    // NUL until it meets an empty text.
    return kVersionData;
}

} // namespace lokset

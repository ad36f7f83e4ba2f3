#pragma once
// The library's version data: file version "1.1.0.1", product version "1.0.0.0", string table
// "040904E4" (U.S. English, code page 1252); every other string of the table is empty.
//
// The texts are the paths a version query uses ("StringFileInfo\040904E4\FileVersion").
// On ELF systems the data lives in its own section, kVersionSection, as NUL-separated
// "key=value" texts closed by an empty text, so that tools (and tests) read it from the file.

namespace lokset {

constexpr const char* kVersionSection = ".tessaly_version";

/// The version data as stored in the library (the section's bytes, up to its closing empty text).
const char* VersionData();

} // namespace lokset

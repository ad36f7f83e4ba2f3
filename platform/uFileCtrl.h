#pragma once
// Path shortening for labels that show a full file name in a given width. Main thread only (it
// measures with Qt's font metrics).

#include "uExport.h"

#include <string>

class QFontMetrics;

namespace platform {

/// `path` (UTF-8) shortened to fit `maxWidth` pixels in `metrics`: leading folders give way to
/// "..." first ("/usr/share/rtl/sysutils.pp" → "/.../rtl/sysutils.pp" → "/.../sysutils.pp"), then
/// the root (".../sysutils.pp"); the file name alone is the last resort and is returned even when
/// it does not fit. Both '/' and '\\' separate folders; a drive ("C:\\") counts as the root.
VCL_API std::string MinimizeName(const std::string& path, const QFontMetrics& metrics,
                                 int maxWidth);

} // namespace platform

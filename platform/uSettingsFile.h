#pragma once
// Saving over a settings file that QSettings keeps (the add-in's store, the workbench's own
// settings) without losing anything to it. QSettings finds out only while it saves that a file
// cannot be written, and then keeps the unsaved change pending in its per-process cache of the
// file, where it makes every later open of that file in the process fail; and it writes over a
// file it could not parse with the few values it holds. So a writer asks here first, before it
// hands QSettings anything. Names are 8-bit paths; any thread.

#include "uExport.h"

#include <functional>
#include <string>

namespace platform {

/// The check a settings file's text must pass: false with `error` ("line 3: missing closing
/// quote") when the text is damaged.
using TSettingsCheck = std::function<bool(const std::string& text, std::string& error)>;

/// Whether `file` (links already followed) can be saved as QSettings saves it: its folder (which
/// must exist) lets a file be made and replaced, and the file, when there is one, may be written.
/// False with `reason` ("Permission denied", "its folder: Operation not permitted").
PLATFORM_API bool CanSaveSettingsFile(const std::string& file, std::string& reason);

/// Makes `file` (links already followed, its folder existing) ready to be saved over. False, with
/// nothing changed and one line on standard error per file and process (`program` leads it),
/// when it cannot be saved (CanSaveSettingsFile) or is damaged and cannot be moved aside. A file
/// whose text fails `check` is moved to "FILE.corrupt-YYYYMMDD-HHMMSS" first, with one line on
/// standard error naming both files. Holds QSettings' lock of the file meanwhile, so that of
/// several writers, in this process or others, only the first moves a damaged file.
PLATFORM_API bool PrepareSettingsSave(const std::string& file, const TSettingsCheck& check,
                                      const char* program);

/// Whether a reader may take `file` as it is: true when it is missing or its text passes `check`.
/// A damaged file is left where it is, for the next save to move aside; its reader takes the
/// defaults.
PLATFORM_API bool SettingsFileIsSound(const std::string& file, const TSettingsCheck& check);

} // namespace platform

#pragma once
// The per-user settings file used where there is no native registry: the registry's own export
// text, registered with QSettings as a format of our own. Internal to the platform library.
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Varnhold\Lokset]
//   "FindExtensions"=".pas,.inc,.int"
//   "TFrmUnitFinder-Width"=dword:0000012c
//
// In the QSettings map a registry key is the entry at its own path ("Software/Varnhold/Lokset")
// holding KeyMarker(), so that a key exists even without values; its values are the entries
// below it ("Software/Varnhold/Lokset/FindExtensions"), a QString or an int.

#include <QSettings>
#include <QString>
#include <QVariant>

namespace platform::regfile {

/// The registered format (registered once, on first use; any thread).
QSettings::Format Format();

/// The value that marks a key in the map.
QVariant KeyMarker();
bool IsKeyMarker(const QVariant& value);

/// Reads the text of a settings file into `map`; false with `error` ("line 3: ...") when the
/// text is not one we can read.
bool Parse(const QByteArray& text, QSettings::SettingsMap& map, QString& error);
/// The file text for `map`; false when it holds a value of a type the file cannot keep.
bool Render(const QSettings::SettingsMap& map, QByteArray& text);

} // namespace platform::regfile

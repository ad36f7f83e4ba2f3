/*
 * Turns registry-export text under a single root key into a QSettings map and back, and registers
 * the pair as a QSettings format. ReadFile hands the device's bytes to Parse; WriteFile lets
 * Render build the complete text before anything is written. In the map a key's path is joined
 * with '/', a value sits at path/name, and a key line leaves a marker, so that a key without
 * values survives a load and save. Strings and 32-bit numbers are the values handled in both
 * directions.
 */
#include "uRegFile.h"

#include "uFileSystem.h"

#include <QDateTime>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <vector>

namespace platform::regfile {

namespace {

// Must stay in capitals: Parse compares it with the upper-cased path, which lets a file spell the
// root in any case.
const QByteArray cRoot = "HKEY_CURRENT_USER";

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A quoted text starting at text[p] == '"', with \\ and \" as its only escapes. Leaves p after
// the closing quote.
bool ReadQuoted(const QByteArray& text, qsizetype& p, QByteArray& out, QString& error)
{
    ++p;
    while (p < text.size()) {
        const char c = text[p++];
        if (c == '"')
            return true;
        if (c == '\\') {
            // Checking p first covers a text that ends in a backslash. Any other escape is an
            // error, not a literal, so "C:\temp" must be written "C:\\temp".
            if (p >= text.size() || (text[p] != '\\' && text[p] != '"')) {
                error = QStringLiteral("a backslash must be followed by \\ or \"");
                return false;
            }
            out += text[p++];
            continue;
        }
        out += c;
    }
    error = QStringLiteral("missing closing quote");
    return false;
}

// The prefix picks the type, and its case matters. Results are QString or int, both of which
// Render can write back.
bool ReadValue(const QByteArray& text, QVariant& value, QString& error)
{
    if (text.startsWith('"')) {
        qsizetype p = 0;
        QByteArray s;
        if (!ReadQuoted(text, p, s, error))
            return false;
        if (p != text.size()) {
            error = QStringLiteral("unexpected text after the value");
            return false;
        }
        value = QString::fromLatin1(s);
        return true;
    }
    if (text.startsWith("dword:")) {
        const QByteArray digits = text.mid(6);
        // Digits are checked beforehand because toUInt's success flag is not asked for; eight of
        // them at most keep the number within 32 bits.
        if (digits.isEmpty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(), IsHex)) {
            error = QStringLiteral("a dword needs 1 to 8 hexadecimal digits");
            return false;
        }
        // The bits are kept rather than the magnitude: ffffffff becomes -1, and Render's cast to
        // quint32 writes ffffffff again.
        value = int(digits.toUInt(nullptr, 16));
        return true;
    }
    if (text.startsWith("hex(1):")) {
        // A string of raw bytes, as written for texts holding control characters.
        QByteArray bytes;
        const QByteArray list = text.mid(7);
        // Splitting an empty list would give one empty part and fail the two-digit check; instead
        // it reads as the empty string.
        if (!list.isEmpty()) {
            for (const QByteArray& part : list.split(',')) {
                const QByteArray b = part.trimmed();
                if (b.size() != 2 || !IsHex(b[0]) || !IsHex(b[1])) {
                    error = QStringLiteral("a hex byte needs two hexadecimal digits");
                    return false;
                }
                bytes += char(b.toUInt(nullptr, 16));
            }
        }
        // Only one closing NUL is the terminator RenderString adds; further ones belong to the
        // text. "41,0a,00" gives "A" and a line feed.
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        value = QString::fromLatin1(bytes);
        return true;
    }
    error = QStringLiteral("unknown value type");
    return false;
}

// The counterpart of ReadQuoted: exactly the two characters it accepts after a backslash get one.
QByteArray Escaped(const QByteArray& s)
{
    QByteArray out;
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

QByteArray Hex8(quint32 v)
{
    return QByteArray::number(v, 16).rightJustified(8, '0');
}

QByteArray RenderString(const QByteArray& s)
{
    // The cast matters where char is signed: a Latin-1 letter such as 0xE9 would be negative there
    // and pass for a control character.
    const bool plain = std::none_of(s.begin(), s.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (plain)
        return '"' + Escaped(s) + '"';
    // Line breaks and other control characters would break the line structure.
    QByteArray out = "hex(1):";
    // Each byte brings its own comma, so the final "00" completes the list: "A" and a line feed
    // give "hex(1):41,0a,00".
    for (char c : s)
        out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0') + ',';
    return out + "00";
}

// A file that does not parse reads as no values, and QSettings reports it (FormatError): the
// store then neither reads nor writes it, and a writer moves it aside before its first save.
bool ReadFile(QIODevice& device, QSettings::SettingsMap& map)
{
    QString error;
    if (Parse(device.readAll(), map, error))
        return true;
    // Parse fills the map line by line, so the values before the faulty line are already in it and
    // have to go.
    map.clear();
    return false;
}

bool WriteFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    QByteArray text;
    // A file the readers refuse for its size would lose every value in it: such a save fails,
    // and the file stays as it was.
    if (!Render(map, text) || text.size() > MaxReadFileSize || device.write(text) != text.size())
        return false;
    // QSettings re-reads the file before it merges its changes only when the size or the time
    // stamp (in milliseconds) has changed. Two saves of equal size within one millisecond would
    // let another process merge into stale values, so each save moves the stamp forward.
    auto* file = qobject_cast<QFileDevice*>(&device);
    // The flush comes before the stamp is set, since buffered text written out later would change
    // the file's time again.
    if (!file || !file->flush())
        return false;
    const QFileInfo previous(file->fileName());
    QDateTime stamp = QDateTime::currentDateTimeUtc();
    if (previous.exists()) {
        const QDateTime last = previous.lastModified().toUTC();
        // Also covers a clock that runs behind the file: with a last stamp of 10.005 s and a clock
        // at 10.005 s or earlier, the new one is 10.006 s.
        if (stamp <= last)
            stamp = last.addMSecs(1);
    }
    file->setFileTime(stamp, QFileDevice::FileModificationTime);
    return true;
}

} // namespace

QSettings::Format Format()
{
    // The static makes registration happen once, on the first call; later calls return the same
    // format.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("reg"), ReadFile, WriteFile, Qt::CaseSensitive);
    return format;
}

// A null-pointer variant is a type ReadValue never yields, so a marker cannot be confused with a
// value.
QVariant KeyMarker()
{
    return QVariant(QMetaType::fromType<std::nullptr_t>());
}

bool IsKeyMarker(const QVariant& value)
{
    return value.typeId() == QMetaType::Nullptr;
}

// Adds to the map without clearing it and stops at the first bad line, leaving the entries made so
// far; a caller that wants all or nothing clears the map, as ReadFile does.
bool Parse(const QByteArray& text, QSettings::SettingsMap& map, QString& error)
{
    QString section;
    bool first = true;
    int lineNo = 0;
    for (const QByteArray& raw : text.split('\n')) {
        ++lineNo;
        // Trimming also takes off the carriage return of files with Windows line ends.
        const QByteArray line = raw.trimmed();
        auto fail = [&](const QString& what) {
            error = QStringLiteral("line %1: %2").arg(lineNo).arg(what);
            return false;
        };
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        // The header is optional: if the first line that is neither blank nor a comment is
        // something else, it falls through and is parsed as usual.
        if (first) {
            first = false;
            if (line == "REGEDIT4" || line == "Windows Registry Editor Version 5.00")
                continue;
        }
        if (line.startsWith('[')) {
            if (!line.endsWith(']'))
                return fail(QStringLiteral("a key line must end with ]"));
            const QByteArray path = line.mid(1, line.size() - 2);
            // A '/' in a key name is refused because the map uses it as the separator, and Render
            // would turn it into a further key level.
            if (!path.toUpper().startsWith(cRoot + '\\') || path.contains('/'))
                return fail(QStringLiteral("not a key of HKEY_CURRENT_USER"));
            QStringList parts;
            for (const QByteArray& part : path.mid(cRoot.size() + 1).split('\\'))
                if (!part.isEmpty())
                    parts << QString::fromLatin1(part);
            if (parts.isEmpty())
                return fail(QStringLiteral("a key needs a name"));
            section = parts.join(QLatin1Char('/'));
            map.insert(section, KeyMarker());
            continue;
        }
        if (!line.startsWith('"'))
            return fail(QStringLiteral("expected a key or a value"));
        if (section.isEmpty())
            return fail(QStringLiteral("a value outside a key"));
        qsizetype p = 0;
        QByteArray name;
        QString why;
        if (!ReadQuoted(line, p, name, why))
            return fail(why);
        if (name.isEmpty() || name.contains('/') || name.contains('\\'))
            return fail(QStringLiteral("unsupported value name"));
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
            ++p;
        if (p >= line.size() || line[p] != '=')
            return fail(QStringLiteral("expected = after the value name"));
        QVariant value;
        if (!ReadValue(line.mid(p + 1).trimmed(), value, why))
            return fail(why);
        // A value given twice under the same key keeps the later one.
        map.insert(section + QLatin1Char('/') + QString::fromLatin1(name), value);
    }
    return true;
}

bool Render(const QSettings::SettingsMap& map, QByteArray& text)
{
    // Keys in path order, each with its values in name order.
    std::map<QString, std::vector<std::pair<QString, QVariant>>> keys;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (IsKeyMarker(it.value())) {
            // The bare lookup creates the key with no values, or leaves those already gathered
            // untouched.
            keys[it.key()];
            continue;
        }
        // "Software/X/Width" splits into the key "Software/X" and the value name "Width". Without
        // a slash, or with only a leading one, the value has no key to stand under and the whole
        // rendering fails.
        const qsizetype slash = it.key().lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return false;
        keys[it.key().left(slash)].emplace_back(it.key().mid(slash + 1), it.value());
    }
    text = "REGEDIT4\n";
    for (const auto& [path, values] : keys) {
        text += "\n[" + cRoot + '\\' + path.toLatin1().replace('/', '\\') + "]\n";
        for (const auto& [name, value] : values) {
            QByteArray rendered;
            switch (value.typeId()) {
            case QMetaType::QString: rendered = RenderString(value.toString().toLatin1()); break;
            case QMetaType::Int: rendered = "dword:" + Hex8(quint32(value.toInt())); break;
            case QMetaType::UInt: rendered = "dword:" + Hex8(value.toUInt()); break;
            // Refusing any other type fails the save as a whole, instead of writing a file that
            // lacks the value; WriteFile then writes nothing.
            default: return false;
            }
            text += '"' + Escaped(name.toLatin1()) + "\"=" + rendered + '\n';
        }
    }
    return true;
}

} // namespace platform::regfile

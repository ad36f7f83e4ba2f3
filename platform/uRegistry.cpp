#include "uRegistry.h"

#ifndef _WIN32
#  include "uFilePaths.h"
#  include "uFileSystem.h"
#  include "uRegFile.h"
#  include "uSettingsFile.h"

#  include <unistd.h>

#  include <cerrno>
#  include <cstring>
#endif

#include <QDir>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

namespace platform {

ERegistryException::ERegistryException(const std::string& message) : Exception(message) {}
ERegistryException::~ERegistryException() = default;

namespace {

QString Q(const std::string& s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

std::string S(const QString& s)
{
    return s.toLatin1().toStdString();
}

[[noreturn]] void Fail(const char* what, const std::string& name)
{
    throw ERegistryException(std::string(what) + " '" + name + "'");
}

// A value of the wrong type is a fault of the file, which the user may have to mend by hand: the
// message says where it is.
[[noreturn]] void FailType(const std::string& name)
{
    const std::string file = RegistryFileName();
    throw ERegistryException("Invalid data type for '" + name + "'" +
                             (file.empty() ? "" : " in " + file));
}

// QSettings takes both slashes as separators, so no name may hold one.
void CheckName(const std::string& name)
{
    if (name.find_first_of("/\\") != std::string::npos)
        Fail("Invalid value name", name);
}

// "\Software\Varnhold\Lokset" as its parts; false for a part QSettings cannot keep.
bool SplitKey(const std::string& key, QStringList& parts)
{
    for (const QString& part : Q(key).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (part.contains(QLatin1Char('/')))
            return false;
        parts << part;
    }
    return true;
}

#ifndef _WIN32
// The file QSettings is given: the store's file with its links followed, so that a save replaces
// the target in its own folder and keeps the link. Empty when the file must be neither read nor
// written (a FIFO, a device, a folder, a link loop, a huge file, one it may not read): QSettings
// would block on it, replace it or read it as empty. Said once per file on standard error.
std::string UsableStoreFile(const std::string& fileName)
{
    std::string target, reason;
    if (ResolveWriteTarget(fileName, target, reason) && CheckReadablePath(target, reason)) {
        // One that cannot be read would read as no settings at all, and is never written over.
        if (::access(target.c_str(), R_OK) == 0 || errno == ENOENT)
            return target;
        reason = std::strerror(errno);
    }
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard guard(lock);
    if (reported.insert(fileName).second)
        std::fprintf(stderr,
                     "Tessaly: the settings file %s cannot be used (%s); the settings are "
                     "neither read nor saved\n",
                     fileName.c_str(), reason.c_str());
    return {};
}

// Whether the store's text parses; what a save must not write over.
bool StoreTextIsSound(const std::string& text, std::string& error)
{
    QSettings::SettingsMap map;
    QString why;
    const bool sound = regfile::Parse(QByteArray::fromStdString(text), map, why);
    error = S(why);
    return sound;
}

// Settles before QSettings is given anything to save whether the file may be saved over: a
// change it could not save would stay pending in its per-process cache of the file and make
// every later open of the store in the process fail. A damaged file is moved aside first.
bool ReadyToSave(const std::string& file)
{
    return PrepareSettingsSave(file, StoreTextIsSound, "Tessaly");
}
#endif

} // namespace

std::string RegistryFileName()
{
#ifdef _WIN32
    return {};
#else
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.config");
    return QFile::encodeName(home + QStringLiteral("/Varnhold/Lokset.reg")).toStdString();
#endif
}

struct TRegistry::TImpl {
    std::unique_ptr<QSettings> Settings;
    QStringList Parts;

#ifdef _WIN32
    // The native store opened at the key itself; value names are its own child keys.
    static std::unique_ptr<QSettings> Open(const QStringList& parts)
    {
        return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\") +
                                               parts.join(QLatin1Char('\\')),
                                           QSettings::NativeFormat);
    }
    QString ValuePath(const std::string& name) const
    {
        return Q(name);
    }
    bool KeyExists() const
    {
        QStringList parent = Parts;
        const QString last = parent.takeLast();
        return Open(parent)->childGroups().contains(last, Qt::CaseInsensitive);
    }
    // The native store creates keys as values are written.
    bool CreateKey()
    {
        return true;
    }
#else
    // The store's file with its links followed, as QSettings was given it.
    std::string File;
    // Names of keys and values ignore case, as in the registry: each is looked up in the
    // spelling the file already has.
    QString Key;
    QString KeyPath() const
    {
        return Key.isEmpty() ? Parts.join(QLatin1Char('/')) : Key;
    }
    QString ValuePath(const std::string& name) const
    {
        const QString path = KeyPath() + QLatin1Char('/') + Q(name);
        if (Settings->contains(path))
            return path;
        const QStringList all = Settings->allKeys();
        const auto it = std::find_if(all.begin(), all.end(), [&](const QString& k) {
            return k.compare(path, Qt::CaseInsensitive) == 0;
        });
        return it == all.end() ? path : *it;
    }
    // True when the key itself, or a key below it, is marked in the file; takes its spelling.
    bool KeyExists()
    {
        const QString key = Parts.join(QLatin1Char('/'));
        const QString below = key + QLatin1Char('/');
        const QStringList all = Settings->allKeys();
        const auto it = std::find_if(all.begin(), all.end(), [&](const QString& k) {
            return k.compare(key, Qt::CaseInsensitive) == 0 ||
                   (k.startsWith(below, Qt::CaseInsensitive) &&
                    regfile::IsKeyMarker(Settings->value(k)));
        });
        if (it != all.end())
            Key = it->left(key.size());
        return it != all.end();
    }
    bool CreateKey()
    {
        Key.clear();
        Settings->setValue(KeyPath(), regfile::KeyMarker());
        Settings->sync();
        return Settings->status() == QSettings::NoError;
    }
#endif

    // The value as stored now; invalid when missing. Another process may have changed it since
    // the key was opened.
    QVariant Value(const std::string& name) const
    {
        CheckName(name);
        if (!Settings)
            return {};
        Settings->sync();
        const QVariant value = Settings->value(ValuePath(name));
#ifndef _WIN32
        if (regfile::IsKeyMarker(value))
            return {};
#endif
        return value;
    }

    void Write(const std::string& name, const QVariant& value, bool writable)
    {
        CheckName(name);
        if (!Settings || !writable)
            Fail("Failed to set data for", name);
#ifndef _WIN32
        // The file may have been made read-only, or damaged, since the key was opened.
        if (!ReadyToSave(File))
            Fail("Failed to set data for", name);
#endif
        const QString path = ValuePath(name);
        const QVariant before = Settings->value(path);
        Settings->setValue(path, value);
        Settings->sync();
        if (Settings->status() != QSettings::NoError) {
            // Refused by the file's writer (it would grow too large): QSettings keeps the change
            // pending in its cache of the file, where it would fail every later save. The file
            // can be written, so saving the value it had clears it; the key is opened afresh,
            // the error being kept by the object.
            if (before.isValid())
                Settings->setValue(path, before);
            else
                Settings->remove(path);
            Settings->sync();
            const QString file = Settings->fileName();
            const QSettings::Format format = Settings->format();
            Settings.reset();
            Settings = std::make_unique<QSettings>(file, format);
            Fail("Failed to set data for", name);
        }
    }
};

TRegistry::TRegistry(unsigned access) : FAccess(access), FImpl(std::make_unique<TImpl>()) {}

TRegistry::~TRegistry() = default;

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    CloseKey();
    QStringList parts;
    if (!SplitKey(key, parts) || parts.isEmpty())
        return false;
    const bool create = canCreate && (FAccess & KEY_WRITE) == KEY_WRITE;
    auto& impl = *FImpl;
    impl.Parts = parts;
#ifdef _WIN32
    impl.Settings = TImpl::Open(parts);
#else
    const std::string file = UsableStoreFile(RegistryFileName());
    if (file.empty())
        return false;
    if (!create && !FileExists(file))
        return false;
    if (create && !QDir().mkpath(QFile::decodeName(ExtractFileDir(file).c_str())))
        return false;
    // A key opened to write opens only where the file can be saved. A damaged file is moved
    // aside for a key that may be created in its place; one that must exist already is never
    // found in it, and the file stays where it is.
    const bool writing = (FAccess & KEY_WRITE) == KEY_WRITE;
    std::string reason;
    if (create ? !ReadyToSave(file) : writing && !CanSaveSettingsFile(file, reason))
        return false;
    impl.File = file;
    impl.Settings = std::make_unique<QSettings>(QFile::decodeName(file.c_str()), regfile::Format());
#endif
    // A file that does not parse is neither read nor written.
    bool opened = impl.Settings->status() == QSettings::NoError;
    if (opened && !impl.KeyExists())
        opened = create && impl.CreateKey();
    if (!opened)
        CloseKey();
    return opened;
}

void TRegistry::CloseKey()
{
    FImpl->Settings.reset();
    FImpl->Parts.clear();
#ifndef _WIN32
    FImpl->Key.clear();
    FImpl->File.clear();
#endif
}

std::string TRegistry::CurrentPath() const
{
    return S(FImpl->Parts.join(QLatin1Char('\\')));
}

bool TRegistry::ValueExists(const std::string& name) const
{
    return FImpl->Value(name).isValid();
}

std::string TRegistry::ReadString(const std::string& name) const
{
    const QVariant value = FImpl->Value(name);
    if (!value.isValid())
        return {};
    if (value.typeId() != QMetaType::QString)
        FailType(name);
    return S(value.toString());
}

int TRegistry::ReadInteger(const std::string& name) const
{
    const QVariant value = FImpl->Value(name);
    if (!value.isValid())
        Fail("Failed to get data for", name);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return int(quint32(value.toLongLong()));
    default: FailType(name);
    }
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    FImpl->Write(name, Q(value), (FAccess & KEY_WRITE) == KEY_WRITE);
}

void TRegistry::WriteInteger(const std::string& name, int value)
{
    FImpl->Write(name, value, (FAccess & KEY_WRITE) == KEY_WRITE);
}

} // namespace platform

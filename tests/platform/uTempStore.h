#pragma once
// Points the current user's store at a fresh temporary folder for the lifetime of the object
// (XDG_CONFIG_HOME), and reads or replaces the store's file text.

#include "platform/uRegistry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>

class TTempStore {
public:
    TTempStore()
        : FOld(qgetenv("XDG_CONFIG_HOME")), FHadOld(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", FDir.path().toLocal8Bit());
    }
    ~TTempStore()
    {
        if (FHadOld)
            qputenv("XDG_CONFIG_HOME", FOld);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    TTempStore(const TTempStore&) = delete;
    TTempStore& operator=(const TTempStore&) = delete;

    QString Dir() const { return FDir.path(); }
    QString FileName() const { return QString::fromStdString(platform::RegistryFileName()); }
    bool Exists() const { return QFileInfo::exists(FileName()); }

    /// The file's text, or "<no file>".
    std::string Text() const
    {
        QFile file(FileName());
        if (!file.open(QIODevice::ReadOnly))
            return "<no file>";
        return file.readAll().toStdString();
    }
    void SetText(const std::string& text) const
    {
        QDir().mkpath(QFileInfo(FileName()).absolutePath());
        QFile file(FileName());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.data(), qint64(text.size()));
    }
    /// Every entry of the store's folder, as "name,name" (lock files left out).
    std::string Entries() const
    {
        const QDir dir(QFileInfo(FileName()).absolutePath());
        std::string out;
        for (const QString& name : dir.entryList(
                 QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
            if (name.endsWith(QLatin1String(".lock")))
                continue;
            out += (out.empty() ? "" : ",") + name.toStdString();
        }
        return out;
    }

private:
    QTemporaryDir FDir;
    QByteArray FOld;
    bool FHadOld;
};

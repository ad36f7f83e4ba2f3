#pragma once
// Runs a program (the built `tessaly` by default) as a real process and keeps what it did.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

// A sanitized build runs many times slower: a wait that only guards against a hang grows with it.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kHangGuardScale = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kHangGuardScale = 4;
#else
inline constexpr int kHangGuardScale = 1;
#endif

struct TProcessRun {
    int Status = -1; ///< the exit code; -1 when it crashed or did not end in time
    std::string Out, Err;
};

/// Runs `program` in `dir` (empty: the current folder) with `environment`, its input closed, for
/// `waitMs` at most.
inline TProcessRun
RunProgram(const QString& program, const QStringList& args, const QString& dir = {},
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           int waitMs = 30000)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    p.closeWriteChannel();
    TProcessRun r;
    if (!p.waitForFinished(waitMs * kHangGuardScale)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.Status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAllStandardOutput().toStdString();
    r.Err = p.readAllStandardError().toStdString();
    return r;
}

inline TProcessRun Tessaly(const QStringList& args)
{
    return RunProgram(QString(TESSALY_CLI), args);
}

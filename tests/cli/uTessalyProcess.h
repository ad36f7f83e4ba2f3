#pragma once
// Runs a program (the built `tessaly` by default) as a real process and keeps what it did.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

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
    if (!p.waitForFinished(waitMs)) {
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

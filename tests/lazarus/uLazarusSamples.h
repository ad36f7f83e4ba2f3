#pragma once
// The committed Lazarus samples (examples/lazarus) copied where a test may change them, and built
// with Free Pascal as Lazarus builds them: the compiled units into the project's unit output
// folder (lib/CPU-OS), the program beside them, then run.

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace lazarus_test {

namespace fs = std::filesystem;

inline std::string Fpc()
{
    return QStandardPaths::findExecutable("fpc").toStdString();
}

/// Copies the sample folder `name` (with its subfolders) into `dir`, dated an hour back: Free
/// Pascal rebuilds a unit when its source's time differs from the one its compiled unit records,
/// to the second, and an edit within the second of the copy would go unseen.
inline void CopySample(const std::string& name, const fs::path& dir)
{
    fs::copy(fs::path(TESSALY_SOURCE_DIR) / "examples/lazarus" / name, dir,
             fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            fs::last_write_time(entry.path(),
                                fs::last_write_time(entry.path()) - std::chrono::hours(1));
}

/// The folder Lazarus names lib/$(TargetCPU)-$(TargetOS), as the compiler itself names its target.
inline std::string UnitOutputFolder()
{
    QProcess fpc;
    fpc.start(QString::fromStdString(Fpc()), {"-iTP"});
    fpc.waitForFinished(30000);
    std::string cpu = fpc.readAllStandardOutput().trimmed().toStdString();
    fpc.start(QString::fromStdString(Fpc()), {"-iTO"});
    fpc.waitForFinished(30000);
    return "lib/" + cpu + "-" + fpc.readAllStandardOutput().trimmed().toStdString();
}

struct TBuild {
    bool Built = false;
    std::string Log;    ///< the compiler's output
    std::string Output; ///< what the program printed; "" for a package
};

/// Compiles `source` (a program or a package's unit) of `dir` with the unit folders `unitPaths`
/// into the unit output folder, and runs it when it is a program.
inline TBuild Build(const fs::path& dir, const std::string& source,
                    const std::vector<std::string>& unitPaths)
{
    TBuild build;
    const fs::path out = dir / UnitOutputFolder();
    fs::create_directories(out);
    QStringList args{"-FU" + QString::fromStdString(out.string()),
                     "-FE" + QString::fromStdString(out.string())};
    for (const std::string& path : unitPaths)
        args << "-Fu" + QString::fromStdString(path);
    args << QString::fromStdString(source);
    QProcess fpc;
    fpc.setWorkingDirectory(QString::fromStdString(dir.string()));
    fpc.setProcessChannelMode(QProcess::MergedChannels);
    fpc.start(QString::fromStdString(Fpc()), args);
    if (!fpc.waitForFinished(120000))
        return build;
    build.Log = fpc.readAll().toStdString();
    if (fpc.exitStatus() != QProcess::NormalExit || fpc.exitCode() != 0)
        return build;
    build.Built = true;
    const fs::path exe = out / fs::path(source).stem();
    if (fs::path(source).extension() == ".lpr" && fs::exists(exe)) {
        QProcess program;
        program.start(QString::fromStdString(exe.string()), {});
        program.waitForFinished(30000);
        build.Output = program.readAllStandardOutput().toStdString();
    }
    return build;
}

/// `text` with each `from` (which must occur exactly once; false otherwise) replaced by its `to`.
inline bool Substitute(std::string& text,
                       const std::vector<std::pair<std::string, std::string>>& changes)
{
    for (const auto& [from, to] : changes) {
        size_t at = text.find(from);
        if (at == std::string::npos || text.find(from, at + 1) != std::string::npos)
            return false;
        text.replace(at, from.size(), to);
    }
    return true;
}

} // namespace lazarus_test

#pragma once
// Compilers that misbehave, for `--verify`: a folder of the test's own with an `fpc` shell script
// in it, put first on the PATH of the tool's run.

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace cli_test {

class TFakeFpc {
public:
    /// `body` is shell script; `$runs` holds the number of this run of it (1 for the first),
    /// `$here` the folder.
    explicit TFakeFpc(const std::string& body)
    {
        namespace fs = std::filesystem;
        fs::create_directory(Path("tmp"));
        const std::string path = Path("fpc");
        std::ofstream(path) << "#!/bin/sh\nhere='" << Dir() << "'\n"
                            << "runs=$(( $(cat \"$here/runs\" 2>/dev/null || echo 0) + 1 ))\n"
                            << "echo $runs > \"$here/runs\"\n"
                            << body;
        fs::permissions(path, fs::perms::owner_all);
    }

    std::string Dir() const { return FDir.path().toStdString(); }
    std::string Path(const std::string& name) const { return Dir() + "/" + name; }

    /// The tool's environment: this fpc first on the PATH, temporary files in the folder.
    std::vector<std::string> Env() const
    {
        const char* path = std::getenv("PATH");
        return {"PATH=" + Dir() + ":" + (path ? path : "/usr/bin:/bin"), "TMPDIR=" + Path("tmp")};
    }

private:
    QTemporaryDir FDir;
};

} // namespace cli_test

// The demo project is real Pascal: Free Pascal compiles it, and the program runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs `command` through the shell and returns its output with stderr mixed in, so a failed
// assertion can show what the compiler said. `status` receives what pclose reports, a wait status
// and not a bare exit code, so compare it only with 0, which is success. It is -1 when the pipe
// cannot be opened.
std::string RunShell(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char chunk[4096];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe))
        out.append(chunk, n);
    status = pclose(pipe);
    return out;
}

TEST(DemoProject, CompilesWithFreePascalAndRuns)
{
    int status = 0;
    RunShell("command -v fpc", status);
    if (status != 0)
        GTEST_SKIP() << "fpc is not installed";

    std::random_device random;
    // The random number keeps runs that overlap in time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("tessaly-demo-" + std::to_string(random()));
    const fs::path examples = fs::path(TESSALY_SOURCE_DIR) / "examples";
    fs::create_directories(dir / "out");
    // Demo and lib are copied side by side because the compile runs inside Demo and names the
    // units' directory by the relative path ../lib.
    fs::copy(examples / "Demo", dir / "Demo", fs::copy_options::recursive);
    fs::copy(examples / "lib", dir / "lib", fs::copy_options::recursive);

    struct {
        const char* program;
        const char* expected; // a line of its output
    } rows[] = {
        {"Demo", "Total                46.26\n"},
        {"DemoTests", "ok    tax rounds half up\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.program);
        const std::string compile = "cd '" + (dir / "Demo").string() +
                                    "' && fpc -Mdelphi -Fu../lib -FE'" + (dir / "out").string() +
                                    "' -FU'" + (dir / "out").string() + "' " + row.program + ".dpr";
        const std::string log = RunShell(compile, status);
        ASSERT_EQ(status, 0) << log;
        const std::string output =
            RunShell("'" + (dir / "out" / row.program).string() + "'", status);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find(row.expected), std::string::npos) << output;
    }
    fs::remove_all(dir);
}

} // namespace

/*
 * Prepares the test process and supplies the helpers the shell's tests run on. TQtEnvironment is
 * registered during static initialization, so Google Test sets it up before the first test and
 * tears it down after the last. Within a test, TTempDir and TRecordedBoxes undo their effect when
 * destroyed. The add-in learns its log file from an environment variable set here, and AddinLog
 * reads the same path back.
 */
#include "uShellTestUtil.h"

#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uWorkbench.h"

#include "tests/addin/uTestAddin.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace shelltest {

workbench::TWorkbenchOptions Plain()
{
    workbench::TWorkbenchOptions options;
    options.LoadExpertsFromSettings = false;
    options.InstallQtSeams = false;
    return options;
}

namespace {

// One QApplication for the whole program, and settings kept away from the user's own.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        FConfig = std::make_unique<TTempDir>();
        // Both variables are set before the QApplication exists, so that neither Qt nor an add-in
        // loaded later sees the user's own settings directory or another log.
        setenv("XDG_CONFIG_HOME", FConfig->Path().c_str(), 1);
        setenv(testaddin::LogVariable, AddinLogPath().c_str(), 1);
        // Static because QApplication keeps references to argc and argv, which must live as long
        // as it does.
        static int argc = 1;
        static char name[] = "workbench_shell_test";
        static char* argv[] = {name, nullptr};
        FApp = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override
    {
        // The application goes first, while its settings directory still exists.
        FApp.reset();
        std::filesystem::remove(AddinLogPath());
        FConfig.reset();
    }

private:
    std::unique_ptr<TTempDir> FConfig;
    std::unique_ptr<QApplication> FApp;
};

// Google Test takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const GEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

} // namespace

std::string TestAddinPath()
{
    return TESSALY_BINARY_DIR "/bin/libtessaly_test_addin.so";
}

TTempDir::TTempDir()
{
    std::random_device random;
    FPath = std::filesystem::temp_directory_path() /
            ("tessaly-shell-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(FPath);
}

TTempDir::~TTempDir()
{
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(FPath, ec);
}

std::string TTempDir::Write(const std::string& name, const std::string& text) const
{
    const std::filesystem::path path = FPath / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that cannot be opened reads as "", so callers may poll for one not yet written.
    s << in.rdbuf();
    return s.str();
}

void CopyDemo(const std::filesystem::path& dir)
{
    const std::filesystem::path examples = std::filesystem::path(TESSALY_SOURCE_DIR) / "examples";
    std::filesystem::copy(examples / "Demo", dir / "Demo",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy(examples / "lib", dir / "lib", std::filesystem::copy_options::recursive);
}

TRecordedBoxes::TRecordedBoxes(int answer) : Answer(answer)
{
    // The handler captures this, so the destructor must put the previous one back; nested
    // recorders have to end in reverse order.
    FPrevious = platform::SetMessageBoxHandler(
        [this](const std::string& text, const std::string& caption, unsigned flags) {
            Asked.push_back({text, caption, flags});
            return Answer;
        });
}

TRecordedBoxes::~TRecordedBoxes()
{
    platform::SetMessageBoxHandler(std::move(FPrevious));
}

std::string AddinLogPath()
{
    return (std::filesystem::temp_directory_path() /
            ("tessaly-test-addin-" + std::to_string(getpid()) + ".log"))
        .string();
}

void ClearAddinLog()
{
    std::error_code ec;
    std::filesystem::remove(AddinLogPath(), ec);
}

std::string AddinLog()
{
    return ReadFile(AddinLogPath());
}

bool IsMapped(const std::string& libraryFileName)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.size() >= libraryFileName.size() &&
            line.compare(line.size() - libraryFileName.size(), libraryFileName.size(),
                         libraryFileName) == 0)
            return true;
    return false;
}

} // namespace shelltest

// The named mutex as a locked per-user runtime file.

#include "platform/uNamedMutex.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Whether another process can take the lock on `path` right now.
bool OtherProcessCanLock(const std::string& path)
{
    pid_t child = fork();
    if (child == 0) {
        int fd = open(path.c_str(), O_RDWR);
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class NamedMutexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        FOld = old ? old : "";
        FHadOld = old != nullptr;
        setenv("XDG_RUNTIME_DIR", FDir.path().toStdString().c_str(), 1);
    }
    void TearDown() override
    {
        if (FHadOld)
            setenv("XDG_RUNTIME_DIR", FOld.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    QTemporaryDir FDir;
    std::string FOld;
    bool FHadOld = false;
};

TEST_F(NamedMutexTest, PathIsPerUser)
{
    EXPECT_EQ(platform::NamedMutexPath("Lokset110"), FDir.path().toStdString() + "/Lokset110");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::NamedMutexPath("Lokset110"),
              (std::filesystem::temp_directory_path() / ("Lokset110-" + std::to_string(getuid())))
                  .string());
}

TEST_F(NamedMutexTest, HeldUntilTheProcessEnds)
{
    const std::string path = platform::NamedMutexPath("MutexTest");
    ASSERT_TRUE(platform::CreateNamedMutex("MutexTest"));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(OtherProcessCanLock(path));
    // A second creation finds it taken; that is reported, not waited for.
    EXPECT_FALSE(platform::CreateNamedMutex("MutexTest"));
    EXPECT_FALSE(OtherProcessCanLock(path));
}

TEST_F(NamedMutexTest, FailureIsReportedNotRaised)
{
    setenv("XDG_RUNTIME_DIR", (FDir.path().toStdString() + "/missing").c_str(), 1);
    bool created = true;
    EXPECT_NO_THROW(created = platform::CreateNamedMutex("Lokset110"));
    EXPECT_FALSE(created);
}

} // namespace

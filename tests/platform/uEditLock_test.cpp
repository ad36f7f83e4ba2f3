// The edit lock between real processes: the holder is named to the one that finds it taken, any
// name of a file is the same lock, a process shares its own lock, and the lock is free again
// once its holder ends, however it ends.
#include "platform/uEditLock.h"

#include "uLockHolder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using lock_test::TLockHolderProcess;

namespace {

using namespace std::chrono_literals;

// A folder of files to lock, and lock files of this test's own (in a cache folder of its own,
// which the holder processes inherit).
class EditLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        if (const char* old = std::getenv("XDG_CACHE_HOME"))
            FOldCache = old;
        ::setenv("XDG_CACHE_HOME", Path("cache").c_str(), 1);
        std::ofstream(Path("Project1.lpi")) << "<CONFIG/>";
    }
    void TearDown() override
    {
        if (FOldCache)
            ::setenv("XDG_CACHE_HOME", FOldCache->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }
    std::string Path(const std::string& name) const
    {
        return FDir.path().toStdString() + "/" + name;
    }
    // The names in the lock folder.
    std::string LockFiles() const
    {
        std::string names;
        for (const auto& entry : fs::directory_iterator(platform::LockFolder()))
            names += entry.path().filename().string() + " ";
        return names;
    }

private:
    QTemporaryDir FDir;
    std::optional<std::string> FOldCache;
};

TEST_F(EditLock, AnotherProcessHoldingItIsNamedAndItsEndFreesTheLock)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the holder is killed" : "the holder lets go");
        TLockHolderProcess holder;
        ASSERT_TRUE(holder.Start("tessaly rename-unit", {Path("Project1.lpi")})) << holder.Err;
        platform::TEditLock lock;
        platform::TLockHolder busy;
        std::string error;
        EXPECT_FALSE(lock.Acquire({Path("Project1.lpi")}, "test", &busy, &error, 0ms));
        EXPECT_FALSE(lock.Held());
        EXPECT_EQ(busy.Path, Path("Project1.lpi"));
        EXPECT_EQ(busy.Pid, holder.Pid());
        EXPECT_EQ(busy.Description, "tessaly rename-unit");
        EXPECT_EQ(error, Path("Project1.lpi") + " is being changed by tessaly rename-unit (pid " +
                             std::to_string(holder.Pid()) + "); try again when it has finished");

        if (killed)
            holder.Kill();
        else
            holder.Release();
        EXPECT_TRUE(lock.Acquire({Path("Project1.lpi")}, "test", &busy, &error, 0ms)) << error;
    }
}

TEST_F(EditLock, EveryNameOfAFileIsTheSameLock)
{
    fs::create_directory(Path("sub"));
    fs::create_symlink(Path("Project1.lpi"), Path("sub/Link.lpi"));
    TLockHolderProcess holder;
    ASSERT_TRUE(holder.Start("holder", {Path("sub/../Project1.lpi")})) << holder.Err;
    const std::string relative =
        fs::path(Path("Project1.lpi")).lexically_relative(fs::current_path()).string();
    for (const std::string& name : {Path("Project1.lpi"), Path("sub/Link.lpi"), relative}) {
        SCOPED_TRACE(name);
        platform::TEditLock lock;
        platform::TLockHolder busy;
        EXPECT_FALSE(lock.Acquire({name}, "test", &busy, nullptr, 0ms));
        EXPECT_EQ(busy.Pid, holder.Pid());
        EXPECT_EQ(busy.Path, name);
    }
    // Another file of the folder is another lock.
    platform::TEditLock other;
    EXPECT_TRUE(other.Acquire({Path("Project2.lpi")}, "test", nullptr, nullptr, 0ms));
}

TEST_F(EditLock, AProcessTakesItsOwnLockAgainAndHoldsItUntilItsLastRelease)
{
    platform::TEditLock outer, inner;
    ASSERT_TRUE(outer.Acquire({Path("Project1.lpi")}, "tessaly add-unit", nullptr, nullptr, 0ms));
    ASSERT_TRUE(
        inner.Acquire({Path("Project1.lpi"), Path("Unit1.pas")}, "", nullptr, nullptr, 0ms));
    outer.Release();
    {
        TLockHolderProcess holder;
        EXPECT_FALSE(holder.Start("holder", {Path("Project1.lpi")}));
        // The lock keeps the first holder's words.
        EXPECT_EQ(holder.Err, Path("Project1.lpi") + " is being changed by tessaly add-unit (pid " +
                                  std::to_string(::getpid()) +
                                  "); try again when it has finished\n");
    }
    inner.Release();
    EXPECT_EQ(LockFiles(), "") << "a released lock leaves no file behind";
    TLockHolderProcess holder;
    EXPECT_TRUE(holder.Start("holder", {Path("Unit1.pas"), Path("Project1.lpi")})) << holder.Err;
}

TEST_F(EditLock, AFailedAcquireTakesNothingAndAWaitingOneGetsTheLockOnceItIsFree)
{
    TLockHolderProcess holder;
    ASSERT_TRUE(holder.Start("holder", {Path("B.pas")})) << holder.Err;
    platform::TEditLock lock;
    EXPECT_FALSE(
        lock.Acquire({Path("A.pas"), Path("B.pas"), Path("C.pas")}, "test", nullptr, nullptr, 0ms));
    {
        TLockHolderProcess other;
        EXPECT_TRUE(other.Start("other", {Path("A.pas"), Path("C.pas")})) << other.Err;
    }
    // The wait begins (on a thread of its own) while the holder still holds the lock, as good as
    // always: the holder needs far longer to end than the thread to begin its wait.
    std::promise<void> waiting;
    bool taken = false;
    std::string error;
    std::thread waiter([&] {
        waiting.set_value();
        taken = lock.Acquire({Path("A.pas"), Path("B.pas"), Path("C.pas")}, "test", nullptr, &error,
                             60s);
    });
    waiting.get_future().wait();
    holder.Release();
    waiter.join();
    EXPECT_TRUE(taken) << error;
}

} // namespace

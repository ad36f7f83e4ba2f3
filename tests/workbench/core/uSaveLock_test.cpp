// A save holds the edit lock of the module's files and of every open project that lists it, the
// lock the command line's edits hold: while another process holds one of them the save waits,
// and when it is not let go in time the save fails naming that process, writing nothing and
// leaving the buffer modified.

#include "uCoreTestUtil.h"

#include "tests/platform/uLockHolder.h"

#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <thread>

namespace workbench::test {
namespace {

using lock_test::TLockHolderProcess;

// Environment variables set for one test and put back after it.
class TScopedEnv {
public:
    void Set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        FOld.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv()
    {
        for (auto it = FOld.rbegin(); it != FOld.rend(); ++it)
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FOld;
};

class CoreSaveLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        FEnv.Set("XDG_CACHE_HOME", FCache.Path().string());
        WriteAll(FDir.Path() / "Project1.dpr",
                 "program Project1;\n\nuses\n  Unit1 in 'Unit1.pas';\n\nbegin\nend.\n");
        WriteAll(FDir.Path() / "Unit1.pas", "unit Unit1;\n\ninterface\n\nimplementation\n\nend.\n");
        WriteAll(FDir.Path() / "Lone.pas", "unit Lone;\n\ninterface\n\nimplementation\n\nend.\n");
    }

    // Every file of the folder with its bytes.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(FDir.Path()))
            files[e.path().filename().string()] = ReadAll(e.path());
        return files;
    }

    TScopedEnv FEnv;
    TTempDir FDir, FCache;
};

enum class TSave { Save, SaveAll, SaveAs, ContractSave };

// Saves `unit` the way `how` says; false with the message.
bool SaveAsAsked(TWorkbenchCore& core, TSave how, ota::IOTAModule* unit, const std::string& newPath,
                 std::string& error)
{
    switch (how) {
    case TSave::Save: return core.SaveModule(unit, &error);
    case TSave::SaveAll: return core.SaveAll(&error);
    case TSave::SaveAs: return core.SaveModuleAs(unit, newPath, &error);
    case TSave::ContractSave: break;
    }
    const bool saved = unit->Save(false, true);
    error = core.LastError();
    return saved;
}

TEST_F(CoreSaveLock, WhileAnotherProcessHoldsTheLockASaveFailsNamingItAndWritesNothing)
{
    FEnv.Set("TESSALY_LOCK_WAIT", "0");
    struct TRow {
        const char* name;
        const char* held; ///< the file whose lock the other process holds
        const char* unit; ///< the unit edited and saved
        TSave how;
    };
    const TRow rows[] = {
        {"the project that lists the unit, Save", "Project1.dpr", "Unit1.pas", TSave::Save},
        {"the project, Save All", "Project1.dpr", "Unit1.pas", TSave::SaveAll},
        {"the project, Save As", "Project1.dpr", "Unit1.pas", TSave::SaveAs},
        {"the project, the contract's Save", "Project1.dpr", "Unit1.pas", TSave::ContractSave},
        {"the unit itself", "Unit1.pas", "Unit1.pas", TSave::Save},
        {"a unit of no project", "Lone.pas", "Lone.pas", TSave::Save},
        {"the new name of a Save As", "Main.pas", "Unit1.pas", TSave::SaveAs},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TWorkbenchCore core;
        ASSERT_TRUE(core.OpenFile(FDir / "Project1.dpr"));
        ota::TComPtr<ota::IOTAModule> unit = core.OpenFile(FDir / row.unit);
        ASSERT_TRUE(unit);
        TEditBuffer* buffer = EditBufferOf(unit.Get());
        buffer->Replace(0, 0, "{ edited }\r\n");
        const auto before = Files();

        TLockHolderProcess holder;
        ASSERT_TRUE(holder.Start("tessaly rename-unit", {FDir / row.held})) << holder.Err;
        std::string error;
        EXPECT_FALSE(SaveAsAsked(core, row.how, unit.Get(), FDir / "Main.pas", error));
        EXPECT_EQ(error, "Cannot save \"" + (FDir / row.unit) + "\": " + (FDir / row.held) +
                             " is being changed by tessaly rename-unit (pid " +
                             std::to_string(holder.Pid()) + "); try again when it has finished");
        EXPECT_EQ(Files(), before);
        EXPECT_TRUE(buffer->Modified());
        EXPECT_EQ(unit->GetFileName(), FDir / row.unit);

        holder.Release();
        EXPECT_TRUE(SaveAsAsked(core, row.how, unit.Get(), FDir / "Main.pas", error)) << error;
        const std::string saved = row.how == TSave::SaveAs ? "Main.pas" : row.unit;
        EXPECT_EQ(ReadAll(FDir.Path() / saved).substr(0, 11), "{ edited }\n");
        fs::remove(FDir.Path() / "Main.pas");
        WriteAll(FDir.Path() / row.unit, before.at(row.unit));
    }
}

TEST_F(CoreSaveLock, ASaveWaitsForTheHolderToLetGo)
{
    FEnv.Set("TESSALY_LOCK_WAIT", "60");
    TWorkbenchCore core;
    ASSERT_TRUE(core.OpenFile(FDir / "Project1.dpr"));
    ota::TComPtr<ota::IOTAModule> unit = core.OpenFile(FDir / "Unit1.pas");
    ASSERT_TRUE(unit);
    EditBufferOf(unit.Get())->Replace(0, 0, "{ edited }\r\n");
    TLockHolderProcess holder;
    ASSERT_TRUE(holder.Start("tessaly add-unit", {FDir / "Project1.dpr"})) << holder.Err;
    // The holder lets go from another thread once the save has begun (as good as always before
    // the save's first attempt: the holder needs far longer to end).
    std::promise<void> saving;
    std::thread letGo([&] {
        saving.get_future().wait();
        holder.Release();
    });
    saving.set_value();
    std::string error;
    const bool saved = core.SaveModule(unit.Get(), &error);
    letGo.join();
    EXPECT_TRUE(saved) << error;
    EXPECT_EQ(ReadAll(FDir.Path() / "Unit1.pas").substr(0, 11), "{ edited }\n");
}

} // namespace
} // namespace workbench::test

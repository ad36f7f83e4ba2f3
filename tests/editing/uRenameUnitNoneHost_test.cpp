// Rename Unit over a host that gives none where its contract allows it: a module file without an
// editor ends the command with an error before anything is saved or deleted; a project entry that
// is none gets a message-view line, and the entries after it are still looked at.

#include "editing/uRenameUnitHelper.h"
#include "platform/uDialogs.h"
#include "platform/uSysUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ota;

namespace {

namespace fs = std::filesystem;

// Runs the rename helper against a small hand-made host and compares, row by row, the error text,
// the files left on disk, the message lines, the number of questions asked and whether the real
// project entry was opened. The services hand out the group, the group its active project and the
// project its entries, while the unit is passed to the helper directly. Services and dialog
// handlers are installed through global setters, so each row sets them before Execute and clears
// them before its objects go.
class TNamedEditor : public TInterfacedObject<IOTAEditor> {
public:
    explicit TNamedEditor(const std::string& name) : FName(name) {}
    std::string GetFileName() override { return FName; }
    void Show() override {}

private:
    std::string FName;
};

// The unit renamed: its one file has an editor unless `NoEditor`; a save writes `NewName`.
class TUnit : public TInterfacedObject<IOTAModule> {
public:
    std::string Name, NewName;
    bool NoEditor = false;
    std::string GetFileName() override { return Name; }
    int32_t GetModuleFileCount() override { return 1; }
    TComPtr<IOTAEditor> GetModuleFileEditor(int32_t) override
    {
        // GetModuleFileCount still answers 1 in this case, so the caller is promised a file and
        // then gets an empty pointer for its editor.
        if (NoEditor)
            return {};
        return MakeInterfaced<TNamedEditor>(Name);
    }
    bool Save(bool, bool) override
    {
        // The temporary stream closes at the end of the statement, so the new file is complete
        // before Save returns. The old file is not touched here: a listing of "B.pas" alone
        // therefore means that something other than Save removed A.pas.
        std::ofstream(NewName) << "unit B;\nend.\n";
        Name = NewName;
        return true;
    }
};

// A project entry that records whether it was opened.
class TEntry : public TInterfacedObject<IOTAModuleInfo> {
public:
    std::string Name;
    bool Opened = false;
    std::string GetFileName() override { return Name; }
    TComPtr<IOTAModule> OpenModule() override
    {
        // Set although no module is returned, so that an entry that was tried and gave nothing can
        // be told from one that was passed over.
        Opened = true;
        return {};
    }
};

// The active project, with no source editor of its own; its entries as given (none included).
class TProject : public TInterfacedObject<IOTAProject> {
public:
    std::vector<TComPtr<IOTAModuleInfo>> Entries;
    std::string GetFileName() override { return "/src/P.dpr"; }
    int32_t GetModuleFileCount() override { return 0; }
    TComPtr<IOTAEditor> GetModuleFileEditor(int32_t) override { return {}; }
    bool Save(bool, bool) override { return false; }
    int32_t GetModuleCount() override { return int32_t(Entries.size()); }
    // An empty entry is returned as it is. An index outside the list throws std::out_of_range; a
    // negative one does too, since it becomes a huge size_t.
    TComPtr<IOTAModuleInfo> GetModule(int32_t index) override { return Entries.at(size_t(index)); }
    TComPtr<IOTAProjectOptions> GetProjectOptions() override { return {}; }
};

class TGroup : public TInterfacedObject<IOTAProjectGroup> {
public:
    TComPtr<IOTAProject> Active;
    std::string GetFileName() override { return "/src/G.bpg"; }
    int32_t GetModuleFileCount() override { return 0; }
    TComPtr<IOTAEditor> GetModuleFileEditor(int32_t) override { return {}; }
    bool Save(bool, bool) override { return false; }
    TComPtr<IOTAProject> GetActiveProject() override { return Active; }
};

// Module services that know the group alone, and a message view that records its lines.
class TServices : public TInterfacedObject<IOTAModuleServices, IOTAMessageServices> {
public:
    TComPtr<IOTAModule> Group;
    std::string Messages;
    TComPtr<IOTAModule> CurrentModule() override { return {}; }
    TComPtr<IOTAModule> FindModule(const std::string&) override { return {}; }
    int32_t GetModuleCount() override { return 1; }
    TComPtr<IOTAModule> GetModule(int32_t) override { return Group; }
    void AddToolMessage(const std::string& fileName, const std::string& text,
                        const std::string& prefix, int32_t line, int32_t column) override
    {
        // One line per message, as file:line:column prefix: text. The second row, for example,
        // expects "/src/P.dpr:0:0 Rename Unit: " followed by the text.
        Messages += fileName + ":" + std::to_string(line) + ":" + std::to_string(column) + " " +
                    prefix + ": " + text + "\n";
    }
};

std::string Listing(const fs::path& dir)
{
    std::string out;
    // Only these two names are looked for, in this order, so the result does not depend on how the
    // directory is enumerated. With both present it is "A.pas B.pas".
    for (const char* name : {"A.pas", "B.pas"})
        if (fs::exists(dir / name))
            out += (out.empty() ? "" : " ") + std::string(name);
    return out;
}

TEST(RenameUnitOverANoneHost, ReportsWhatTheHostDidNotGive)
{
    struct TRow {
        const char* name;
        bool noEditor;
        bool noneEntry;
        std::string error, listing, messages;
        bool secondEntryOpened;
    };
    const TRow rows[] = {
        {"the unit's file has no editor", true, false,
         "The IDE gave no editor for file 1 of @A.pas", "A.pas", "", false},
        {"a project entry is none", false, true, "", "B.pas",
         "/src/P.dpr:0:0 Rename Unit: The IDE gave no module for entry 1 of the project\n", true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        std::ofstream(root / "A.pas") << "unit A;\nend.\n";

        // The raw pointer reaches the test's own fields; the counted pointer beside it keeps the
        // object alive until the end of the row. The project, entry and unit are held the same
        // way.
        auto* services = new TServices;
        TComPtr<IOTAModuleServices> holdServices(services);
        auto* project = new TProject;
        TComPtr<IOTAProject> holdProject(project);
        auto* group = new TGroup;
        group->Active = holdProject;
        services->Group = TComPtr<IOTAModule>(group);
        auto* entry = new TEntry;
        entry->Name = (root / "C.pas").string();
        TComPtr<IOTAModuleInfo> holdEntry(entry);
        // The empty entry goes in first, so the real one has index 1 and the message, which counts
        // from 1, names entry 1 for index 0.
        if (row.noneEntry)
            project->Entries.push_back({});
        project->Entries.push_back(holdEntry);
        ota::SetBorlandIDEServices(static_cast<IOTAModuleServices*>(services));
        int questions = 0;
        platform::SetMessageBoxHandler([&](const std::string&, const std::string&, unsigned) {
            ++questions;
            return platform::IDYES;
        });
        platform::SetCursorHandler([](platform::TCursor) {});
        platform::SetProcessMessagesHandler([] {});

        auto* unit = new TUnit;
        TComPtr<IOTAModule> holdUnit(unit);
        unit->Name = (root / "A.pas").string();
        unit->NewName = (root / "B.pas").string();
        unit->NoEditor = row.noEditor;
        std::string error;
        try {
            lokset::TRenameUnitHelper(unit).Execute();
        } catch (const platform::Exception& e) {
            error = e.what();
        }
        std::string expected = row.error;
        // The directory is known only at run time, so `@` in the expected text stands for it:
        // "@A.pas" becomes the row's directory, a slash and "A.pas".
        if (const size_t at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, root.string() + "/");
        EXPECT_EQ(error, expected);
        EXPECT_EQ(Listing(root), row.listing);
        EXPECT_EQ(services->Messages, row.messages);
        // The missing editor must end the command before the user is asked anything; the other row
        // asks exactly once and is answered Yes.
        EXPECT_EQ(questions, row.noEditor ? 0 : 1);
        EXPECT_EQ(entry->Opened, row.secondEntryOpened);

        // The message box handler refers to this row's `questions`, so it has to be removed before
        // the row ends. The checks above are EXPECTs, which do not return early, so a mismatch
        // still reaches this cleanup.
        ota::SetBorlandIDEServices(nullptr);
        platform::SetMessageBoxHandler({});
        platform::SetCursorHandler({});
        platform::SetProcessMessagesHandler({});
    }
}

} // namespace

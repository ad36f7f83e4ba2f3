// The add-in's helper operations over a host: the workbench core with real files, and small
// stand-ins where a case needs what the core does not build (a counting reader, odd modules).

#include "tests/expert/uTestHost.h"

#include "ide/uIDEHelpers.h"
#include "platform/uSysUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace ota;
using testhost::THost;

namespace {

// Serves a text and records the offset of every GetText call.
class TCountingReader : public TInterfacedObject<IOTAEditReader> {
public:
    explicit TCountingReader(std::string text) : FText(std::move(text)) {}
    // The count is clamped to what is left, so with 4096 characters a call at 4096 copies nothing
    // and returns 0. The position must not lie beyond the end of the text, because
    // std::string::copy throws there.
    int32_t GetText(int32_t position, char* buffer, int32_t count) override
    {
        // Offsets are joined by single blanks with none in front, so reads at 0 and 4096 leave "0
        // 4096".
        Calls += (Calls.empty() ? "" : " ") + std::to_string(position);
        int32_t n = std::max(0, std::min(count, int32_t(FText.size()) - position));
        FText.copy(buffer, size_t(n), size_t(position));
        return n;
    }
    std::string Calls;

private:
    std::string FText;
};

// Implements IOTAEditor but not IOTASourceEditor, so a search for a source editor has to pass over
// it.
class TFakeEditor : public TInterfacedObject<IOTAEditor> {
public:
    explicit TFakeEditor(std::string name) : FName(std::move(name)) {}
    std::string GetFileName() override { return FName; }
    void Show() override {}

private:
    std::string FName;
};

// Found by a search for a source editor, but it has no text behind it: reader and writer are both
// none, so only its name can be checked.
class TFakeSourceEditor : public TInterfacedObject<IOTASourceEditor> {
public:
    explicit TFakeSourceEditor(std::string name) : FName(std::move(name)) {}
    std::string GetFileName() override { return FName; }
    void Show() override {}
    TComPtr<IOTAEditReader> CreateReader() override { return {}; }
    TComPtr<IOTAEditWriter> CreateUndoableWriter() override { return {}; }

private:
    std::string FName;
};

class TFakeModule : public TInterfacedObject<IOTAModule> {
public:
    // Filled by the test, in the order the helpers will see. An empty pointer in it plays a host
    // that gives no editor for that file.
    std::vector<TComPtr<IOTAEditor>> Editors;
    std::string GetFileName() override { return "Fake.pas"; }
    int32_t GetModuleFileCount() override { return int32_t(Editors.size()); }
    TComPtr<IOTAEditor> GetModuleFileEditor(int32_t index) override
    {
        // The index is not checked, so it must lie between 0 and GetModuleFileCount() - 1.
        return Editors[size_t(index)];
    }
    bool Save(bool, bool) override { return false; }
};

// A project known by its name alone, with no files, modules or options; enough to tell which
// project a lookup returned.
class TFakeProject : public TInterfacedObject<IOTAProject> {
public:
    explicit TFakeProject(std::string name) : FName(std::move(name)) {}
    std::string GetFileName() override { return FName; }
    int32_t GetModuleFileCount() override { return 0; }
    TComPtr<IOTAEditor> GetModuleFileEditor(int32_t) override { return {}; }
    bool Save(bool, bool) override { return false; }
    int32_t GetModuleCount() override { return 0; }
    TComPtr<IOTAModuleInfo> GetModule(int32_t) override { return {}; }
    TComPtr<IOTAProjectOptions> GetProjectOptions() override { return {}; }

private:
    std::string FName;
};

// A group whose active project is whatever `Active` gives, or what it throws.
class TFakeGroup : public TInterfacedObject<IOTAProjectGroup> {
public:
    TFakeGroup(std::string name, std::function<TComPtr<IOTAProject>()> active)
        : FName(std::move(name)), FActive(std::move(active))
    {
    }
    std::string GetFileName() override { return FName; }
    int32_t GetModuleFileCount() override { return 0; }
    TComPtr<IOTAEditor> GetModuleFileEditor(int32_t) override { return {}; }
    bool Save(bool, bool) override { return false; }
    // The callback runs anew on each call, so whatever it throws comes out of GetActiveProject
    // itself, inside the helper under test.
    TComPtr<IOTAProject> GetActiveProject() override { return FActive(); }

private:
    std::string FName;
    std::function<TComPtr<IOTAProject>()> FActive;
};

// A host of the module and action services only: its module list is given, FindModule never
// finds anything, and every call is recorded.
class TFakeServices : public TInterfacedObject<IOTAModuleServices, IOTAActionServices> {
public:
    // The order matters: the group lookup is expected to take the first project group in it.
    std::vector<TComPtr<IOTAModule>> Modules;
    // What OpenFile returns. Even when it is true no module is added, so a file can count as
    // opened and still not be found.
    bool OpenFileAnswer = true;
    // One line per FindModule, OpenFile and OpenProject call, in call order. The module list and
    // current module queries leave no line here.
    std::string Asked;

    TComPtr<IOTAModule> CurrentModule() override { return {}; }
    TComPtr<IOTAModule> FindModule(const std::string& fileName) override
    {
        Asked += "FindModule " + fileName + "\n";
        return {};
    }
    int32_t GetModuleCount() override { return int32_t(Modules.size()); }
    // at() throws std::out_of_range for a bad index, so a helper that runs past the count fails
    // the test instead of reading stray memory.
    TComPtr<IOTAModule> GetModule(int32_t index) override { return Modules.at(size_t(index)); }
    bool OpenFile(const std::string& fileName) override
    {
        Asked += "OpenFile " + fileName + "\n";
        return OpenFileAnswer;
    }
    bool OpenProject(const std::string& projectName, bool) override
    {
        Asked += "OpenProject " + projectName + "\n";
        return false;
    }
};

// Makes the fake the host for the scope of a test.
class TFakeHost {
public:
    TFakeHost() : Services(MakeInterfaced<TFakeServices>())
    {
        // The object implements two service interfaces, so the cast says through which of them it
        // is registered.
        ota::SetBorlandIDEServices(static_cast<IOTAModuleServices*>(Services.Get()));
    }
    // The destructor body runs before the members go, so the global host is cleared while Services
    // still holds its reference.
    ~TFakeHost() { ota::SetBorlandIDEServices(nullptr); }
    // The destructor clears the global host, so a copy going out of scope would take the host away
    // from the original.
    TFakeHost(const TFakeHost&) = delete;
    TFakeHost& operator=(const TFakeHost&) = delete;
    TComPtr<TFakeServices> Services;
};

// Gives a missing module a printable name, so that a table can state "nothing found" as the plain
// text "none".
std::string NameOf(IOTAModule* module)
{
    return module ? module->GetFileName() : "none";
}

// Collects the notices of the core as file names without folders, each followed by a blank. A
// second notice would give "Decls.pas Decls.pas ", so comparing the whole string checks the number
// and order of notices as well as the names.
class TShownRecorder : public workbench::TWorkbenchCore::TObserver {
public:
    void EditorShown(IOTAEditor* editor) override
    {
        Shown += std::filesystem::path(editor->GetFileName()).filename().string() + " ";
    }
    void CursorMoved(IOTAEditor* editor) override
    {
        Moved += std::filesystem::path(editor->GetFileName()).filename().string() + " ";
    }
    std::string Shown, Moved;
};

// Gives each test a temporary folder of its own, removed with the fixture, so files of the same
// name in different tests do not meet.
class IDEHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    std::string Write(const std::string& name, const std::string& text = "unit X;\r\nend.\r\n")
    {
        std::filesystem::path path = std::filesystem::path(FDir.path().toStdString()) / name;
        // Binary mode keeps the line ends exactly as given. The stream is a temporary, closed at
        // the end of the statement, so the text is in the file before a host opens it.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    QTemporaryDir FDir;
};

// The end of the text shows only in a chunk that comes back short of 4096. A text of exactly 4096
// therefore needs a second call, at 4096, which returns 0; one of 4095 is done after the first.
TEST(ReadEditorTextTest, ReadsUntilTheFirstShortChunk)
{
    struct Row {
        const char* name;
        size_t length;
        const char* calls;
    } rows[] = {
        {"empty", 0, "0"},
        {"one short chunk", 10, "0"},
        {"one byte short of a chunk", 4095, "0"},
        {"exactly one chunk", 4096, "0 4096"},
        {"one byte more", 4097, "0 4096"},
        {"exactly two chunks", 8192, "0 4096 8192"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text;
        // 4096 is no multiple of 26, so the second chunk starts with 'o' and not 'a'; a chunk read
        // twice or put in the wrong place changes the text.
        for (size_t i = 0; i < row.length; ++i)
            text += char('a' + i % 26);
        auto* reader = new TCountingReader(text);
        // Holds a reference for the whole row, because the recorded calls are read through the raw
        // pointer after the helper has returned.
        TComPtr<IOTAEditReader> hold(reader);
        EXPECT_EQ(lokset::ReadEditorText(reader), text);
        EXPECT_EQ(reader->Calls, row.calls);
    }
}

TEST_F(IDEHelpersTest, ReadEditorTextGivesTheBufferWithItsLineEnds)
{
    THost host;
    std::string file;
    // With two-character line ends the 600 lines come to 6490 characters, more than one chunk of
    // 4096, so the joint between chunks is tested on a real buffer too.
    for (int i = 0; i < 600; ++i)
        file += "x := " + std::to_string(i) + ";\n";
    host.Open(Write("Long.pas", file));
    TComPtr<IOTASourceEditor> editor = lokset::GetCurrentSourceEditor();
    ASSERT_TRUE(editor);
    std::string expected;
    // The file was written with bare line feeds, while the buffer is expected to give a carriage
    // return and line feed for each.
    for (int i = 0; i < 600; ++i)
        expected += "x := " + std::to_string(i) + ";\r\n";
    EXPECT_EQ(lokset::ReadEditorText(editor->CreateReader().Get()), expected);
}

TEST_F(IDEHelpersTest, CurrentEditorNeedsACurrentModuleOnly)
{
    THost host;
    TComPtr<IOTAModule> unit = host.Open(Write("Unit1.pas"));
    // Must be taken before the next Open, which puts the buffer of Other.inc on top.
    TComPtr<IOTAEditBuffer> unitBuffer = host.Core().TopBuffer();
    TComPtr<IOTAModule> other = host.Open(Write("Other.inc"));

    // From here the top buffer belongs to Unit1.pas while Other.inc is still the current module.
    // The helper must follow the buffer and not the module.
    host.Core().SetTopBuffer(unitBuffer.Get());
    TComPtr<IOTAEditor> editor = lokset::GetCurrentEditor();
    ASSERT_TRUE(editor) << "the front buffer of another module than the current one";
    EXPECT_EQ(std::filesystem::path(editor->GetFileName()).filename(), "Unit1.pas");

    // The top buffer is left as it was, so what makes both lookups come back empty is the missing
    // current module alone.
    host.Core().SetCurrentModule(nullptr);
    EXPECT_FALSE(lokset::GetCurrentEditor());
    EXPECT_FALSE(lokset::GetCurrentSourceEditor()) << "an edit buffer exists, no module is current";
}

TEST_F(IDEHelpersTest, OpenUnitFileOpensOnlyWhatIsNotOpenAndShowsTheSource)
{
    const std::string unit = Write("uMainForm.pas");
    // The form file lies next to the unit so that the module gets two editors, and the helper has
    // to choose the source one.
    Write("uMainForm.dfm", "object MainForm: TMainForm\r\nend\r\n");
    const std::string other = Write("Other.pas");

    THost host;
    TShownRecorder shown;
    host.Core().AddObserver(&shown);

    lokset::OpenUnitFile(unit);
    EXPECT_EQ(host.OpenFileCalls, 1);
    EXPECT_EQ(shown.Shown, "uMainForm.pas ") << "the first source editor of a unit with its form";

    // Puts another file in front, so that showing the unit again is a real change. This way of
    // opening does not add to OpenFileCalls, which is why 1 is still expected below.
    host.Open(other);
    // Drops the notices caused by opening the other file, so the next check sees those of the
    // helper alone.
    shown.Shown.clear();
    lokset::OpenUnitFile(unit);
    EXPECT_EQ(host.OpenFileCalls, 1) << "an open file is brought to front without opening it";
    EXPECT_EQ(shown.Shown, "uMainForm.pas ");

    shown.Shown.clear();
    lokset::OpenUnitFile(FDir.path().toStdString() + "/Missing.pas");
    // The host was asked, as the file was not open, and the failed attempt counts as a call.
    EXPECT_EQ(host.OpenFileCalls, 2);
    EXPECT_EQ(shown.Shown, "") << "nothing to show, nothing reported";
    // The recorder was declared after the host and is destroyed before it, so it has to be taken
    // off the core first.
    host.Core().RemoveObserver(&shown);
}

// The cursor goes to the place asked, in an editor opened for it or one open already, and the
// host hears of it so that its view follows.
TEST_F(IDEHelpersTest, OpenUnitFileAtSetsTheCursorOfTheSourceEditor)
{
    const std::string unit = Write("Decls.pas", "unit Decls;\r\ninterface\r\ntype\r\n  TFoo = "
                                                "class end;\r\nimplementation\r\nend.\r\n");
    THost host;
    TShownRecorder moved;
    host.Core().AddObserver(&moved);
    struct Row {
        const char* name;
        int32_t line, column;
        int32_t expectLine, expectColumn;
    } rows[] = {
        {"opened for it", 4, 3, 4, 3},
        {"open already", 2, 1, 2, 1},
        {"before the first line and column", 0, -5, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        moved.Moved.clear();
        lokset::OpenUnitFileAt(unit, row.line, row.column);
        TComPtr<IOTAEditBuffer> buffer = host.Core().TopBuffer();
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->GetFileName(), unit);
        const TOTAEditPos pos = buffer->GetTopView()->GetCursorPos();
        EXPECT_EQ(pos.Line, row.expectLine);
        EXPECT_EQ(pos.Col, row.expectColumn);
        // One notice for each call, also when the file was open already.
        EXPECT_EQ(moved.Moved, "Decls.pas ");
    }
    // Three calls, but only the first had to open the file.
    EXPECT_EQ(host.OpenFileCalls, 1);
    host.Core().RemoveObserver(&moved);
}

TEST_F(IDEHelpersTest, ModuleFileNamesAppendOneEntryPerEditor)
{
    const std::string unit = Write("uMainForm.pas");
    const std::string form = Write("uMainForm.dfm", "object MainForm: TMainForm\r\nend\r\n");
    THost host;
    TComPtr<IOTAModule> module = host.Open(unit);
    // The entry put in beforehand shows that the helper appends to the list and does not clear it.
    std::vector<std::string> names{"kept"};
    lokset::GetModuleFileNames(module.Get(), names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", unit, form}));
}

// A host may give none for a module's editor: the caller gets an error naming the file's place
// in the module, and nothing half listed.
TEST(ModuleFileNamesTest, AnEditorThatIsNoneIsAnError)
{
    auto* module = new TFakeModule;
    TComPtr<IOTAModule> hold(module);
    // The second editor is none. The message counts files from 1, so index 1 is reported as file
    // 2.
    module->Editors = {MakeInterfaced<TFakeEditor>("Fake.pas"), {}};
    std::vector<std::string> names{"kept"};
    try {
        lokset::GetModuleFileNames(module, names);
        ADD_FAILURE() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "The IDE gave no editor for file 2 of Fake.pas");
    }
    // The first editor was a good one, yet its name must not be in the list either: the caller's
    // list changes only when all editors were found.
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

TEST_F(IDEHelpersTest, ProjectGroupAndCurrentProject)
{
    THost host;
    host.Open(Write("Unit1.pas"));
    EXPECT_FALSE(lokset::GetProjectGroup()) << "a unit alone is in no group";
    EXPECT_FALSE(lokset::GetCurrentProject());

    const std::string program = Write("Demo.dpr", "program Demo;\r\nbegin\r\nend.\r\n");
    host.Open(program);
    TComPtr<IOTAProjectGroup> group = lokset::GetProjectGroup();
    ASSERT_TRUE(group) << "a project opened alone lands in a default group";
    TComPtr<IOTAProject> project = lokset::GetCurrentProject();
    ASSERT_TRUE(project);
    EXPECT_EQ(project->GetFileName(), program);
}

TEST(ProjectGroupTest, TheFirstGroupInModuleOrder)
{
    const TComPtr<IOTAModule> unit = MakeInterfaced<TFakeModule>();
    const TComPtr<IOTAModule> project = MakeInterfaced<TFakeProject>("P.dpr");
    // The return type is spelled out so that the lambda gives a module pointer, which the lists
    // below hold, and not one to the fake's own class.
    const auto group = [](const char* name) -> TComPtr<IOTAModule> {
        return MakeInterfaced<TFakeGroup>(name, [] { return TComPtr<IOTAProject>(); });
    };
    const TComPtr<IOTAModule> first = group("First.groupproj"), second = group("Second.bpg");
    struct TRow {
        const char* name;
        std::vector<TComPtr<IOTAModule>> modules;
        std::string expected;
    };
    // The last two rows swap the groups, so the result can only come from the position in the list
    // and not from the name or the extension.
    const TRow rows[] = {
        {"no modules", {}, "none"},
        {"no group among them", {unit, project}, "none"},
        {"a group after other modules", {unit, project, first}, "First.groupproj"},
        {"two groups", {unit, first, second}, "First.groupproj"},
        {"two groups the other way round", {second, project, first}, "Second.bpg"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new host for each row, so no module list is carried over to the next.
        TFakeHost host;
        host.Services->Modules = row.modules;
        EXPECT_EQ(NameOf(lokset::GetProjectGroup().Get()), row.expected);
    }
}

TEST(ProjectGroupTest, AnErrorOfTheActiveProjectIsNoProject)
{
    const TComPtr<IOTAProject> project = MakeInterfaced<TFakeProject>("P.dpr");
    const TComPtr<IOTAProject> other = MakeInterfaced<TFakeProject>("Q.dpr");
    using TActive = std::function<TComPtr<IOTAProject>()>;
    const TActive none = [] { return TComPtr<IOTAProject>(); };
    struct TRow {
        const char* name;
        std::vector<TActive> groups; // the active project of each group, in module order
        std::string expected;
    };
    // The row "the first group decides" has a second group with Q.dpr active, yet expects none:
    // the search does not go on to a later group. Throwing 42 covers a value that is no exception
    // class, which only a catch-all handler stops.
    const TRow rows[] = {
        {"no group", {}, "none"},
        {"the group's active project", {[&] { return project; }}, "P.dpr"},
        {"a group without an active project", {none}, "none"},
        {"the first group decides", {none, [&] { return other; }}, "none"},
        {"an error of the platform",
         {[]() -> TComPtr<IOTAProject> { throw platform::Exception("No active project"); }},
         "none"},
        {"an interface error",
         {[]() -> TComPtr<IOTAProject> { throw EIntfCastError("cast"); }},
         "none"},
        {"anything else thrown", {[]() -> TComPtr<IOTAProject> { throw 42; }}, "none"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TFakeHost host;
        // Every group gets the same name, because the rows differ only in what their active
        // project gives.
        for (const TActive& active : row.groups)
            host.Services->Modules.push_back(MakeInterfaced<TFakeGroup>("G.groupproj", active));
        TComPtr<IOTAProject> found;
        // Assigned inside the macro so that the result outlives it; if something is thrown, found
        // stays empty and the failure is reported without ending the loop.
        EXPECT_NO_THROW(found = lokset::GetCurrentProject());
        EXPECT_EQ(NameOf(found.Get()), row.expected);
    }
}

TEST(OpenUnitFileTest, AFileTheHostOpensButCannotFindIsLeftAlone)
{
    struct TRow {
        const char* name;
        bool opens;
        std::string asked;
    };
    // The log pins the order of calls: look for the file, open it if it is not there, look again.
    // The second search comes only after OpenFile has returned true, and when it finds nothing the
    // helper ends quietly.
    const TRow rows[] = {
        {"opened, then not found", true, "FindModule A.pas\nOpenFile A.pas\nFindModule A.pas\n"},
        {"not opened", false, "FindModule A.pas\nOpenFile A.pas\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TFakeHost host;
        host.Services->OpenFileAnswer = row.opens;
        EXPECT_NO_THROW(lokset::OpenUnitFile("A.pas"));
        EXPECT_EQ(host.Services->Asked, row.asked);
    }
}

TEST(GetSourceEditorTest, FirstSourceEditorOfTheModule)
{
    auto* module = new TFakeModule();
    // Keeps the module alive through the calls below, while the raw pointer serves to change its
    // editors between them.
    TComPtr<IOTAModule> hold(module);
    EXPECT_FALSE(lokset::GetSourceEditor(module)) << "no editors";
    // The form editor comes first, so taking the editor at index 0 would be wrong, and two source
    // editors follow to show that the earlier one wins.
    module->Editors = {MakeInterfaced<TFakeEditor>("Form.dfm"),
                       MakeInterfaced<TFakeSourceEditor>("First.pas"),
                       MakeInterfaced<TFakeSourceEditor>("Second.pas")};
    TComPtr<IOTASourceEditor> editor = lokset::GetSourceEditor(module);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->GetFileName(), "First.pas");
    // Leaves Form.dfm alone in the list.
    module->Editors.resize(1);
    EXPECT_FALSE(lokset::GetSourceEditor(module)) << "only a form editor";
}

TEST(GetSourceEditorTest, WithoutModuleTheAssertionFails)
{
    try {
        lokset::GetSourceEditor(nullptr);
        ADD_FAILURE() << "no assertion";
    } catch (const platform::EAssertionFailed& e) {
        EXPECT_EQ(e.UnitName(), "uIDEHelpers");
        // The line number is a fixed part of the expected error, as are the unit name and the
        // text, so changing any of them in the helper's assertion fails this test.
        EXPECT_EQ(e.Line(), 149);
        EXPECT_STREQ(e.what(), "Assertion failure (uIDEHelpers.pas, line 149)");
    }
}

TEST_F(IDEHelpersTest, AddToolMessagePassesItsArgumentsUnchanged)
{
    {
        // No host at all: nothing happens, nothing fails.
        ota::SetBorlandIDEServices(nullptr);
        EXPECT_NO_THROW(lokset::AddToolMessage("a.pas", "text", "Rename Unit", 1, 2));
    }
    THost host;
    // Line and column 0 must arrive as 0; unlike the cursor position in OpenUnitFileAt, they are
    // not raised to 1.
    lokset::AddToolMessage("dir/Unit1.pas", "Replaced Unit1 with Main", "Rename Unit", 0, 0);
    lokset::AddToolMessage("dir/Unit2.pas", "Replaced Unit1 with Main", "Rename Unit", 12, 7);
    std::string text;
    // The prefix is the third argument of the call but is written first here, so arguments that
    // were mixed up on the way show in the text.
    for (const workbench::TToolMessage& m : host.Core().Messages())
        text += m.Prefix + "|" + m.FileName + "|" + m.Text + "|" + std::to_string(m.Line) + "|" +
                std::to_string(m.Column) + "\n";
    EXPECT_EQ(text, "Rename Unit|dir/Unit1.pas|Replaced Unit1 with Main|0|0\n"
                    "Rename Unit|dir/Unit2.pas|Replaced Unit1 with Main|12|7\n");
}

} // namespace

// Files changed on disk behind the core's buffers by another program: an unmodified buffer takes
// the file's text as one undo step, a modified one is asked about before any save over it (both
// answers), a deleted file is said so and its text kept, and a save with nothing changed on disk
// asks nothing.

#include "uCoreTestUtil.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

namespace workbench::test {
namespace {

// Writes `bytes` over `path` as another program's atomic save does: a new file renamed over it.
void ReplaceFile(const fs::path& path, const std::string& bytes)
{
    const fs::path temporary = path.string() + ".other";
    WriteAll(temporary, bytes);
    fs::rename(temporary, path);
}

// Writes `bytes` (of the file's own size) into the file in place and puts its time back, so that
// only its content tells that it changed.
void RewriteKeepingTime(const fs::path& path, const std::string& bytes)
{
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_EQ(bytes.size(), size_t(before.st_size));
    {
        std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out << bytes;
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class CoreDiskChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        FCore.SetDiskChangeQuestion([this](const std::string& fileName) {
            FAsked.push_back(fileName);
            return FAnswer;
        });
        FCore.SetDiskChangeReport([this](const std::string& message) { FTold.push_back(message); });
    }

    ota::TComPtr<ota::IOTAModule> Open(const std::string& name, const std::string& text)
    {
        WriteAll(FDir.Path() / name, text);
        auto module = FCore.OpenFile(FDir / name);
        EXPECT_TRUE(module) << name;
        return module;
    }

    // Types `text` at the start of the module's source, as the editor does.
    static void Type(ota::IOTAModule* module, const std::string& text)
    {
        EditBufferOf(module)->ReplaceTyped(0, 0, text, false);
    }

    TTempDir FDir;
    TWorkbenchCore FCore;
    TDiskChangeAnswer FAnswer = TDiskChangeAnswer::daKeepMine;
    std::vector<std::string> FAsked, FTold;
};

TEST_F(CoreDiskChange, AnUnmodifiedBufferTakesTheFileAsOneUndoStepWithItsLineEnds)
{
    const std::string before = "unit A;\n\ninterface\n\nimplementation\n\nend.\n";
    const std::string after = "unit A;\r\n\r\ninterface\r\n\r\nuses B;\r\n\r\nimplementation\r\n"
                              "\r\nend.\r\n";
    auto module = Open("A.pas", before);
    TEditBuffer* buffer = EditBufferOf(module.Get());
    // What an add-in holds across the reload stays valid and sees the new text.
    ota::TComPtr<ota::IOTAEditor> editor = module->GetModuleFileEditor(0);
    auto source = ota::As<ota::IOTASourceEditor>(editor);
    ota::TComPtr<ota::IOTAEditReader> reader = source->CreateReader();

    ReplaceFile(FDir.Path() / "A.pas", after);
    ASSERT_TRUE(FCore.CheckFilesOnDisk());
    EXPECT_TRUE(FAsked.empty());
    EXPECT_EQ(Visible(buffer->FileBytes()), Visible(after));
    EXPECT_FALSE(buffer->Modified());
    char head[16] = {};
    EXPECT_EQ(reader->GetText(0, head, 15), 15);
    EXPECT_EQ(Visible(head), Visible("unit A;\r\n\r\ninte"));
    EXPECT_EQ(FCore.FindModule(FDir / "A.pas").Get(), module.Get());
    EXPECT_EQ(module->GetModuleFileEditor(0).Get(), editor.Get());

    // One step back is the text before the reload, line ends as they were; it differs from disk.
    ASSERT_TRUE(buffer->Undo());
    EXPECT_EQ(Visible(buffer->FileBytes()), Visible(before));
    EXPECT_TRUE(buffer->Modified());
    EXPECT_FALSE(buffer->CanUndo());
    ASSERT_TRUE(buffer->Redo());
    EXPECT_EQ(Visible(buffer->FileBytes()), Visible(after));
    EXPECT_FALSE(buffer->Modified());

    // A save now writes the reloaded text and asks nothing.
    ASSERT_TRUE(FCore.SaveModule(module.Get()));
    EXPECT_EQ(ReadAll(FDir.Path() / "A.pas"), after);
    EXPECT_TRUE(FAsked.empty());
}

TEST_F(CoreDiskChange, AModifiedBufferIsAskedAboutBeforeASaveOverTheChangedFile)
{
    const std::string before = "unit A;\nuses Greeting;\nend.\n";
    const std::string theirs = "unit A;\nuses Hello;\nend.\n";
    struct TCase {
        const char* name;
        TDiskChangeAnswer answer;
        std::string onDisk, inBuffer, afterUndo;
    } const cases[] = {
        {"keep mine: the save writes the buffer over their file", TDiskChangeAnswer::daKeepMine,
         "{x}" + before, "{x}" + before, before},
        {"reload: their file stays, the buffer takes it, Undo brings the typing back",
         TDiskChangeAnswer::daReload, theirs, theirs, "{x}" + before},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        FAsked.clear();
        auto module = Open("A.pas", before);
        Type(module.Get(), "{x}");
        ReplaceFile(FDir.Path() / "A.pas", theirs);
        FAnswer = c.answer;
        std::string error;
        EXPECT_TRUE(FCore.SaveModule(module.Get(), &error)) << error;
        EXPECT_EQ(FAsked, std::vector<std::string>{FDir / "A.pas"});
        TEditBuffer* buffer = EditBufferOf(module.Get());
        EXPECT_EQ(Visible(ReadAll(FDir.Path() / "A.pas")), Visible(c.onDisk));
        EXPECT_EQ(Visible(buffer->FileBytes()), Visible(c.inBuffer));
        EXPECT_FALSE(buffer->Modified());
        // Asked once: the next save finds the disk as the buffer left it.
        EXPECT_TRUE(FCore.SaveModule(module.Get(), &error)) << error;
        EXPECT_EQ(FAsked.size(), 1u);
        ASSERT_TRUE(buffer->Undo());
        EXPECT_EQ(Visible(buffer->FileBytes()), Visible(c.afterUndo));
        FCore.CloseAll();
    }
}

TEST_F(CoreDiskChange, SaveAllAsksAboutEachModifiedFileChangedOnDisk)
{
    auto a = Open("A.pas", "unit A;\nend.\n");
    auto b = Open("B.pas", "unit B;\nend.\n");
    Open("C.pas", "unit C;\nend.\n");
    Type(a.Get(), "{a}");
    Type(b.Get(), "{b}");
    ReplaceFile(FDir.Path() / "A.pas", "unit A; { theirs }\nend.\n");
    ReplaceFile(FDir.Path() / "C.pas", "unit C; { theirs }\nend.\n"); // unmodified: not written
    FAnswer = TDiskChangeAnswer::daReload;
    std::string error;
    ASSERT_TRUE(FCore.SaveAll(&error)) << error;
    EXPECT_EQ(FAsked, std::vector<std::string>{FDir / "A.pas"});
    EXPECT_EQ(ReadAll(FDir.Path() / "A.pas"), "unit A; { theirs }\nend.\n");
    EXPECT_EQ(ReadAll(FDir.Path() / "B.pas"), "{b}unit B;\nend.\n");
    EXPECT_EQ(ReadAll(FDir.Path() / "C.pas"), "unit C; { theirs }\nend.\n");
}

TEST_F(CoreDiskChange, ASaveAsksNothingWhenTheFileIsAsItWasOrOnlyTouched)
{
    auto module = Open("A.pas", "unit A;\nend.\n");
    std::string error;
    for (int round = 0; round < 3; ++round) {
        Type(module.Get(), "{x}");
        ASSERT_TRUE(FCore.SaveModule(module.Get(), &error)) << error; // after its own save too
    }
    // Touched by another program, same bytes: a new time, nothing to ask.
    const fs::path path = FDir.Path() / "A.pas";
    ReplaceFile(path, ReadAll(path));
    Type(module.Get(), "{y}");
    ASSERT_TRUE(FCore.SaveModule(module.Get(), &error)) << error;
    EXPECT_TRUE(FAsked.empty());
    EXPECT_TRUE(FCore.CheckFilesOnDisk());
    EXPECT_TRUE(FAsked.empty());
    EXPECT_EQ(ReadAll(path), "{y}{x}{x}{x}unit A;\nend.\n");
}

TEST_F(CoreDiskChange, ASaveComparesTheContentWhenSizeAndTimeAreUnchanged)
{
    auto module = Open("A.pas", "unit A;\nuses Greeting;\nend.\n");
    Type(module.Get(), "{x}");
    RewriteKeepingTime(FDir.Path() / "A.pas", "unit A;\nuses Hello_AB;\nend.\n");
    // The look on focus goes by size and time alone; the save reads the file.
    ASSERT_TRUE(FCore.CheckFilesOnDisk());
    EXPECT_TRUE(FAsked.empty());
    FAnswer = TDiskChangeAnswer::daReload;
    ASSERT_TRUE(FCore.SaveModule(module.Get()));
    EXPECT_EQ(FAsked, std::vector<std::string>{FDir / "A.pas"});
    EXPECT_EQ(ReadAll(FDir.Path() / "A.pas"), "unit A;\nuses Hello_AB;\nend.\n");
}

TEST_F(CoreDiskChange, AChangeSeenOnFocusIsAskedOnceAndKeepMineLeavesTheBufferModified)
{
    auto module = Open("A.pas", "unit A;\nend.\n");
    Type(module.Get(), "{x}");
    ReplaceFile(FDir.Path() / "A.pas", "unit A; { theirs }\nend.\n");
    ASSERT_TRUE(FCore.CheckFilesOnDisk());
    ASSERT_TRUE(FCore.CheckFilesOnDisk({FDir / "A.pas"}, true)); // a watch's event after it
    EXPECT_EQ(FAsked, std::vector<std::string>{FDir / "A.pas"});
    TEditBuffer* buffer = EditBufferOf(module.Get());
    EXPECT_EQ(buffer->Text(), "{x}unit A;\r\nend.\r\n");
    // Undone back to what was loaded, the text is still not what is on disk.
    ASSERT_TRUE(buffer->Undo());
    EXPECT_TRUE(buffer->Modified());
    // The user has seen their change and kept theirs: the save writes it, asking nothing more.
    ASSERT_TRUE(FCore.SaveModule(module.Get()));
    EXPECT_EQ(FAsked.size(), 1u);
    EXPECT_EQ(ReadAll(FDir.Path() / "A.pas"), "unit A;\nend.\n");
}

TEST_F(CoreDiskChange, AQuestionIsNeverAskedWithinAnotherOne)
{
    auto a = Open("A.pas", "unit A;\nend.\n");
    auto b = Open("B.pas", "unit B;\nend.\n");
    Type(a.Get(), "{a}");
    Type(b.Get(), "{b}");
    ReplaceFile(FDir.Path() / "A.pas", "unit A; { theirs }\nend.\n");
    ReplaceFile(FDir.Path() / "B.pas", "unit B; { theirs }\nend.\n");
    bool nested = true;
    FCore.SetDiskChangeQuestion([&](const std::string& fileName) {
        FAsked.push_back(fileName);
        // A watch's event or the focus coming back while the box is open.
        nested = FCore.CheckFilesOnDisk();
        return TDiskChangeAnswer::daKeepMine;
    });
    ASSERT_TRUE(FCore.CheckFilesOnDisk());
    EXPECT_FALSE(nested);
    EXPECT_EQ(FAsked, (std::vector<std::string>{FDir / "A.pas", FDir / "B.pas"}));
}

TEST_F(CoreDiskChange, ADeletedFileIsSaidSoOnceAndItsTextKept)
{
    const std::string text = "unit A;\nend.\n";
    // Found on focus: told, kept, marked modified; the save writes it again.
    {
        auto module = Open("A.pas", text);
        fs::remove(FDir.Path() / "A.pas");
        ASSERT_TRUE(FCore.CheckFilesOnDisk());
        ASSERT_TRUE(FCore.CheckFilesOnDisk());
        ASSERT_EQ(FTold.size(), 1u);
        EXPECT_EQ(FTold.front(), "A.pas was deleted on disk. Its text stays open in the editor, "
                                 "marked modified: save it to write the file again.");
        EXPECT_TRUE(EditBufferOf(module.Get())->Modified());
        EXPECT_EQ(FCore.FindModule(FDir / "A.pas").Get(), module.Get());
        ASSERT_TRUE(FCore.SaveModule(module.Get()));
        EXPECT_EQ(ReadAll(FDir.Path() / "A.pas"), text);
        FCore.CloseAll();
    }
    // Found by the save: that save writes nothing and says why; the next one writes it.
    {
        auto module = Open("A.pas", text);
        Type(module.Get(), "{x}");
        fs::remove(FDir.Path() / "A.pas");
        std::string error;
        EXPECT_FALSE(FCore.SaveModule(module.Get(), &error));
        EXPECT_EQ(error, "A.pas was deleted on disk, so it was not saved. Its text stays open in "
                         "the editor: save again to write the file anew.");
        EXPECT_FALSE(fs::exists(FDir.Path() / "A.pas"));
        EXPECT_EQ(EditBufferOf(module.Get())->Text(), "{x}unit A;\r\nend.\r\n");
        ASSERT_TRUE(FCore.SaveModule(module.Get(), &error)) << error;
        EXPECT_EQ(ReadAll(FDir.Path() / "A.pas"), "{x}" + text);
    }
    EXPECT_TRUE(FAsked.empty());
    EXPECT_EQ(FTold.size(), 1u);
}

TEST_F(CoreDiskChange, WithoutAQuestionAChangedFileIsNeverSavedOver)
{
    FCore.SetDiskChangeQuestion({});
    auto module = Open("A.pas", "unit A;\nend.\n");
    Type(module.Get(), "{x}");
    ReplaceFile(FDir.Path() / "A.pas", "unit A; { theirs }\nend.\n");
    std::string error;
    EXPECT_FALSE(FCore.SaveAll(&error));
    EXPECT_EQ(error, "\"" + FDir / "A.pas" + "\"" +
                         " has changed on disk since it was read: it is not saved over, so that "
                         "the other change is not lost");
    EXPECT_EQ(ReadAll(FDir.Path() / "A.pas"), "unit A; { theirs }\nend.\n");
    EXPECT_TRUE(EditBufferOf(module.Get())->Modified());
}

TEST_F(CoreDiskChange, AReloadWaitsForAWriterAtWork)
{
    auto module = Open("A.pas", "unit A;\nend.\n");
    auto source = ota::As<ota::IOTASourceEditor>(module->GetModuleFileEditor(0));
    ReplaceFile(FDir.Path() / "A.pas", "unit A; { theirs }\nend.\n");
    {
        ota::TComPtr<ota::IOTAEditWriter> writer = source->CreateUndoableWriter();
        ASSERT_TRUE(FCore.CheckFilesOnDisk());
        EXPECT_EQ(EditBufferOf(module.Get())->Text(), "unit A;\r\nend.\r\n");
        writer->Insert("{w}");
    }
    // Its change made the buffer modified: now the user is asked.
    FAnswer = TDiskChangeAnswer::daReload;
    ASSERT_TRUE(FCore.CheckFilesOnDisk());
    EXPECT_EQ(FAsked, std::vector<std::string>{FDir / "A.pas"});
    EXPECT_EQ(EditBufferOf(module.Get())->Text(), "unit A; { theirs }\r\nend.\r\n");
}

TEST_F(CoreDiskChange, AProjectOpenedAgainShowsItsFilesAsTheyAreOnDisk)
{
    const std::string lpi = ReadAll(RepoRoot() + "/examples/lazarus/console/Greeter.lpi");
    fs::copy(RepoRoot() + "/examples/lazarus/console", FDir.Path(), fs::copy_options::recursive);
    const std::string project = FDir / "Greeter.lpi";
    ASSERT_TRUE(FCore.OpenProject(project, true));
    auto module = ota::As<ota::IOTAProject>(FCore.FindModule(project));
    ASSERT_TRUE(module);
    const int32_t units = module->GetModuleCount();

    // Another program adds a unit to the project file and changes the program.
    const size_t units_end = lpi.find("</Units>");
    ASSERT_NE(units_end, std::string::npos);
    std::string changed = lpi;
    changed.insert(units_end, "  <Unit><Filename Value=\"extra.pas\"/><IsPartOfProject "
                              "Value=\"True\"/></Unit>\n    ");
    ReplaceFile(FDir.Path() / "Greeter.lpi", changed);
    const std::string program = ReadAll(FDir.Path() / "Greeter.lpr") + "{ theirs }\n";
    ReplaceFile(FDir.Path() / "Greeter.lpr", program);

    ASSERT_TRUE(FCore.OpenFile(FDir / "Greeter.lpr"));
    EXPECT_EQ(module->GetModuleCount(), units + 1);
    EXPECT_EQ(module->GetModule(units)->GetFileName(), FDir / "extra.pas");
    EXPECT_EQ(EditBufferOf(module.Get())->FileBytes(), program);
    EXPECT_TRUE(FAsked.empty());

    // Modified, it is asked about.
    Type(module.Get(), "{x}");
    ReplaceFile(FDir.Path() / "Greeter.lpr", program + "{ again }\n");
    FAnswer = TDiskChangeAnswer::daReload;
    ASSERT_TRUE(FCore.OpenProject(project, true));
    EXPECT_EQ(FAsked, std::vector<std::string>{FDir / "Greeter.lpr"});
    EXPECT_EQ(EditBufferOf(module.Get())->FileBytes(), program + "{ again }\n");
}

} // namespace
} // namespace workbench::test

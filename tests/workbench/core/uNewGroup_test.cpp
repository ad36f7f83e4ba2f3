// Opening a project or group that replaces the open project group: the close question asked
// about each modified module to close, what each answer does, and an open project moved into a
// new default group of its own.

#include "uCoreTestUtil.h"

#include <functional>

namespace workbench::test {
namespace {

// Kept as constants because the tests compare the files on disk with them byte by byte, CR LF ends
// included.
const char* const PText = "program P;\r\nuses\r\n  A in 'A.pas';\r\nbegin\r\nend.\r\n";
const char* const QText = "program Q;\r\nbegin\r\nend.\r\n";
// A Pascal comment, so a source with it at the front is still valid. Found at the start of a file
// on disk, it shows that the edit was saved.
const char* const Edit = "{edited}";

class NewGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteAll(FDir.Path() / "P.dpr", PText);
        WriteAll(FDir.Path() / "Q.dpr", QText);
        WriteAll(FDir.Path() / "R.dpr", "program R;\r\nbegin\r\nend.\r\n");
        WriteAll(FDir.Path() / "A.pas", "unit A;\r\ninterface\r\nimplementation\r\nend.\r\n");
        WriteAll(FDir.Path() / "G.bpg",
                 "PROJECTS = P.exe Q.exe\n\nP.exe: P.dpr\n  $(DCC)\n\nQ.exe: Q.dpr\n  $(DCC)\n");
        WriteAll(FDir.Path() / "H.bpg", "PROJECTS = R.exe\n\nR.exe: R.dpr\n  $(DCC)\n");
    }

    /// Answers the close question with `answer`, recording each question as "[P.dpr Q.dpr]",
    /// the files of the modules it asked about.
    void Answer(TCloseAnswer answer)
    {
        // `answer` is captured by value because the question is asked long after Answer has
        // returned.
        FCore.SetCloseQuestion([this, answer](const std::vector<ota::IOTAModule*>& modules) {
            std::string files;
            for (ota::IOTAModule* module : modules)
                files += (files.empty() ? "" : " ") + Rel(module->GetFileName(), Base());
            FAsked += "[" + files + "]";
            return answer;
        });
    }

    /// `Edit` typed at the start of the module's source, through the contract.
    void EditSource(const char* file)
    {
        auto module = FCore.FindModule(FDir / file);
        // A failed ASSERT leaves only this helper; the calling test goes on and then fails on its
        // own checks.
        ASSERT_TRUE(module) << file;
        auto writer =
            ota::As<ota::IOTASourceEditor>(module->GetModuleFileEditor(0))->CreateUndoableWriter();
        writer->Insert(Edit);
    }

    /// The module list in order: "G.bpg (P.dpr Q.dpr), P.dpr *, A.pas", `*` for a modified one.
    std::string Modules()
    {
        std::string r;
        for (int32_t i = 0; i < FCore.ModuleCount(); ++i) {
            auto m = FCore.Module(i);
            r += (r.empty() ? "" : ", ") + Rel(m->GetFileName(), Base());
            // A group is followed by its projects in parentheses, and the projects also appear as
            // modules of their own. This shows both who belongs to the group and what is open.
            if (TWorkbenchCore::KindOf(m.Get()) == TModuleKind::mkProjectGroup) {
                std::string projects;
                for (const auto& p : FCore.ProjectsOf(m.Get()))
                    projects += (projects.empty() ? "" : " ") + Rel(p->GetFileName(), Base());
                r += " (" + projects + ")";
            }
            // One star is enough for a module, however many of its files are modified, so the loop
            // stops at the first. A file may have no edit buffer, hence the null check.
            for (int32_t k = 0; k < m->GetModuleFileCount(); ++k)
                if (TEditBuffer* b = EditBufferOf(m.Get(), k); b && b->Modified()) {
                    r += " *";
                    break;
                }
        }
        return r;
    }

    std::string Base() const { return FDir.Path().string(); }
    std::string Current()
    {
        auto m = FCore.CurrentModule();
        return m ? Rel(m->GetFileName(), Base()) : "none";
    }
    // Goes through the action services, which return no error text; the tests read it from
    // FCore.LastError().
    bool OpenProject(const char* file, bool newGroup)
    {
        return ota::As<ota::IOTAActionServices>(FCore.Services())
            ->OpenProject(FDir / file, newGroup);
    }

    // Declared before FCore, so it is destroyed after it and the folder is still there while the
    // core shuts down.
    TTempDir FDir;
    TWorkbenchCore FCore;
    // Each question is appended, so a second one would show as another pair of brackets and fail
    // the comparison. That is how "asked once" is checked.
    std::string FAsked;
};

TEST_F(NewGroupTest, TheModifiedProjectsAreAskedAboutOnceBeforeTheGroupCloses)
{
    // G.bpg is open with both projects and the unit A edited; R.dpr opens in a new group.
    struct TRow {
        const char* name;
        TCloseAnswer answer;
        // Makes P.dpr read-only, so that saving it fails although the answer was yes.
        bool readOnlyP;
        bool opens;
        const char* asked;
        const char* modules;
        bool savedP, savedQ;
        const char* error; // %R and %P stand for the full paths of R.dpr and P.dpr
    };
    // A.pas is modified too but belongs to no project that closes as a module, so it is neither
    // asked about nor closed. In the last row Q.dpr stays unsaved as well: the save of P.dpr fails
    // first and the whole opening is given up.
    const TRow rows[] = {
        {"yes: each saved, then closed", TCloseAnswer::caYes, false, true, "[P.dpr Q.dpr]",
         "A.pas *, ProjectGroup1.groupproj (R.dpr), R.dpr", true, true, ""},
        {"no: the edits dropped", TCloseAnswer::caNo, false, true, "[P.dpr Q.dpr]",
         "A.pas *, ProjectGroup1.groupproj (R.dpr), R.dpr", false, false, ""},
        {"cancel: nothing closed, nothing more asked", TCloseAnswer::caCancel, false, false,
         "[P.dpr Q.dpr]", "G.bpg (P.dpr Q.dpr), P.dpr *, Q.dpr *, A.pas *", false, false,
         "Opening \"%R\" was cancelled"},
        {"yes, but the save fails: as cancel", TCloseAnswer::caYes, true, false, "[P.dpr Q.dpr]",
         "G.bpg (P.dpr Q.dpr), P.dpr *, Q.dpr *, A.pas *", false, false,
         "Cannot write \"%P\": the file is read-only; opening \"%R\" was cancelled"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        FAsked.clear();
        FCore.CloseAll();
        // An earlier row may have saved its edits, so the original texts are put back before the
        // group is opened again.
        WriteAll(FDir.Path() / "P.dpr", PText);
        WriteAll(FDir.Path() / "Q.dpr", QText);
        // Set once the text is in place, because mode 0444 is there to refuse writing.
        fs::permissions(FDir.Path() / "P.dpr", row.readOnlyP ? fs::perms(0444) : fs::perms(0644));
        ASSERT_TRUE(FCore.OpenFile(FDir / "G.bpg"));
        // Opened last, so A.pas is in front. When the opening is refused it must still be the
        // current module.
        ASSERT_TRUE(FCore.OpenFile(FDir / "A.pas"));
        EditSource("P.dpr");
        EditSource("Q.dpr");
        EditSource("A.pas");
        Answer(row.answer);

        EXPECT_EQ(OpenProject("R.dpr", true), row.opens);
        EXPECT_EQ(FAsked, row.asked);
        EXPECT_EQ(Modules(), row.modules);
        // The file starts with the edit only when the row expects it saved; otherwise it must
        // equal the original text exactly.
        EXPECT_EQ(ReadAll(FDir.Path() / "P.dpr"), (row.savedP ? Edit : "") + std::string(PText));
        EXPECT_EQ(ReadAll(FDir.Path() / "Q.dpr"), (row.savedQ ? Edit : "") + std::string(QText));
        std::string error = row.error;
        // The folder is known only at run time, so the marks are replaced here. 2 is the length of
        // a mark, and each occurs at most once in a message.
        for (const auto& [mark, file] : {std::pair{"%R", "R.dpr"}, std::pair{"%P", "P.dpr"}})
            if (size_t at = error.find(mark); at != std::string::npos)
                error.replace(at, 2, FDir / file);
        EXPECT_EQ(FCore.LastError(), error);
        EXPECT_EQ(Current(), row.opens ? "R.dpr" : "A.pas");
    }
    fs::permissions(FDir.Path() / "P.dpr", fs::perms(0644));
}

// Answer is not called in this test, so the core has no one to ask. It must then refuse to open
// rather than drop the edits.
TEST_F(NewGroupTest, WithoutAQuestionAModifiedModuleIsNeverDropped)
{
    struct TRow {
        const char* name;
        // Three ways into the core that would each replace the open group; all have to give the
        // same refusal.
        std::function<bool(TWorkbenchCore&, std::string*)> open;
        const char* opened;
    };
    const std::string dir = Base();
    const TRow rows[] = {
        {"a project in a new group",
         [&](TWorkbenchCore& core, std::string* error) {
             return core.OpenProject(dir + "/R.dpr", true, error);
         },
         "R.dpr"},
        {"a project opened as a file",
         [&](TWorkbenchCore& core, std::string* error) {
             return bool(core.OpenFile(dir + "/R.dpr", error));
         },
         "R.dpr"},
        {"another group",
         [&](TWorkbenchCore& core, std::string* error) {
             return core.OpenProject(dir + "/H.bpg", false, error);
         },
         "H.bpg"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        FCore.CloseAll();
        // The row before ended by saving the edited Q.dpr, so the file is reset here. Without that
        // the comparison with QText would fail from the second row on.
        WriteAll(FDir.Path() / "Q.dpr", QText);
        ASSERT_TRUE(FCore.OpenFile(FDir / "G.bpg"));
        EditSource("Q.dpr");
        std::string error;
        EXPECT_FALSE(row.open(FCore, &error));
        EXPECT_EQ(error, "Cannot open \"" + (FDir / row.opened) + "\": \"" + (FDir / "Q.dpr") +
                             "\" has unsaved changes and would be closed");
        EXPECT_EQ(Modules(), "G.bpg (P.dpr Q.dpr), P.dpr, Q.dpr *");
        EXPECT_EQ(ReadAll(FDir.Path() / "Q.dpr"), QText);

        // Saved, nothing stands in the way (the command-line tool's case).
        ASSERT_TRUE(FCore.SaveModule(FCore.FindModule(FDir / "Q.dpr").Get()));
        // The same call that was refused now succeeds, which shows that only the unsaved edit
        // stood in the way. G.bpg must be gone afterwards, replaced by the new group.
        EXPECT_TRUE(row.open(FCore, &error)) << error;
        EXPECT_FALSE(FCore.FindModule(FDir / "G.bpg"));
    }
}

TEST_F(NewGroupTest, AnOpenProjectMovesIntoANewDefaultGroupOfItsOwn)
{
    struct TRow {
        const char* name;
        std::function<void()> setUp;
        TCloseAnswer answer;
        bool opens;
        const char* asked;
        const char* modules;
    };
    // Both projects are modified but only P.dpr is asked about, since Q.dpr moves to the new group
    // and keeps its edits. Its star in the expected list, after the answer no, shows that it was
    // not reloaded from disk.
    const TRow rows[] = {
        {"from a group file: the others closed, its own edits kept",
         [&] { ASSERT_TRUE(FCore.OpenFile(FDir / "G.bpg")); }, TCloseAnswer::caNo, true, "[P.dpr]",
         "ProjectGroup1.groupproj (Q.dpr), Q.dpr *"},
        {"from a group file, cancelled", [&] { ASSERT_TRUE(FCore.OpenFile(FDir / "G.bpg")); },
         TCloseAnswer::caCancel, false, "[P.dpr]", "G.bpg (P.dpr Q.dpr), P.dpr *, Q.dpr *"},
        {"from a default group shared with another project",
         [&] {
             ASSERT_TRUE(FCore.OpenProject(FDir / "P.dpr", true));
             ASSERT_TRUE(FCore.OpenProject(FDir / "Q.dpr", false));
         },
         TCloseAnswer::caNo, true, "[P.dpr]", "ProjectGroup1.groupproj (Q.dpr), Q.dpr *"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        FCore.CloseAll();
        FAsked.clear();
        // An ASSERT inside the row's function leaves only that function, so a failed set-up is
        // reported but does not end the row.
        row.setUp();
        EditSource("P.dpr");
        EditSource("Q.dpr");
        Answer(row.answer);
        // Taken before the opening, to tell afterwards whether the project is still the same
        // object and the group another one.
        const auto project = FCore.FindModule(FDir / "Q.dpr");
        // No unit is opened separately in this test, so the group is the first module both before
        // and after the move.
        const auto group = FCore.Module(0);

        EXPECT_EQ(OpenProject("Q.dpr", true), row.opens);
        EXPECT_EQ(FAsked, row.asked);
        EXPECT_EQ(Modules(), row.modules);
        EXPECT_EQ(FCore.FindModule(FDir / "Q.dpr").Get(), project.Get()) << "the same module";
        // The comparison has to come out opposite to `opens`: a successful move brings a different
        // group, a cancelled one keeps the old.
        EXPECT_EQ(FCore.Module(0).Get() == group.Get(), !row.opens) << "a new group";
        if (row.opens) {
            EXPECT_EQ(Current(), "Q.dpr");
            ASSERT_TRUE(FCore.TopBuffer());
            EXPECT_EQ(FCore.TopBuffer()->GetFileName(), FDir / "Q.dpr");
            auto active = ota::As<ota::IOTAProjectGroup>(FCore.Module(0))->GetActiveProject();
            // The project is converted to IOTAModule so that two pointers of the same type are
            // compared.
            EXPECT_EQ(static_cast<ota::IOTAModule*>(active.Get()), project.Get());
        }
    }
}

TEST_F(NewGroupTest, WhatNeedsNoNewGroupOnlyComesToTheFront)
{
    struct TRow {
        const char* name;
        const char* opened; // before, with P.dpr edited and A.pas in front
        const char* requested;
        bool newGroup;
        const char* modules;
        const char* current;
    };
    // Asking for the open group by name brings its project P.dpr to the front, not the group file.
    // The last row asks for Q.dpr without the flag, so it comes forward inside G.bpg although
    // P.dpr has unsaved edits.
    const TRow rows[] = {
        {"a project alone in a default group", "P.dpr", "P.dpr", true,
         "ProjectGroup1.groupproj (P.dpr), P.dpr *, A.pas", "P.dpr"},
        {"an open group", "G.bpg", "G.bpg", true, "G.bpg (P.dpr Q.dpr), P.dpr *, Q.dpr, A.pas",
         "P.dpr"},
        {"a project of the group without the new-group flag", "G.bpg", "Q.dpr", false,
         "G.bpg (P.dpr Q.dpr), P.dpr *, Q.dpr, A.pas", "Q.dpr"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // No row saves anything, so the files stay as SetUp wrote them and only the core needs
        // emptying.
        FCore.CloseAll();
        FAsked.clear();
        ASSERT_TRUE(FCore.OpenFile(FDir / row.opened));
        ASSERT_TRUE(FCore.OpenFile(FDir / "A.pas"));
        EditSource("P.dpr");
        // Cancel makes an unwanted question show twice: it would be recorded in FAsked, and the
        // opening would fail.
        Answer(TCloseAnswer::caCancel);
        const auto group = FCore.Module(0);

        EXPECT_TRUE(OpenProject(row.requested, row.newGroup)) << FCore.LastError();
        EXPECT_EQ(FAsked, "");
        EXPECT_EQ(Modules(), row.modules);
        // The group must be the same object, not an equal one built again, which the module list
        // alone could not tell.
        EXPECT_EQ(FCore.Module(0).Get(), group.Get());
        EXPECT_EQ(Current(), row.current);
    }
}

} // namespace
} // namespace workbench::test

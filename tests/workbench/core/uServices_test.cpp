// The service object, wizard registration, tool messages, observers and bad input.

#include "uCoreTestUtil.h"

#include "ota/uNotifierObject.h"

namespace workbench::test {
namespace {

// Drives a TWorkbenchCore mostly through the interfaces its service object answers, then checks
// the effect through the core's own accessors, such as Wizards(), Messages(), LastError() and
// ModuleCount(). Each test builds its own core, so tests share no modules, wizards or messages.
// The fakes keep evidence of what the core did to them: a reference count, a flag set on
// destruction, a list of events. Where a check concerns the end of the core's life, the core sits
// in an inner block and whatever is read afterwards is declared before it.
TEST(CoreServices, TheCoreAnswersItsServicesAndNothingElse)
{
    TWorkbenchCore core;
    struct TRow {
        const char* name;
        ota::TGUID iid;
        bool answered;
    };
    const TRow rows[] = {
        {"module services", ota::IOTAModuleServices::IID, true},
        {"editor services", ota::IOTAEditorServices::IID, true},
        {"action services", ota::IOTAActionServices::IID, true},
        {"message services", ota::IOTAMessageServices::IID, true},
        {"services", ota::IOTAServices::IID, true},
        {"wizard services", ota::IOTAWizardServices::IID, true},
        {"keyboard services: the shell's", ota::IOTAKeyboardServices::IID, false},
        {"widget services: the shell's", ota::INTAServices::IID, false},
        {"a module is not a service", ota::IOTAModule::IID, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as non-null junk, so a refused query passes only if it writes null to the out
        // parameter itself.
        void* out = reinterpret_cast<void*>(1);
        bool answered = core.Services()->QueryInterface(row.iid, &out);
        EXPECT_EQ(answered, row.answered);
        EXPECT_EQ(out != nullptr, row.answered);
        // A granted query hands out a counted reference, and no smart pointer holds it here, so it
        // is released by hand.
        if (answered)
            static_cast<ota::IInterface*>(out)->Release();
    }
}

// The fixed 7 lets the test tell that a call made through the global really landed in this object.
struct TFakeKeyboard : ota::TInterfacedObject<ota::IOTAKeyboardServices> {
    int32_t AddKeyboardBinding(ota::IOTAKeyboardBinding*) override { return 7; }
    void RemoveKeyboardBinding(int32_t) override {}
};

TEST(CoreServices, AddedServicesAnswerAndTheGlobalIsClearedAtTheEnd)
{
    // Held outside the core's block so that the count can still be read once the core is gone.
    auto keyboard = ota::MakeInterfaced<TFakeKeyboard>();
    {
        TWorkbenchCore core;
        core.InstallAsBorlandIDEServices();
        EXPECT_EQ(ota::BorlandIDEServices(), core.Services());
        // Refused before AddService, which shows that the later success comes from the added
        // object.
        EXPECT_THROW(ota::Service<ota::IOTAKeyboardServices>(), ota::EIntfCastError);
        core.AddService(ota::IOTAKeyboardServices::IID, keyboard.Get());
        EXPECT_EQ(ota::Service<ota::IOTAKeyboardServices>()->AddKeyboardBinding(nullptr), 7);
        // One reference is the test's and one the core's; whatever the Service call held is gone
        // by the end of its statement.
        EXPECT_EQ(keyboard->RefCount(), 2);
        // Adding one service does not make the core answer for others that were not added.
        EXPECT_THROW(ota::Service<ota::INTAServices>(), ota::EIntfCastError);
    }
    EXPECT_EQ(ota::BorlandIDEServices(), nullptr);
    EXPECT_EQ(keyboard->RefCount(), 1);
}

// Reports its own end through a flag outside the object, because a deleted wizard cannot be asked.
// The flag must outlive the wizard.
struct TFakeWizard : ota::TNotifierObject<ota::IOTAWizard> {
    explicit TFakeWizard(bool* destroyed) : FDestroyed(destroyed) {}
    ~TFakeWizard() override { *FDestroyed = true; }
    std::string GetIDString() override { return "Test.Wizard"; }
    std::string GetName() override { return "Wizard"; }
    ota::TWizardState GetState() override { return ota::wsEnabled; }
    void Execute() override {}
    bool* FDestroyed;
};

TEST(CoreServices, WizardsAreHeldUntilRemoved)
{
    // The flags precede the core's block because the second wizard writes its flag only when the
    // core is destroyed.
    bool destroyed1 = false, destroyed2 = false;
    auto* w1 = new TFakeWizard(&destroyed1);
    auto* w2 = new TFakeWizard(&destroyed2);
    {
        TWorkbenchCore core;
        auto wizards = ota::As<ota::IOTAWizardServices>(core.Services());
        // The add-in hands over a fresh object: the host's reference is the only one.
        int32_t i1 = wizards->AddWizard(w1);
        int32_t i2 = wizards->AddWizard(w2);
        EXPECT_EQ(i1, 0);
        EXPECT_EQ(i2, 1);
        EXPECT_EQ(w1->RefCount(), 1);
        EXPECT_EQ(core.Wizards().size(), 2u);

        // Drops the last reference, so w1 dangles from here on and only destroyed1 may be read.
        wizards->RemoveWizard(i1);
        EXPECT_TRUE(destroyed1);
        wizards->RemoveWizard(i1); // twice, or out of range: nothing happens
        wizards->RemoveWizard(5);
        wizards->RemoveWizard(-1);
        EXPECT_EQ(wizards->AddWizard(nullptr), -1);
        // The survivor was added as index 1 but now stands first in Wizards(). Removing index 0 a
        // second time left it alone, so an index from AddWizard is not a position in this list.
        ASSERT_EQ(core.Wizards().size(), 1u);
        EXPECT_EQ(core.Wizards()[0]->GetIDString(), "Test.Wizard");
        // Both wizards return the same ID string, so it is this flag that tells which one
        // survived.
        EXPECT_FALSE(destroyed2);
    }
    EXPECT_TRUE(destroyed2); // the core let go of what was left
}

// Flattens the different callbacks into one list of strings, so that a single comparison checks
// their order as well as their content. Paths are cut to the file name to keep the temporary
// folder out of the expected text.
struct TRecorder : TWorkbenchCore::TObserver {
    std::vector<std::string> Events;
    void ModuleOpened(ota::IOTAModule* m) override
    {
        Events.push_back("opened " + fs::path(m->GetFileName()).filename().string());
    }
    void ModuleClosed(ota::IOTAModule* m) override
    {
        Events.push_back("closed " + fs::path(m->GetFileName()).filename().string());
    }
    void EditorShown(ota::IOTAEditor* e) override
    {
        Events.push_back("shown " + fs::path(e->GetFileName()).filename().string());
    }
    void BufferChanged(ota::IOTAEditBuffer* b) override
    {
        Events.push_back("changed " + fs::path(b->GetFileName()).filename().string());
    }
    void MessageAdded(const TToolMessage& m) override
    {
        Events.push_back("message " + m.Prefix + ": " + m.Text);
    }
};

TEST(CoreServices, MessagesAndObservers)
{
    TTempDir dir;
    WriteAll(dir.Path() / "A.pas", "unit A;");
    TWorkbenchCore core;
    TRecorder recorder;
    // The core is given a bare pointer, and the recorder, declared after the core, is destroyed
    // before it; hence the RemoveObserver call below.
    core.AddObserver(&recorder);
    auto m = core.OpenFile(dir / "A.pas");
    auto w = ota::As<ota::IOTASourceEditor>(m->GetModuleFileEditor(0))->CreateUndoableWriter();
    w->Insert("x");
    // The writer is let go before Show, so the edit is over by then and its one "changed" event
    // has to come before "shown".
    w.Reset();
    m->GetModuleFileEditor(0)->Show();
    ota::As<ota::IOTAMessageServices>(core.Services())
        ->AddToolMessage(dir / "A.pas", "Replaced Unit1 with Main", "Rename Unit", 3, 7);
    ota::As<ota::IOTAMessageServices>(core.Services())
        ->AddToolMessage("", "no place", "Rename Unit", 0, 0);
    // The inserted text was never saved; the module closes all the same and reports it.
    core.CloseModule(m.Get());
    core.RemoveObserver(&recorder);
    core.ClearMessages();
    // With the observer gone the message is still stored but reaches no recorder. The two earlier
    // messages were cleared, so it is the only one left.
    ota::As<ota::IOTAMessageServices>(core.Services())->AddToolMessage("", "unseen", "", 0, 0);

    EXPECT_EQ(recorder.Events,
              (std::vector<std::string>{"opened A.pas", "changed A.pas", "shown A.pas",
                                        "message Rename Unit: Replaced Unit1 with Main",
                                        "message Rename Unit: no place", "closed A.pas"}));
    ASSERT_EQ(core.Messages().size(), 1u);
    EXPECT_EQ(core.Messages()[0].Text, "unseen");
}

TEST(CoreServices, ToolMessagesKeepTheirFields)
{
    TWorkbenchCore core;
    ota::As<ota::IOTAMessageServices>(core.Services())
        ->AddToolMessage("/src/A.pas", "text", "Prefix", 12, 5);
    ASSERT_EQ(core.Messages().size(), 1u);
    const TToolMessage& m = core.Messages()[0];
    // Joined into one string so that a failure shows every field at once; 12 and 5 differ, so a
    // swapped line and column would show.
    EXPECT_EQ(m.FileName + "|" + m.Text + "|" + m.Prefix + "|" + std::to_string(m.Line) + "|" +
                  std::to_string(m.Column),
              "/src/A.pas|text|Prefix|12|5");
}

TEST(CoreServices, BadInputIsRefusedWithAClearMessage)
{
    TTempDir dir;
    // The length is explicit because a plain literal would end at the NUL: 7 characters of text
    // plus 2 control bytes make 9.
    WriteAll(dir.Path() / "Binary.pas", std::string("unit B;\0\x01", 9));
    WriteAll(dir.Path() / "Huge.txt", "");
    // 67,108,865 bytes, one more than the limit of 64 MiB, set by resizing instead of writing the
    // content.
    fs::resize_file(dir.Path() / "Huge.txt", 64 * 1024 * 1024 + 1);
    // The text is 62 characters on one line and the mismatch is found at its closing tag, hence
    // column 62 in the expected error. Editing this text moves that column.
    WriteAll(dir.Path() / "Broken.dproj",
             "<Project><ItemGroup><DCCReference Include=\"A.pas\"></ItemGroup>");
    WriteAll(dir.Path() / "NoSource.dproj",
             "<Project><PropertyGroup><MainSource>Gone.dpr</MainSource></PropertyGroup></Project>");
    // Two elements stay open, so the error comes where the text ends, at its 49th and last
    // character.
    WriteAll(dir.Path() / "Broken.groupproj",
             "<Project><ItemGroup><Projects Include=\"P.dproj\"/>");
    // The group's only project is missing, so the whole group is refused; with one readable
    // project it would open, as the last test shows.
    WriteAll(dir.Path() / "Missing.bpg", "PROJECTS = Gone.exe\n\nGone.exe: Gone.dpr\n  $(DCC)\n");
    WriteAll(dir.Path() / "Text.groupproj", "not xml at all");
    // A folder with a source file's extension, so the name alone cannot make it openable.
    fs::create_directories(dir.Path() / "Folder.pas");
    const std::string d = dir.Path().string();
    struct TRow {
        const char* name;
        std::string file;
        std::string error;
    };
    const TRow rows[] = {
        {"missing file", "Gone.pas",
         "Cannot open file \"" + d + "/Gone.pas\": the file does not exist"},
        {"binary file", "Binary.pas",
         "Cannot open file \"" + d + "/Binary.pas\": it is a binary file"},
        {"huge file", "Huge.txt",
         "Cannot open file \"" + d + "/Huge.txt\": the file is larger than 64 MiB"},
        {"a folder", "Folder.pas",
         "Cannot open file \"" + d + "/Folder.pas\": not a regular file (a folder)"},
        {"project not well formed", "Broken.dproj",
         "\"" + d +
             "/Broken.dproj\" is not a well-formed project file (line 1, column 62: Opening and ending tag mismatch.)"},
        {"project source missing", "NoSource.dproj",
         "The project source of \"" + d +
             "/NoSource.dproj\" cannot be opened. Cannot open file \"" + d +
             "/Gone.dpr\": the file does not exist"},
        {"group not well formed", "Broken.groupproj",
         "\"" + d +
             "/Broken.groupproj\" is not a well-formed project file (line 1, column 49: Premature end of document.)"},
        {"group that is not xml", "Text.groupproj",
         "\"" + d +
             "/Text.groupproj\" is not a well-formed project file (line 1, column 1: Start tag expected.)"},
        {"group naming a missing project", "Missing.bpg",
         "The project group \"" + d + "/Missing.bpg\" cannot be opened. Cannot open file \"" + d +
             "/Gone.dpr\": the file does not exist"},
    };
    // One core serves all rows, so a module left behind by any refused file would show in the
    // count.
    TWorkbenchCore core;
    auto actions = ota::As<ota::IOTAActionServices>(core.Services());
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        // Each file is tried by both routes: the core returns the error through the parameter,
        // while the action service returns only false and leaves the text in LastError().
        EXPECT_FALSE(core.OpenFile(dir / row.file, &error));
        EXPECT_EQ(error, row.error);
        EXPECT_FALSE(actions->OpenFile(dir / row.file));
        EXPECT_EQ(core.LastError(), row.error);
        EXPECT_EQ(core.ModuleCount(), 0);
    }
    // The same file was refused above as binary; asked for as a project, it is refused for its
    // kind instead.
    EXPECT_FALSE(actions->OpenProject(dir / "Binary.pas", true));
    EXPECT_EQ(core.LastError(), "\"" + d + "/Binary.pas\" is not a project or project group");
}

TEST(CoreServices, AFailedOpenLeavesTheOpenGroupAlone)
{
    TTempDir dir;
    WriteAll(dir.Path() / "P.dpr", "program P;\nbegin\nend.\n");
    WriteAll(dir.Path() / "Broken.dproj", "<Project>");
    TWorkbenchCore core;
    ASSERT_TRUE(core.OpenFile(dir / "P.dpr"));
    EXPECT_FALSE(core.OpenProject(dir / "Broken.dproj", true));
    // Opening the one project file gave two modules, the project and the group around it. Had the
    // failed call closed the open group first, this count and the lookup below would show it.
    EXPECT_EQ(core.ModuleCount(), 2);
    EXPECT_TRUE(core.FindModule(dir / "P.dpr"));
}

TEST(CoreServices, AGroupOpensWithTheProjectsThatCanBeRead)
{
    TTempDir dir;
    WriteAll(dir.Path() / "Gone.txt", "");
    WriteAll(dir.Path() / "P.dpr", "program P;\nbegin\nend.\n");
    // The missing project is listed first, so the test also shows that a failure does not stop the
    // ones after it and that the active project is one that opened.
    WriteAll(
        dir.Path() / "Two.bpg",
        "PROJECTS = Gone.exe P.exe\n\nGone.exe: Gone.dpr\n  $(DCC)\n\nP.exe: P.dpr\n  $(DCC)\n");
    TWorkbenchCore core;
    std::string error;
    ASSERT_TRUE(core.OpenFile(dir / "Two.bpg", &error)) << error;
    auto group = ota::Supports<ota::IOTAProjectGroup>(core.FindModule(dir / "Two.bpg"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetActiveProject()->GetFileName(), (dir / "P.dpr"));
    // The open succeeds, so the project left out is reported as a tool message carrying the
    // group's file name and the reason.
    ASSERT_EQ(core.Messages().size(), 1u);
    const TToolMessage& m = core.Messages().front();
    EXPECT_EQ(m.FileName, (dir / "Two.bpg"));
    EXPECT_EQ(m.Prefix, "Workbench");
    EXPECT_EQ(m.Text, "Project left out of the group: Cannot open file \"" + dir.Path().string() +
                          "/Gone.dpr\": the file does not exist");
}

} // namespace
} // namespace workbench::test

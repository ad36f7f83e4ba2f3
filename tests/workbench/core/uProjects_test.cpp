// Opening files as modules: units with forms, projects of every kind, groups, the module list.

#include "uCoreTestUtil.h"

#include "platform/uSysUtils.h"

#include <thread>

namespace workbench::test {
namespace {

// Opens sample projects and temporary folders in a TWorkbenchCore and checks which modules,
// editors and project entries result. Tests that need exact control of file names or contents
// write them into a temporary folder; the others read the repository's examples. State is changed
// through the core or the contract's services and read back through either, so both must agree on
// the same module objects. The last two tests need no core: they check the path functions, whose
// results are full paths with forward slashes, the form the other tests compare against.
TEST(CoreProjects, EachKindOfFileOpensAsItsModules)
{
    // Module names in the expected texts are relative to this root, while the UnitDir pieces stay
    // absolute, which is why the rows splice root and samples into them.
    const std::string root = RepoRoot() + "/examples";
    const std::string samples = root + "/projects-samples";
    // Each row gives a label, the path opened under the root, and the expected list: modules in
    // order, their files in brackets, then a project's entries and search path. The third row
    // steps back through a file, which works only when the path is cleaned as text:
    // Demo/Demo.bpg/../../lib becomes Demo/../lib, then lib.
    const TOpenCase rows[] = {
        {"unit with its form", "Demo/uMainForm.pas",
         "module Demo/uMainForm.pas [Demo/uMainForm.pas, Demo/uMainForm.dfm (form)]\n"},
        {"unit without a form", "Demo/uOrders.pas", "module Demo/uOrders.pas [Demo/uOrders.pas]\n"},
        {"any other file as text", "Demo/Demo.bpg/../../lib/Demo.Money.pas",
         "module lib/Demo.Money.pas [lib/Demo.Money.pas]\n"},
        {"program in a default group", "projects-samples/Legacy.dpr",
         "group projects-samples/ProjectGroup1.groupproj active projects-samples/Legacy.dpr\n"
         "project projects-samples/Legacy.dpr [projects-samples/Legacy.dpr] uses projects-samples/uLegacyMain.pas, "
         "projects-samples/sub/uHelpers.pas\n"},
        {"program with an msbuild project beside it: the msbuild project", "Demo/Demo.dpr",
         "group Demo/ProjectGroup1.groupproj active Demo/Demo.dproj\n"
         "project Demo/Demo.dproj [Demo/Demo.dpr] uses Demo/uCustomers.pas, Demo/uOrders.pas, Demo/uMainForm.pas; "
         "UnitDir " +
             root + "/lib\n"},
        {"msbuild project: references, source beside it, unit search path", "Demo/Demo.dproj",
         "group Demo/ProjectGroup1.groupproj active Demo/Demo.dproj\n"
         "project Demo/Demo.dproj [Demo/Demo.dpr] uses Demo/uCustomers.pas, Demo/uOrders.pas, Demo/uMainForm.pas; "
         "UnitDir " +
             root + "/lib\n"},
        {"bds project: the program's entries, backslashes, search path",
         "projects-samples/Legacy.bdsproj",
         "group projects-samples/ProjectGroup1.groupproj active projects-samples/Legacy.bdsproj\n"
         "project projects-samples/Legacy.bdsproj [projects-samples/Legacy.dpr] uses projects-samples/uLegacyMain.pas, "
         "projects-samples/sub/uHelpers.pas; UnitDir " +
             samples + "/sub;$(BDS)\\lib\\extra\n"},
        {"package: its contains clause", "projects-samples/Tools.dpk",
         "group projects-samples/ProjectGroup1.groupproj active projects-samples/Tools.dpk\n"
         "project projects-samples/Tools.dpk [projects-samples/Tools.dpk] uses projects-samples/sub/uHelpers.pas, "
         "projects-samples/uToolsReg.pas\n"},
        {"make-file group: the PROJECTS order, each program as its msbuild project",
         "Demo/Demo.bpg",
         "group Demo/Demo.bpg active Demo/Demo.dproj\n"
         "project Demo/Demo.dproj [Demo/Demo.dpr] uses Demo/uCustomers.pas, Demo/uOrders.pas, Demo/uMainForm.pas; "
         "UnitDir " +
             root +
             "/lib\n"
             "project Demo/DemoTests.dproj [Demo/DemoTests.dpr] uses Demo/uCustomers.pas, Demo/uOrders.pas; "
             "UnitDir " +
             root + "/lib\n"},
        {"bds group", "projects-samples/All.bdsgroup",
         "group projects-samples/All.bdsgroup active projects-samples/Legacy.bdsproj\n"
         "project projects-samples/Legacy.bdsproj [projects-samples/Legacy.dpr] uses projects-samples/uLegacyMain.pas, "
         "projects-samples/sub/uHelpers.pas; UnitDir " +
             samples +
             "/sub;$(BDS)\\lib\\extra\n"
             "project projects-samples/Tools.dpk [projects-samples/Tools.dpk] uses projects-samples/sub/uHelpers.pas, "
             "projects-samples/uToolsReg.pas\n"},
        {"msbuild group", "projects-samples/All.groupproj",
         "group projects-samples/All.groupproj active Demo/Demo.dproj\n"
         "project Demo/Demo.dproj [Demo/Demo.dpr] uses Demo/uCustomers.pas, Demo/uOrders.pas, Demo/uMainForm.pas; "
         "UnitDir " +
             root +
             "/lib\n"
             "project projects-samples/Tools.dpk [projects-samples/Tools.dpk] uses projects-samples/sub/uHelpers.pas, "
             "projects-samples/uToolsReg.pas\n"},
    };
    ExpectEachOpensAs(root, rows);
}

// The form file is found in any case, and a folder read for one unit is read again once it
// changes: a form added after the first look is found at the next open.
TEST(CoreProjects, AUnitsFormIsFoundInAnyCaseAlsoOnceAddedLater)
{
    TTempDir dir;
    // A has a form from the start, B never gets one, and C gets its form only after the folder has
    // been looked at.
    for (const char* unit : {"A.pas", "B.pas", "C.pas"})
        WriteAll(dir.Path() / unit, "unit X;\ninterface\nimplementation\nend.\n");
    // The extension differs in case from the usual .dfm, so on a case-sensitive file system a
    // lookup of the exact name A.dfm would miss it.
    WriteAll(dir.Path() / "a.DFM", "object A: TForm end");
    // Past the clock tick of the writes, so that the first reading of the folder is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // One core serves all three opens. A new one for C would remember nothing of the folder, and
    // the test could not notice an outdated listing.
    TWorkbenchCore core;
    std::string error;
    auto a = core.OpenFile(dir / "A.pas", &error);
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(Editors(a.Get(), dir.Path().string()), "A.pas, a.DFM (form)");
    auto b = core.OpenFile(dir / "B.pas", &error);
    ASSERT_TRUE(b) << error;
    EXPECT_EQ(Editors(b.Get(), dir.Path().string()), "B.pas");

    // This write changes the folder after A and B were opened from it. If the earlier listing were
    // still used, C would open without its form.
    WriteAll(dir.Path() / "c.Dfm", "object C: TForm end");
    auto c = core.OpenFile(dir / "C.pas", &error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(Editors(c.Get(), dir.Path().string()), "C.pas, c.Dfm (form)");
}

// Current module and top buffer are two separate pieces of state: opening or showing sets both,
// the core's setters change one at a time, and closing the module that holds both clears both.
TEST(CoreProjects, OpeningMakesTheModuleCurrentAndItsSourceTheTopBuffer)
{
    TWorkbenchCore core;
    auto services = ota::As<ota::IOTAModuleServices>(core.Services());
    auto editors = ota::As<ota::IOTAEditorServices>(core.Services());
    EXPECT_FALSE(services->CurrentModule());
    EXPECT_FALSE(editors->GetTopBuffer());

    const std::string demo = RepoRoot() + "/examples/Demo";
    auto unit = core.OpenFile(demo + "/uMainForm.pas");
    ASSERT_TRUE(unit);
    // The raw pointers are compared here and below, so the same module object must come back, not
    // merely one with an equal file name.
    EXPECT_EQ(services->CurrentModule().Get(), unit.Get());
    EXPECT_EQ(editors->GetTopBuffer()->GetFileName(), demo + "/uMainForm.pas");

    // Opening it again gives the open module, under any spelling of its path.
    EXPECT_EQ(core.OpenFile(demo + "/../Demo/./uMainForm.pas").Get(), unit.Get());
    EXPECT_EQ(services->FindModule(demo + "\\uMainForm.pas").Get(), unit.Get());
    // The form is one of the module's files, but a module is found by its source name, not by its
    // form's.
    EXPECT_FALSE(services->FindModule(demo + "/uMainForm.dfm"));
    EXPECT_EQ(services->GetModuleCount(), 1);

    // Current module and front buffer are set apart; none is allowed for each.
    auto other = core.OpenFile(demo + "/uOrders.pas");
    // Opening uOrders has just put it in front in both senses. This call moves the current module
    // back to uMainForm and leaves the uOrders buffer on top.
    core.SetCurrentModule(unit.Get());
    EXPECT_EQ(services->CurrentModule().Get(), unit.Get());
    EXPECT_EQ(editors->GetTopBuffer()->GetFileName(), demo + "/uOrders.pas");
    core.SetTopBuffer(nullptr);
    EXPECT_FALSE(editors->GetTopBuffer());

    // Show brings an editor, and with it its module, to the front.
    other->GetModuleFileEditor(0)->Show();
    EXPECT_EQ(services->CurrentModule().Get(), other.Get());
    EXPECT_EQ(editors->GetTopBuffer()->GetFileName(), demo + "/uOrders.pas");

    // The closed module was both current and on top. Nothing takes its place, although uMainForm
    // is still open, so callers must expect null here.
    core.CloseModule(other.Get());
    EXPECT_FALSE(services->CurrentModule());
    EXPECT_FALSE(editors->GetTopBuffer());
    EXPECT_EQ(services->GetModuleCount(), 1);
    EXPECT_EQ(services->GetModule(0).Get(), unit.Get());
    // An index one past the end gives null instead of failing.
    EXPECT_FALSE(services->GetModule(1));
}

// The second argument of OpenProject decides: true replaces the open group together with its
// projects, false adds the project to the group already open.
TEST(CoreProjects, OpenProjectWithANewGroupClosesTheOldOne)
{
    const std::string root = RepoRoot() + "/examples";
    TWorkbenchCore core;
    auto actions = ota::As<ota::IOTAActionServices>(core.Services());
    // A unit outside any group, opened first so that it holds index 0. It has to survive each
    // change of group.
    core.OpenFile(root + "/Demo/uOrders.pas");
    EXPECT_TRUE(actions->OpenProject(root + "/Demo/Demo.bpg", true));
    EXPECT_TRUE(actions->OpenProject(root + "/projects-samples/Tools.dpk", true));
    EXPECT_EQ(
        RenderModules(core, root),
        "module Demo/uOrders.pas [Demo/uOrders.pas]\n"
        "group projects-samples/ProjectGroup1.groupproj active projects-samples/Tools.dpk\n"
        "project projects-samples/Tools.dpk [projects-samples/Tools.dpk] uses projects-samples/sub/uHelpers.pas, "
        "projects-samples/uToolsReg.pas\n");

    // Without a new group the project joins the open one; the active project stays.
    EXPECT_TRUE(actions->OpenProject(root + "/Demo/DemoTests.dpr", false));
    // Index 0 is still uOrders, so the group stands at 1, with its projects after it.
    auto group = ota::As<ota::IOTAProjectGroup>(core.Module(1));
    EXPECT_EQ(group->GetActiveProject()->GetFileName(), root + "/projects-samples/Tools.dpk");
    // The size is asserted, not just expected, because the next line reads element 1.
    ASSERT_EQ(core.ProjectsOf(group.Get()).size(), 2u);
    // DemoTests.dpr was asked for, but the msbuild project beside it is what joins the group.
    EXPECT_EQ(core.ProjectsOf(group.Get())[1]->GetFileName(), root + "/Demo/DemoTests.dproj");

    // Closing the group closes its projects; other modules stay.
    core.CloseModule(group.Get());
    EXPECT_EQ(RenderModules(core, root), "module Demo/uOrders.pas [Demo/uOrders.pas]\n");
}

TEST(CoreProjects, AProgramWithAnMsBuildProjectBesideItIsThatProject)
{
    TTempDir dir;
    WriteAll(dir.Path() / "P.dpr", "program P;\r\nuses\r\n  A in 'A.pas';\r\nbegin\r\nend.\r\n");
    WriteAll(dir.Path() / "P.dproj",
             "<Project><PropertyGroup><MainSource>P.dpr</MainSource></PropertyGroup>"
             "<ItemGroup><DCCReference Include=\"A.pas\" /></ItemGroup></Project>");
    // The program and its project differ in the case of the name as well as of the extension, so
    // an exact lookup of Q.dproj would fail on a case-sensitive file system.
    WriteAll(dir.Path() / "Q.dpr", "program Q;\r\nbegin\r\nend.\r\n");
    WriteAll(dir.Path() / "q.DPROJ",
             "<Project><PropertyGroup><MainSource>Q.dpr</MainSource></PropertyGroup></Project>");
    // project is the file name the module must report, and source is the file its edit buffer must
    // hold. For P.dpr these are P.dproj and P.dpr.
    struct TRow {
        const char* name;
        std::string opened, project, source;
    };
    const TRow rows[] = {
        {"the program's name", "P.dpr", "P.dproj", "P.dpr"},
        {"the msbuild project's name", "P.dproj", "P.dproj", "P.dpr"},
        {"the msbuild project's name in another case", "Q.dpr", "q.DPROJ", "Q.dpr"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A core for each row, so that nothing opened by an earlier row is counted or found here.
        TWorkbenchCore core;
        auto project = core.OpenFile(dir / row.opened);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->GetFileName(), dir / row.project);
        EXPECT_EQ(EditBufferOf(project.Get())->FileName(), dir / row.source);
        // Either name reaches the one project, which is not opened twice.
        const int32_t count = core.ModuleCount();
        // Both names go through lookup, opening and joining a group. A second module under the
        // other name would show up as a different pointer or a higher count.
        for (const std::string& again : {row.source, row.project}) {
            SCOPED_TRACE(again);
            EXPECT_EQ(core.FindModule(dir / again).Get(), project.Get());
            EXPECT_EQ(core.OpenFile(dir / again).Get(), project.Get());
            EXPECT_TRUE(core.OpenProject(dir / again, false));
            EXPECT_EQ(core.ModuleCount(), count);
        }
    }
}

TEST(CoreProjects, TheFirstGroupInModuleOrderIsTheOneFound)
{
    // What the add-in's GetProjectGroup does: the first module that answers for a group.
    const std::string root = RepoRoot() + "/examples";
    TWorkbenchCore core;
    core.OpenFile(root + "/Demo/uOrders.pas");
    core.OpenFile(root + "/Demo/Demo.dproj");
    auto services = ota::As<ota::IOTAModuleServices>(core.Services());
    ota::TComPtr<ota::IOTAProjectGroup> found;
    // The unit at index 0 does not answer for a group, so the loop goes on. It ends at the first
    // module that does, because found is then set.
    for (int32_t i = 0; i < services->GetModuleCount() && !found; ++i)
        found = ota::Supports<ota::IOTAProjectGroup>(services->GetModule(i));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetActiveProject()->GetFileName(), root + "/Demo/Demo.dproj");
    // The default group is listed but not on disk.
    EXPECT_FALSE(fs::exists(found->GetFileName()));
    // With no file behind it, the default group has no file editors either, so a caller must not
    // ask for editor 0 unchecked.
    EXPECT_EQ(found->GetModuleFileCount(), 0);
}

TEST(CoreProjects, ModuleInfoOpensItsFileOrSaysWhyNot)
{
    TTempDir dir;
    // Gone.pas is never written. The project still opens, because its entries come from the text
    // of the uses clause and a missing unit matters only once it is opened.
    WriteAll(dir.Path() / "P.dpr",
             "program P;\nuses\n  A in 'A.pas',\n  Gone in 'sub\\Gone.pas';\nbegin\nend.\n");
    WriteAll(dir.Path() / "A.pas", "unit A;\ninterface\nimplementation\nend.\n");
    TWorkbenchCore core;
    ASSERT_TRUE(core.OpenFile(dir / "P.dpr"));
    auto project = ota::As<ota::IOTAProject>(core.FindModule(dir / "P.dpr"));
    ASSERT_EQ(project->GetModuleCount(), 2);

    auto a = project->GetModule(0)->OpenModule();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetFileName(), dir / "A.pas");
    EXPECT_EQ(project->GetModule(0)->OpenModule().Get(), a.Get()); // found open the second time
    EXPECT_EQ(core.FindModule(dir / "A.pas").Get(), a.Get());

    // The failure must arrive as an exception carrying the full path, with the backslash of the
    // uses clause turned into a slash. ADD_FAILURE reports the case where nothing is thrown, which
    // would otherwise pass unnoticed.
    try {
        project->GetModule(1)->OpenModule();
        ADD_FAILURE() << "a missing file opened";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + (dir / "sub/Gone.pas") + "\": the file does not exist");
    }
    EXPECT_FALSE(project->GetModule(2));
}

// The entries come from the buffer as it stands, not from the file on disk: B is listed although
// the edit is never saved and B.pas does not exist.
TEST(CoreProjects, ProjectEntriesFollowTheProgramsUsesClause)
{
    TTempDir dir;
    WriteAll(dir.Path() / "P.dpr", "program P;\r\nuses\r\n  A in 'A.pas';\r\nbegin\r\nend.\r\n");
    TWorkbenchCore core;
    ASSERT_TRUE(core.OpenFile(dir / "P.dpr"));
    auto project = ota::As<ota::IOTAProject>(core.FindModule(dir / "P.dpr"));
    auto w =
        ota::As<ota::IOTASourceEditor>(project->GetModuleFileEditor(0))->CreateUndoableWriter();
    // Copies everything up to and including the closing quote of the first entry. In the text
    // above the quote is at offset 31, so 32 characters are kept and the insertion lands just
    // before the semicolon.
    w->CopyTo(int32_t(EditBufferOf(project.Get())->Text().find("';") + 1));
    // The line break inserted is a lone carriage return, and B must still be read as the second
    // entry.
    w->Insert(",\r  B in 'B.pas'");
    // Letting go of the writer ends the edit, so it has to happen before the entries are counted.
    w.Reset();
    ASSERT_EQ(project->GetModuleCount(), 2);
    EXPECT_EQ(project->GetModule(1)->GetFileName(), dir / "B.pas");
}

// The worker reads options and modules through the global services while the main thread keeps
// replacing the options.
TEST(CoreProjects, OptionsAndModulesCanBeReadFromAWorkerThread)
{
    TWorkbenchCore core({80, "/lib/a;$(BDS)\\lib", "/browse", "/opt/bds"});
    core.OpenFile(RepoRoot() + "/examples/Demo/Demo.dproj");
    // Must come before the worker starts, since the worker reaches the core only through
    // ota::Service.
    core.InstallAsBorlandIDEServices();
    // The worker fills these by reference. The main thread reads them only after join, so they
    // need no lock of their own.
    std::string library, browsing, other, unitDir;
    std::thread worker([&] {
        auto env = ota::Service<ota::IOTAServices>()->GetEnvironmentOptions();
        library = env->GetOptionValue("LibraryPath");
        browsing = env->GetOptionValue("BrowsingPath");
        other = env->GetOptionValue("NoSuchOption");
        auto services = ota::Service<ota::IOTAModuleServices>();
        for (int32_t i = 0; i < services->GetModuleCount(); ++i)
            if (auto g = ota::Supports<ota::IOTAProjectGroup>(services->GetModule(i)))
                unitDir = g->GetActiveProject()->GetProjectOptions()->GetOptionValue("UnitDir");
    });
    // Only the first option changes, from 80 to 179. The paths are the same in every set, so the
    // expected values hold at whichever moment the worker reads them.
    for (int i = 0; i < 100; ++i) // the main thread changes the options meanwhile
        core.SetOptions({80 + i, "/lib/a;$(BDS)\\lib", "/browse", "/opt/bds"});
    worker.join();
    EXPECT_EQ(library, "/lib/a;$(BDS)\\lib");
    EXPECT_EQ(browsing, "/browse");
    EXPECT_EQ(other, "");
    EXPECT_EQ(unitDir, RepoRoot() + "/examples/lib");
}

TEST(CoreProjects, AProjectsIncludePathIsAnOptionWithItsPiecesMadeAbsolute)
{
    TTempDir dir;
    // P.dpr and P.lpr are the main sources that the two project files below name. Q.dpr has no
    // project file beside it, so it opens as a bare program.
    WriteAll(dir.Path() / "P.dpr", "program P;\nbegin\nend.\n");
    WriteAll(dir.Path() / "P.lpr", "program P;\nbegin\nend.\n");
    WriteAll(dir.Path() / "Q.dpr", "program Q;\nbegin\nend.\n");
    // One piece of each kind: a plain folder, a parent folder written with a backslash, and one
    // that starts with a macro and so must stay as written.
    WriteAll(dir.Path() / "P.dproj",
             "<Project><PropertyGroup><MainSource>P.dpr</MainSource>"
             "<DCC_IncludePath>inc;..\\common;$(BDS)\\include</DCC_IncludePath>"
             "</PropertyGroup></Project>");
    // Shared by the Lazarus project and the package. The unit path src is there to show that it
    // does not end up in the include path.
    const std::string lazarusOptions =
        "<CompilerOptions><SearchPaths><IncludeFiles Value=\"inc;$(ProjOutDir)\"/>"
        "<OtherUnitFiles Value=\"src\"/></SearchPaths></CompilerOptions>";
    WriteAll(dir.Path() / "P.lpi", "<CONFIG><ProjectOptions><General><MainUnit Value=\"0\"/>"
                                   "</General><Units><Unit><Filename Value=\"P.lpr\"/>"
                                   "<IsPartOfProject Value=\"True\"/></Unit></Units>"
                                   "</ProjectOptions>" +
                                       lazarusOptions + "</CONFIG>");
    WriteAll(dir.Path() / "K.lpk",
             "<CONFIG><Package><Name Value=\"K\"/>" + lazarusOptions + "</Package></CONFIG>");
    const std::string base = dir.Path().string();
    // The piece ..\common climbs out of the project's folder, so it is expected under the parent:
    // for a project in /t/x it becomes /t/common.
    const std::string parent = dir.Path().parent_path().string();
    const struct {
        const char* file;
        std::string expected;
    } rows[] = {
        {"P.dproj", base + "/inc;" + parent + "/common;$(BDS)\\include"},
        {"P.lpi", base + "/inc;$(ProjOutDir)"},
        {"K.lpk", base + "/inc;$(ProjOutDir)"},
        {"Q.dpr", ""}, // a program alone has none
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        TWorkbenchCore core;
        ASSERT_TRUE(core.OpenFile(dir / row.file));
        auto project = ota::As<ota::IOTAProject>(core.FindModule(dir / row.file));
        ASSERT_TRUE(project);
        EXPECT_EQ(project->GetProjectOptions()->GetOptionValue("IncludePath"), row.expected);
    }
}

// Cleaning works on the text alone, as these paths need not exist. Repeated slashes, dot steps and
// a trailing slash go, and backslashes become slashes.
TEST(CoreProjects, PathsAreMadeFullAndClean)
{
    const std::string cwd = fs::current_path().string();
    // Only whole . and .. parts are steps: .b and ..c are ordinary names and stay. The root keeps
    // its single slash, and a relative path is taken from the current folder.
    const struct {
        const char* path;
        std::string expected;
    } rows[] = {
        {"/a/b.pas", "/a/b.pas"},   {"/a//b.pas", "/a/b.pas"},
        {"/a/./b.pas", "/a/b.pas"}, {"/a/c/../b.pas", "/a/b.pas"},
        {"/a/b/", "/a/b"},          {"/a\\b.pas", "/a/b.pas"},
        {"/a/.b/..c", "/a/.b/..c"}, {"/", "/"},
        {"b.pas", cwd + "/b.pas"},  {"/a/b/.", "/a/b"},
        {"/a/b/..", "/a"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NormalisePath(row.path), row.expected) << row.path;
    // The second argument replaces the current folder as the base of a relative path. The base is
    // cleaned too, a base of / adds no second slash, and a full path ignores it.
    EXPECT_EQ(NormalisePath("units\\b.pas", "/a"), "/a/units/b.pas");
    EXPECT_EQ(NormalisePath("../b.pas", "/a/c"), "/a/b.pas");
    EXPECT_EQ(NormalisePath("b.pas", "/a/./c/"), "/a/c/b.pas");
    EXPECT_EQ(NormalisePath("b.pas", "/"), "/b.pas");
    EXPECT_EQ(NormalisePath("/x/b.pas", "/a"), "/x/b.pas");
}

TEST(CoreProjects, BdsRootIsTheFolderAboveTheExecutables)
{
    struct TRow {
        std::string exe, root;
    };
    // The path is cleaned first, then the file name and its folder are dropped. The drive-letter
    // row runs its expected value through NormalisePath, so it holds however the platform treats
    // C:. An empty path stays empty and does not become the current folder.
    const TRow rows[] = {
        {"/opt/tessaly/bin/workbench", "/opt/tessaly"},
        {"/opt/tessaly/bin/../bin/workbench", "/opt/tessaly"},
        {"C:\\IDE\\bin\\main.exe", NormalisePath("C:/IDE")},
        {"", ""},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.exe);
        EXPECT_EQ(BdsRootOf(row.exe), row.root);
    }
}

} // namespace
} // namespace workbench::test

// The finder's background search over real folder trees: which folders, which files, in which
// order and priority, and how it ends.
#include "tests/dialogs/uFinderHost.h"

#include "dialogs/uProjectFinder.h"
#include "dialogs/uUnitAdder.h"
#include "platform/uFilePaths.h"
#include "platform/uFileSystem.h"
#include "platform/uRegistry.h"
#include "platform/uSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

using lokset::TFrmProjectFinder;
using lokset::TFrmUnitAdder;
using lokset::TFrmUnitFinder;

namespace {

void StoreProjectSearchPath(const std::string& commaText)
{
    platform::SaveSearchPath(commaText);
}

} // namespace

// Names are matched and sorted ignoring case: Beta.INT counts as an .int file, and alpha.inc comes
// before Alpha.pas because "i" sorts before "p" once the stems are equal.
TEST_F(TFinderTest, LibraryAndBrowsingPathsWithoutAProject)
{
    Make("lib/Alpha.pas");
    Make("lib/alpha.inc");
    Make("lib/Notes.txt");
    Make("lib/Beta.INT");
    Make("browse/Gamma.pas");
    Make("browse/sub/Deep.pas"); // no subfolders for units
    SetPaths(Dir("lib"), Dir("browse"));

    TFrmUnitFinder finder;
    ASSERT_TRUE(WaitForSearch(finder));
    EXPECT_EQ(Render(finder),
              "alpha.inc=lib/alpha.inc Alpha.pas=lib/Alpha.pas Beta.INT=lib/Beta.INT "
              "Gamma.pas=browse/Gamma.pas");
    EXPECT_EQ(finder.windowTitle().toStdString(), "Lokset");
    EXPECT_TRUE(Boxes.empty());

    // The adder leaves the browsing path out and lists unit names.
    TFrmUnitAdder adder;
    ASSERT_TRUE(WaitForSearch(adder));
    EXPECT_EQ(Render(adder), "Alpha=lib/Alpha.pas");
    EXPECT_EQ(adder.windowTitle().toStdString(), "Add Unit");
}

// Modules are taken before the library folders, and a name already known, ignoring case, is
// dropped. So lib1/unit1.PAS loses to proj/Unit1.pas, lib1/Shared.pas to shared/Shared.pas and
// lib2/TOOLS.pas to lib1/Tools.pas, while Extra.pas has no rival.
TEST_F(TFinderTest, ProjectModulesComeFirstAndTheFirstPathAndSpellingWin)
{
    const std::string dpr =
        Make("proj/Demo.dpr", "program Demo;\nuses\n  Unit1 in 'Unit1.pas',\n"
                              "  Shared in '../shared/Shared.pas';\nbegin\nend.\n");
    Make("proj/Unit1.pas", "unit Unit1;\ninterface\nimplementation\nend.\n");
    Make("shared/Shared.pas", "unit Shared;\ninterface\nimplementation\nend.\n");
    Make("lib1/unit1.PAS");
    Make("lib1/Shared.pas");
    Make("lib1/Tools.pas");
    Make("lib2/TOOLS.pas");
    Make("lib2/Extra.pas");
    ASSERT_TRUE(Core->OpenProject(dpr, true));
    // The same folder twice and empty pieces change nothing.
    SetPaths(Dir("lib1") + ";;" + Dir("lib2") + ";" + Dir("lib1"));

    TFrmUnitFinder finder;
    ASSERT_TRUE(WaitForSearch(finder));
    EXPECT_EQ(Render(finder),
              "Demo.dpr=proj/Demo.dpr Extra.pas=lib2/Extra.pas Shared.pas=shared/Shared.pas "
              "Tools.pas=lib1/Tools.pas Unit1.pas=proj/Unit1.pas");
}

// Two rules meet once extensions are gone. Within one folder the .dcu beats the .pas, as with
// SysUtils; across folders the earlier one wins, so Classes comes from two/Classes.pas although
// three holds a .dcu.
TEST_F(TFinderTest, CompiledUnitsWinOverSourcesWhenExtensionsAreDropped)
{
    Make("one/SysUtils.pas");
    Make("one/SysUtils.dcu");
    Make("two/Classes.pas");
    Make("three/Classes.dcu");
    SetPaths(Dir("one") + ";" + Dir("two") + ";" + Dir("three"));

    TFrmUnitFinder finder; // extensions kept, ".dcu" not looked for
    ASSERT_TRUE(WaitForSearch(finder));
    EXPECT_EQ(Render(finder), "Classes.pas=two/Classes.pas SysUtils.pas=one/SysUtils.pas");

    TFrmUnitAdder adder;
    ASSERT_TRUE(WaitForSearch(adder));
    EXPECT_EQ(Render(adder), "Classes=two/Classes.pas SysUtils=one/SysUtils.dcu");
}

// Free Pascal's unit sources and compiled units, and Lazarus's programs, projects and packages,
// are found beside the original kinds, listed after them.
TEST_F(TFinderTest, FreePascalKindsStandBesideTheOriginalOnes)
{
    platform::TStringList units, projects;
    lokset::UnitFileExtensions(units);
    EXPECT_EQ(units.CommaText(), ".pas,.dcu,.pp,.ppu");
    lokset::ProjectFileExtensions(projects);
    EXPECT_EQ(projects.CommaText(), ".dpr,.bpg,.dpk,.proj,.bdsproj,.groupproj,.bdsgroup,.dproj,"
                                    ".dpk,.dpkw,.bpg,.lpr,.lpi,.lpk");

    Make("rtl/sysutils.pp");
    Make("rtl/sysutils.ppu");
    Make("rtl/math.ppu");
    Make("rtl/Classes.pas");
    Make("rtl/sysutils.inc");
    SetPaths(Dir("rtl"));
    TFrmUnitAdder adder;
    ASSERT_TRUE(WaitForSearch(adder));
    EXPECT_EQ(Render(adder), "Classes=rtl/Classes.pas math=rtl/math.ppu sysutils=rtl/sysutils.pp");

    Make("work/tool/tool.lpi");
    Make("work/tool/tool.lpr");
    Make("work/kit/tallykit.lpk");
    Make("work/Old.dpr");
    Make("work/tool/tool.lps");
    StoreProjectSearchPath(Dir("work"));
    TFrmProjectFinder finder;
    ASSERT_TRUE(WaitForSearch(finder));
    EXPECT_EQ(Render(finder), "Old.dpr=work/Old.dpr tallykit.lpk=work/kit/tallykit.lpk "
                              "tool.lpi=work/tool/tool.lpi tool.lpr=work/tool/tool.lpr");
}

TEST_F(TFinderTest, RootMacroInAnyCaseAndRelativePieces)
{
    Make("lib/Alpha.pas");
    Make("other/Beta.pas");
    // Two steps up from the program's file name: the first gives its folder, the second the folder
    // above, which is what the macro must expand to.
    const QDir root(QString::fromStdString(
        platform::ExtractFileDir(platform::ExtractFileDir(platform::ApplicationFileName()))));
    const std::string fromRoot =
        root.relativeFilePath(QString::fromStdString(Dir("lib"))).toStdString();
    const std::string relative =
        QDir::current().relativeFilePath(QString::fromStdString(Dir("other"))).toStdString();
    // The lower-case macro must still expand, the piece with the unknown macro adds nothing, and
    // the trailing /./ must not show in the found path.
    SetPaths("$(bds)/" + fromRoot + ";$(Unknown)/lib", relative + "/./");

    TFrmUnitFinder finder;
    ASSERT_TRUE(WaitForSearch(finder));
    EXPECT_EQ(Render(finder), "Alpha.pas=lib/Alpha.pas Beta.pas=other/Beta.pas");
}

// The search path holds a missing folder, a plain file, a folder without permissions and a good
// one. The good one stands last, so Alpha.pas is found only if none of the others ends the search.
TEST_F(TFinderTest, UnreadableFoldersYieldNothingAndTheSearchGoesOn)
{
    Make("good/Alpha.pas");
    const std::string notAFolder = Make("file.pas");
    const std::string locked = Dir("locked");
    Make("locked/Hidden.pas");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // Root can read the folder in spite of mode 0, so access is probed and the expected list
    // follows the result.
    const bool lockedIsUnreadable = access(locked.c_str(), R_OK) != 0; // not as root
    SetPaths(Root() + "missing;" + notAFolder + ";" + locked + ";" + Dir("good"));

    TFrmUnitFinder finder;
    ASSERT_TRUE(WaitForSearch(finder));
    chmod(locked.c_str(), 0700);
    if (lockedIsUnreadable)
        EXPECT_EQ(Render(finder), "Alpha.pas=good/Alpha.pas");
    else
        EXPECT_EQ(Render(finder), "Alpha.pas=good/Alpha.pas Hidden.pas=locked/Hidden.pas");
    EXPECT_TRUE(Boxes.empty());
}

// Same.dpr shows the order of the walk: projects/z is one level down and projects/a/b two, so
// breadth first meets z's copy first, while depth first in name order would meet the one in a/b.
TEST_F(TFinderTest, SubfoldersBreadthFirstNeitherHiddenNorLinked)
{
    Make("projects/z/Same.dpr");
    Make("projects/a/b/Same.dpr");
    Make("projects/a/b/c/Deep.dproj");
    Make("projects/.hidden/Secret.dpr");
    Make("outside/Linked.dpr");
    Make("projects/Group.BPG");
    Make("projects/a/pkg.dpk");
    // One link leads out of the tree and the next one back to its top. Linked.dpr must stay
    // unlisted, and following the loop would visit the same folders again and again.
    ASSERT_EQ(symlink(Dir("outside").c_str(), (Root() + "projects/link").c_str()), 0);
    ASSERT_EQ(symlink(Dir("projects").c_str(), (Root() + "projects/a/loop").c_str()), 0);
    // No trailing separator needed; the folder given twice is searched twice.
    StoreProjectSearchPath(Root() + "projects," + Root() + "projects/");

    TFrmProjectFinder finder;
    ASSERT_TRUE(WaitForSearch(finder));
    EXPECT_EQ(Render(finder), "Deep.dproj=projects/a/b/c/Deep.dproj Group.BPG=projects/Group.BPG "
                              "pkg.dpk=projects/a/pkg.dpk Same.dpr=projects/z/Same.dpr");
    EXPECT_EQ(finder.windowTitle().toStdString(), "Find Project");
}

// No folder is stored here, so the names come from the open project. Its modules are filtered by
// extension too: Pkg.dpk stays, while Unit1.pas is left out.
TEST_F(TFinderTest, ProjectFinderWithoutFoldersListsTheActiveProjectOnly)
{
    const std::string dpr = Make("proj/Demo.dpr", "program Demo;\nuses\n  Unit1 in 'Unit1.pas',\n"
                                                  "  Pkg in 'Pkg.dpk';\nbegin\nend.\n");
    Make("proj/Unit1.pas", "unit Unit1;\ninterface\nimplementation\nend.\n");
    Make("proj/Pkg.dpk", "package Pkg;\nend.\n");
    ASSERT_TRUE(Core->OpenProject(dpr, true));

    TFrmProjectFinder finder;
    ASSERT_TRUE(WaitForSearch(finder));
    EXPECT_EQ(Render(finder), "Demo.dpr=proj/Demo.dpr Pkg.dpk=proj/Pkg.dpk");
}

TEST_F(TFinderTest, ASettingOfTheWrongTypeEndsTheSearchWithItsBox)
{
    Make("lib/Alpha.pas");
    SetPaths(Dir("lib"));
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(platform::cLoksetKey, true));
    reg.WriteInteger("FindExtensions", 7);

    TFrmUnitFinder finder;
    QElapsedTimer timer;
    timer.start();
    while (Boxes.empty() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(Boxes.size(), 1u);
    // The text is compared up to and including the first bar. Without a bar, find gives npos, npos
    // + 1 wraps to 0, and the empty piece fails the comparison.
    EXPECT_EQ(Boxes[0].substr(0, Boxes[0].find('|') + 1), "Lokset Thread|");
    EXPECT_NE(Boxes[0].find("FindExtensions"), std::string::npos) << Boxes[0];
    finder.StopSearch();
    EXPECT_EQ(finder.windowTitle().toStdString(), "Lokset  (Running..)");
    EXPECT_EQ(Render(finder), "");
}

// --- The walk itself ----------------------------------------------------------------------------

namespace {

// The walk with the hooks' answers given up front; each file found is recorded by its full path.
class TWalkHooks final : public lokset::TSearchHooks {
public:
    std::vector<std::string> Dirs, Extensions;
    std::vector<std::string> Found;

    void GetExtensions(platform::TStringList& list) override
    {
        for (const std::string& extension : Extensions)
            list.Add(extension);
    }
    void GetSearchDirs(platform::TStringList& list) override
    {
        for (const std::string& dir : Dirs)
            list.Add(dir);
    }
    bool SearchSubdirs() override { return true; }
    void AddProjectFile() override {}
    void AddResult(const std::string& fileName, const std::string& dir) override
    {
        Found.push_back(dir + fileName);
    }
};

} // namespace

// However the root is spelt, the walk never enters /proc, /sys or /dev; a folder of such a name
// elsewhere is entered.
TEST_F(TFinderTest, TheWalkNeverEntersTheKernelsTreesHoweverTheRootIsSpelt)
{
    if (!std::filesystem::exists("/dev/null"))
        GTEST_SKIP() << "no /dev/null to be found";
    std::filesystem::create_directory_symlink("/", Root() + "toroot");
    Make("mine/dev/Mine.null");
    for (const std::string& root : {std::string("/"), std::string("//"), std::string("/./"),
                                    std::string("/usr/.."), Root() + "toroot/", Root() + "mine/"}) {
        SCOPED_TRACE(root);
        TWalkHooks hooks;
        hooks.Dirs = {root};
        hooks.Extensions = {"null"}; // a suffix: /dev/null is found if /dev is searched
        // The folders of the root's first level come first (breadth first): a few hundred
        // folders take the walk past all of them.
        int polls = 0;
        lokset::TSearchWalk walk([&polls] { return ++polls > 400; });
        walk.Run(hooks, lokset::TSearchSnapshot{});
        for (const std::string& found : hooks.Found) {
            std::string real;
            ASSERT_TRUE(platform::RealPath(platform::ExtractFileDir(found), real)) << found;
            for (const char* kernel : {"/dev", "/proc", "/sys"})
                EXPECT_FALSE(real == kernel || real.starts_with(std::string(kernel) + "/"))
                    << found;
        }
        if (root.ends_with("mine/")) {
            EXPECT_EQ(hooks.Found, std::vector<std::string>{root + "dev/Mine.null"});
        }
    }
}

// The queue holds the walk's frontier: a deep tree needs a short queue however many folders it
// has, a wide one as many places as folders wait side by side.
TEST_F(TFinderTest, TheWalksQueueHoldsItsFrontierNotEveryFolderSeen)
{
    std::string deep = "deep";
    for (int depth = 0; depth < 100; ++depth) {
        deep += "/d";
        Make(deep + "/F" + std::to_string(depth) + ".pas");
    }
    for (int branch = 0; branch < 40; ++branch) {
        std::string folder = "wide/b" + std::to_string(branch);
        for (int depth = 0; depth < 5; ++depth, folder += "/d")
            Make(folder + "/F.pas");
    }
    struct TRow {
        const char* Name;
        size_t Found, Peak;
    };
    const TRow rows[] = {{"deep", 100, 1}, {"wide", 200, 40}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TWalkHooks hooks;
        hooks.Dirs = {Dir(row.Name)};
        hooks.Extensions = {".pas"};
        lokset::TSearchWalk walk;
        ASSERT_TRUE(walk.Run(hooks, lokset::TSearchSnapshot{}));
        EXPECT_EQ(hooks.Found.size(), row.Found);
        EXPECT_EQ(walk.QueuePeak(), row.Peak);
    }
}

// --- Stopping -----------------------------------------------------------------------------------

namespace {

// Holds the search thread inside a hook until the test has asked the search to end.
class TGate {
public:
    // Runs on the search thread. Waiting on the FOpen predicate means an Open that came first is
    // not lost: the thread passes straight through, and so do later arrivals, since the gate never
    // closes again.
    void ArriveAndWait()
    {
        std::unique_lock lock(FLock);
        FArrived = true;
        FChanged.notify_all();
        FChanged.wait(lock, [this] { return FOpen; });
    }
    bool WaitArrived()
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(10), [this] { return FArrived; });
    }
    void Open()
    {
        std::lock_guard lock(FLock);
        FOpen = true;
        FChanged.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    // Both flags are read and written under FLock. They share one condition variable, so each
    // waiter checks its own flag after a wake-up meant for the other.
    bool FArrived = false, FOpen = false;
};

enum class TStopAt { AfterDirs, AfterModule, AfterFile };

// A unit finder that stops its own search at one point: the hook named holds the thread until the
// test has requested the end.
class TStoppingFinder : public TFrmUnitFinder {
public:
    // The deferred base constructor leaves the work to Construct, called from the body below.
    // While the base constructor runs, the overrides are not yet in effect, and Gate and the
    // counters do not exist.
    TStoppingFinder(TStopAt at, int nth)
        : TFrmUnitFinder(nullptr, TDeferConstruction{}), FAt(at), FNth(nth)
    {
        Construct("TStoppingFinder");
    }
    // The search must end before Gate and the counters are destroyed, because its hooks use them;
    // stopping it in the base destructor would be too late.
    ~TStoppingFinder() override { StopSearch(); }

    TGate Gate;
    std::atomic<int> ExtensionsAsked{0}, CaptionsAsked{0};

protected:
    bool SearchSubdirs() override
    {
        if (FAt == TStopAt::AfterDirs)
            Gate.ArriveAndWait();
        return false;
    }
    void GetExtensions(platform::TStringList& list) override
    {
        ++ExtensionsAsked;
        list.Add(".pas");
    }
    bool KeepExtension() override
    {
        // For AfterDirs the && stops at its first test and nothing is counted. Otherwise each call
        // counts one name, and the name being added while the thread is held still gets in:
        // stopping at the 5th leaves M1, M2, M3 and two files from one.
        if (FAt != TStopAt::AfterDirs && ++FAdded == FNth)
            Gate.ArriveAndWait();
        return true;
    }
    std::string CompletedCaption() override
    {
        ++CaptionsAsked;
        return "done";
    }

private:
    TStopAt FAt;
    int FNth;
    int FAdded = 0; // search thread only
};

} // namespace

TEST_F(TFinderTest, TheSearchStopsAtEachCheck)
{
    // The modules lie outside the project's folder, so that searching it finds nothing.
    const std::string dpr = Make(
        "proj/Demo.dpr", "program Demo;\nuses\n  M1 in '../mods/M1.pas',\n"
                         "  M2 in '../mods/M2.pas',\n  M3 in '../mods/M3.pas';\nbegin\nend.\n");
    for (const char* unit : {"M1", "M2", "M3"})
        Make(std::string("mods/") + unit + ".pas",
             std::string("unit ") + unit + ";\ninterface\nimplementation\nend.\n");
    Make("one/A.pas");
    Make("one/B.pas");
    Make("one/C.pas");
    Make("two/D.pas");
    ASSERT_TRUE(Core->OpenProject(dpr, true));
    SetPaths(Dir("one") + ";" + Dir("two"));

    struct TRow {
        const char* Name;
        TStopAt At;
        int Nth;
        int Found; // names found when the search has ended
    };
    const TRow rows[] = {
        // Nothing after the folders are known: no extensions asked, nothing found.
        {"after the search folders", TStopAt::AfterDirs, 0, 0},
        // The other modules are skipped, and the project's empty folder ends the search.
        {"after a module", TStopAt::AfterModule, 1, 1},
        // Three modules, then the second file of the first library folder: its last file and the
        // next folder are skipped.
        {"after a file", TStopAt::AfterFile, 5, 5},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TStoppingFinder finder(row.At, row.Nth);
        ASSERT_TRUE(finder.Gate.WaitArrived());
        // The order matters: the end is requested while the thread is held, so its next check
        // after the hook sees the request. Opening the gate first would let the search run on by
        // an unknown number of names.
        finder.SearchThread()->Terminate();
        finder.Gate.Open();
        finder.StopSearch();
        // The extensions are asked for after the folders are known and before the first module is
        // added, so the first row sees 0 and the others 1.
        EXPECT_EQ(finder.ExtensionsAsked.load(), row.At == TStopAt::AfterDirs ? 0 : 1);
        EXPECT_EQ(int(finder.FoundNames().size()), row.Found) << Render(finder);
        EXPECT_EQ(finder.CaptionsAsked.load(), 0);
        EXPECT_EQ(finder.windowTitle().toStdString(), "Lokset  (Running..)");
    }
}

// Opened, typed in and closed again and again while its search runs over a large tree: the
// search is stopped each time, whatever step it is in, and nothing outlives the dialog.
TEST_F(TFinderTest, OpenTypeAndCloseWhileTheSearchRuns)
{
    std::string tree = "/usr/lib/lazarus";
    if (!std::filesystem::is_directory(tree)) {
        // Spreads 300 projects over 30 folders with ten subfolders each: i = 31 gives
        // big/d1/s31/P31.dpr.
        for (int i = 0; i < 300; ++i)
            Make("big/d" + std::to_string(i % 30) + "/s" + std::to_string(i) + "/P" +
                 std::to_string(i) + ".dpr");
        tree = Root() + "big";
    }
    platform::SaveSearchPath(tree);
    // The typed text changes every round and Escape comes every third, so six rounds cover each
    // pairing.
    for (int round = 0; round < 200; ++round) {
        TFrmProjectFinder finder;
        finder.show();
        QTest::keyClicks(finder.edUnitName, round % 2 ? "pr" : "a");
        QCoreApplication::processEvents();
        // In the other rounds the dialog is still open when it goes out of scope, so its
        // destruction has to stop the search without a close before it.
        if (round % 3 == 0)
            QTest::keyClick(finder.edUnitName, Qt::Key_Escape);
    }
    EXPECT_TRUE(Boxes.empty());
}

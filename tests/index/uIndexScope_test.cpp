// The index's scope: the Add Unit walk over a real folder tree, one file per unit name in the
// walk's order, sources read in place of compiled units, where include files are looked for, and
// the compiler's own folders when nothing else says where the runtime is.
#include "search/uIndexScope.h"

#include "workbench/core/uWorkbenchCore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TIndexScopeTest : public ::testing::Test {
protected:
    std::string Path(const std::string& relative) const
    {
        return (fs::path(FRoot.path().toStdString()) / relative).string();
    }
    std::string Make(const std::string& relative)
    {
        const std::string path = Path(relative);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "unit " << fs::path(path).stem().string() << ";\n";
        return path;
    }
    // Each unit as "Name=relative path", in the scope's order.
    std::string Render(const lokset::TIndexScope& scope) const
    {
        std::string text;
        for (const identifiers::TUnitFile& unit : scope.Units)
            text += (text.empty() ? "" : " ") + unit.UnitName + "=" +
                    fs::relative(unit.Path, FRoot.path().toStdString()).string();
        return text;
    }

    QTemporaryDir FRoot;
};

TEST_F(TIndexScopeTest, UnitsComeInTheWalksOrderOnceEachWithTheirSourcesPreferred)
{
    lokset::TSearchSnapshot ide;
    ide.HasProject = true;
    ide.ProjectFileName = Make("proj/Demo.dpr");
    ide.ModuleFileNames = {Make("shared/Shared.pas"), "", Make("proj/Demo.res")};
    Make("proj/uMain.pas");
    Make("proj/Helper.pp");
    Make("lib/Shared.pas");    // the module's own file wins
    Make("lib/UMAIN.pas");     // the project folder's wins, its spelling too
    Make("lib/Classes.ppu");   // compiled on the library path...
    Make("browse/classes.pp"); // ...read from its source on the browsing path, at its place
    Make("lib/Vendor.dcu");    // a compiled unit and its source in one folder
    Make("lib/Vendor.pas");
    Make("lib/Notes.txt");
    Make("lib/sub/Deep.pas"); // no subfolders
    Make("browse/Later.pas");
    Make("units/Extra.pas");
    Make("units/helper.pas"); // a later source does not replace an earlier one
    Make("units/Only.ppu");   // no source anywhere: the compiled unit itself
    ide.LibraryPath = Path("lib") + ";;" + Path("lib");
    ide.BrowsingPath = Path("browse");
    ide.UnitDir = Path("units");

    const lokset::TIndexScope scope = lokset::IndexScopeOf(ide, "");
    // Within a folder the walk takes the extensions in turn (.dcu, .pas, .pp, .ppu).
    EXPECT_EQ(Render(scope), "Shared=shared/Shared.pas uMain=proj/uMain.pas Helper=proj/Helper.pp "
                             "Vendor=lib/Vendor.pas Classes=browse/classes.pp "
                             "Later=browse/Later.pas Extra=units/Extra.pas Only=units/Only.ppu");
    EXPECT_EQ(scope.Includes.UnitDirs,
              (std::vector<std::string>{Path("proj"), Path("lib"), Path("browse"), Path("units")}));
    EXPECT_TRUE(scope.Includes.IncludePath.empty());
}

TEST_F(TIndexScopeTest, TheProjectsIncludePathIsTakenAbsoluteAndInOrder)
{
    lokset::TSearchSnapshot ide;
    ide.HasProject = true;
    ide.ProjectFileName = Make("proj/Demo.lpr");
    ide.IncludePath = Path("proj/inc") + "/;;" + Path("common") + ";/";
    const lokset::TIndexScope scope = lokset::IndexScopeOf(ide, "");
    EXPECT_EQ(scope.Includes.IncludePath,
              (std::vector<std::string>{Path("proj/inc"), Path("common"), "/"}));
    EXPECT_EQ(Render(scope), "");
}

// The workbench's answers for a real project: its modules first, its unit folder, and its
// include folder as its project file names them.
TEST_F(TIndexScopeTest, TheWorkbenchsProjectGivesItsModulesAndFolders)
{
    const std::string examples = std::string(TESSALY_SOURCE_DIR) + "/examples";
    workbench::TWorkbenchCore core;
    core.InstallAsBorlandIDEServices();
    ASSERT_TRUE(core.OpenFile(examples + "/Demo/Demo.dproj"));
    const lokset::TIndexScope scope = lokset::IndexScopeOf(lokset::TSearchSnapshot::Take(), "");
    std::string units;
    for (const identifiers::TUnitFile& unit : scope.Units)
        units += (units.empty() ? "" : " ") + unit.UnitName;
    // The project's modules in its order, then its folder's other units, then its unit folder.
    EXPECT_EQ(units.rfind("uCustomers uOrders uMainForm ", 0), 0u) << units;
    EXPECT_NE(units.find(" Demo.Money"), std::string::npos) << units;
    EXPECT_EQ(scope.Includes.IncludePath, std::vector<std::string>{examples + "/lib"});
    EXPECT_EQ(scope.Includes.UnitDirs,
              (std::vector<std::string>{examples + "/Demo", examples + "/lib"}));
}

// A stand-in for the compiler on the PATH while the test runs: it reports the -Fu options of its
// configuration as `fpc -va` does.
class TFakeCompiler {
public:
    TFakeCompiler(const std::string& bin, const std::vector<std::string>& unitFolders)
        : FOldPath(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        fs::create_directories(bin);
        std::ofstream script(bin + "/fpc");
        script << "#!/bin/sh\necho 'Free Pascal Compiler version 3.2.2'\n";
        for (const std::string& folder : unitFolders)
            script << "echo '[0.002] Handling option \"-Fu" << folder << "\"'\n";
        script << "echo 'Fatal: No source file name in command line' >&2\nexit 1\n";
        script.close();
        fs::permissions(bin + "/fpc", fs::perms::owner_all);
        ::setenv("PATH", bin.c_str(), 1);
    }
    ~TFakeCompiler() { ::setenv("PATH", FOldPath.c_str(), 1); }

private:
    std::string FOldPath;
};

// Out of the box no path is configured, and a project names its own folders only: the folders
// where the compiler finds units come after them, the runtime's first. A library or browsing
// path says where the user keeps the units: then the compiler is not asked.
TEST_F(TIndexScopeTest, TheCompilersFoldersComeLastWhenNoPathIsConfigured)
{
    Make("fpc/units/System.ppu");
    Make("fpc/units/uMain.ppu"); // the project's own unit of that name wins
    for (const char* inside : {"zlib", "fcl-base", "rtl-objpas", "rtl"})
        Make(std::string("fpc/packages/") + inside + "/Unit_" + inside + ".ppu");
    Make("fpc/packages/readme.txt");
    Make("lib/Mine.pas");
    const TFakeCompiler fpc(Path("bin"), {Path("fpc/units"), Path("fpc/packages") + "/*"});
    lokset::TSearchSnapshot ide;
    ide.HasProject = true;
    ide.ProjectFileName = Make("proj/Demo.lpr");
    Make("proj/uMain.pas");
    const std::string compilers =
        "System=fpc/units/System.ppu Unit_rtl=fpc/packages/rtl/Unit_rtl.ppu "
        "Unit_rtl-objpas=fpc/packages/rtl-objpas/Unit_rtl-objpas.ppu "
        "Unit_fcl-base=fpc/packages/fcl-base/Unit_fcl-base.ppu "
        "Unit_zlib=fpc/packages/zlib/Unit_zlib.ppu";
    struct {
        const char* Name;
        std::string LibraryPath, BrowsingPath;
        std::string Units;
    } rows[] = {
        {"nothing configured", "", "", "uMain=proj/uMain.pas " + compilers},
        {"paths of separators and blanks only", " ; ;", ";", "uMain=proj/uMain.pas " + compilers},
        {"a library path", Path("lib"), "", "uMain=proj/uMain.pas Mine=lib/Mine.pas"},
        {"a browsing path", "", Path("lib"), "uMain=proj/uMain.pas Mine=lib/Mine.pas"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ide.LibraryPath = row.LibraryPath;
        ide.BrowsingPath = row.BrowsingPath;
        std::string note = "left from before";
        const std::vector<std::string> folders = lokset::CompilerFoldersOf(ide, note);
        EXPECT_EQ(note, "");
        const lokset::TIndexScope scope = lokset::IndexScopeOf(ide, "", {}, folders);
        EXPECT_EQ(Render(scope), row.Units);
        // Include files are looked for in the compiler's folders too, after the others.
        ASSERT_GE(scope.Includes.UnitDirs.size(), folders.size() + 1);
        EXPECT_EQ(std::vector<std::string>(scope.Includes.UnitDirs.end() - long(folders.size()),
                                           scope.Includes.UnitDirs.end()),
                  folders);
    }
}

// Without a compiler on the PATH there is nothing to ask: the note says what is not searched.
TEST_F(TIndexScopeTest, WithoutACompilerTheNoteSaysWhatIsNotSearched)
{
    const TFakeCompiler none(Path("empty-bin"), {});
    fs::remove(Path("empty-bin/fpc"));
    lokset::TSearchSnapshot ide;
    std::string note;
    EXPECT_EQ(lokset::CompilerFoldersOf(ide, note), std::vector<std::string>{});
    EXPECT_EQ(note, "the Free Pascal compiler (fpc) is not on the PATH: the folders where it "
                    "finds units are not searched; name them in the library path");
    ide.LibraryPath = Path("lib");
    EXPECT_EQ(lokset::CompilerFoldersOf(ide, note), std::vector<std::string>{});
    EXPECT_EQ(note, "") << "a configured path needs no compiler";
}

TEST_F(TIndexScopeTest, AnErrorOfTheIdePasses)
{
    lokset::TSearchSnapshot ide;
    ide.Error = std::make_exception_ptr(std::runtime_error("no services"));
    EXPECT_THROW(lokset::IndexScopeOf(ide, ""), std::runtime_error);
}

} // namespace

// The index's scope: the Add Unit walk over a real folder tree, one file per unit name in the
// walk's order, sources read in place of compiled units, and where include files are looked for.
#include "search/uIndexScope.h"

#include "workbench/core/uWorkbenchCore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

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

TEST_F(TIndexScopeTest, AnErrorOfTheIdePasses)
{
    lokset::TSearchSnapshot ide;
    ide.Error = std::make_exception_ptr(std::runtime_error("no services"));
    EXPECT_THROW(lokset::IndexScopeOf(ide, ""), std::runtime_error);
}

} // namespace

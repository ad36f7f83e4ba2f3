#pragma once
// What the finder tests share: the settings in a temporary store, a real folder tree to search,
// the workbench core as the IDE (its options give the library and browsing paths), the message
// boxes recorded, and waiting for a dialog's search.

#include "dialogs/uUnitFinder.h"
#include "tests/platform/uTempStore.h"
#include "workbench/core/uWorkbenchCore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class TFinderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// A file below the tree's root (folders made as needed); its full path.
    std::string Make(const std::string& relativePath, const std::string& text = "");
    /// A folder below the root, with its trailing '/'.
    std::string Dir(const std::string& relativePath);
    /// The root itself, with its trailing '/'.
    std::string Root() const;
    /// The library and browsing path of the IDE.
    void SetPaths(const std::string& libraryPath, const std::string& browsingPath = "");
    /// A path shown relative to the root ("lib/Unit1.pas"), others unchanged.
    std::string Relative(const std::string& path) const;

    /// The names found, each with its path: "Unit1.pas=lib/Unit1.pas Unit2.pas=...".
    std::string Render(lokset::TFrmUnitFinder& finder);
    /// The list's items as shown, the selected ones marked with '*': "MySys.pas *SysUtils.pas".
    static std::string RenderList(lokset::TFrmUnitFinder& finder);

    /// Processes events until the search has completed (its caption no longer says it runs).
    static bool WaitForSearch(lokset::TFrmUnitFinder& finder, int milliseconds = 10000);

    TTempStore Store;
    std::unique_ptr<QTemporaryDir> Tree;
    std::unique_ptr<workbench::TWorkbenchCore> Core;
    /// Every message box: "caption|text".
    std::vector<std::string> Boxes;
};

// The add-in's settings file made unwritable while the workbench runs: dialog after dialog, each
// reads what the file holds (the extensions Lokset searches, the size it opens at, the folders
// Find Project searches, the text Configure shows), none of their saves raises or changes the file.

#include "uE2eWorkbench.h"

#include "tests/dialogs/uFinderDriver.h"
#include "tests/dialogs/uModalDriver.h"
#include "tests/platform/uUnwritable.h"

#include "workbench/shell/uKeyboardServices.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uWorkbench.h"

#include "platform/uRegistry.h"
#include "platform/uSettings.h"

#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

QAction* MenuItem(workbench::TWorkbench& bench, const char* name)
{
    return workbench::TKeyboardServices::FindMenuItem(bench.MainWindow()->menuBar(), name);
}

// The names the finder's list shows, in order, and the dialog's outer size: "A.pas B.pp @700x500".
std::string Shown(QWidget& dialog)
{
    const QAbstractItemModel* model = dialog.findChild<QListView*>("lbUnits")->model();
    std::string out;
    for (int row = 0; row < model->rowCount(); ++row)
        out += model->index(row, 0).data().toString().toStdString() + " ";
    const QSize size = dialog.frameGeometry().size();
    return out + "@" + std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// Lists what the dialog finds for `typed`, then closes it with Escape (its size is saved then).
std::function<void(QWidget&)> ListAndCancel(const char* typed, std::string& shown)
{
    return [typed, &shown](QWidget& dialog) {
        TypeWhenSearched(dialog, typed);
        shown = Shown(dialog);
        QTest::keyClick(dialog.findChild<QLineEdit*>("edUnitName"), Qt::Key_Escape);
    };
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(UnwritableSettings, EveryDialogReadsWhatTheFileHoldsAndNoneWritesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    for (const char* name : {"units/Alpha.pas", "units/Beta.pp", "projects/a/Shop.dpr"}) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name) << "unit X;\r\nend.\r\n";
    }
    platform::WriteFindExtensions(".pas,.pp,.inc");
    platform::SaveSearchPath((root / "projects").string());
    {
        platform::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(platform::cLoksetKey, true));
        reg.WriteInteger("TFrmUnitFinder-Width", 700);
        reg.WriteInteger("TFrmUnitFinder-Height", 500);
        reg.WriteInteger("TFrmProjectFinder-Width", 610);
        reg.WriteInteger("TFrmProjectFinder-Height", 410);
    }
    const std::string file = platform::RegistryFileName();
    const std::string stored = FileText(file);

    std::string asked;
    auto bench = e2e::StartWorkbench(asked);
    bench->MainWindow()->show();
    workbench::TCoreOptions options = bench->Core().OptionsSnapshot();
    options.LibraryPath = (root / "units").string();
    bench->Core().SetOptions(options);

    const TUnwritable unwritable(file);
    if (!unwritable.Skip.empty())
        GTEST_SKIP() << unwritable.Skip;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::string shown;
        ASSERT_TRUE(RunAnswering(ListAndCancel("a", shown),
                                 [&] { MenuItem(*bench, "Lokset")->trigger(); }));
        EXPECT_EQ(shown, "Alpha.pas Beta.pp @700x500");
        ASSERT_TRUE(RunAnswering(ListAndCancel("shop", shown),
                                 [&] { MenuItem(*bench, "FindProject")->trigger(); }));
        EXPECT_EQ(shown, "Shop.dpr @610x410");

        const auto configure = [&shown](QWidget& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>("edExtensions");
            shown = edit->text().toStdString();
            QTest::keyClicks(edit, ",dpr");
            QTest::mouseClick(dialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        };
        ASSERT_TRUE(
            RunAnswering(configure, [&] { MenuItem(*bench, "ConfigureTessaly")->trigger(); }));
        EXPECT_EQ(shown, "pas,pp,inc");
    }
    EXPECT_EQ(asked, "") << "no error reached the user";
    EXPECT_EQ(FileText(file), stored);
    platform::SetMessageBoxHandler({});
    unsetenv("XDG_CONFIG_HOME");
}

// Root writes a read-only file: the test above makes it immutable there, and runs again here
// without that right, where the read-only bits are what stops the saves.
TEST(UnwritableSettings, AlsoForRootWithoutItsRights)
{
    int exitCode = 0;
    std::string output, skip;
    if (!RunWithoutRootsRights("UnwritableSettings.EveryDialog*", exitCode, output, skip))
        GTEST_SKIP() << skip;
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

} // namespace

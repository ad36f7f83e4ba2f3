#pragma once
// What the end-to-end tests share: the built add-in and a workbench started with it.

#include "tests/dialogs/uModalDriver.h"

#include "workbench/shell/uKeyboardServices.h"
#include "workbench/shell/uMainWindow.h"
#include "workbench/shell/uWorkbench.h"

#include "platform/uDialogs.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace e2e {

inline const char* const kAddIn = TESSALY_BINARY_DIR "/bin/Lokset110.so";

/// The workbench, with the add-in unless `withAddIn` is false and none from the settings; from
/// then on every message box's text is added to `asked`, a line each, and answered No.
inline std::unique_ptr<workbench::TWorkbench> StartWorkbench(std::string& asked,
                                                             bool withAddIn = true)
{
    workbench::TWorkbenchOptions options;
    if (withAddIn)
        options.Experts.push_back(kAddIn);
    options.LoadExpertsFromSettings = false;
    auto bench = std::make_unique<workbench::TWorkbench>(options);
    platform::SetMessageBoxHandler([&asked](const std::string& text, const std::string&, unsigned) {
        asked += text + "\n";
        return platform::IDNO;
    });
    return bench;
}

/// Writes the bytes to the file, making its folders first.
inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

/// The main window's menu item of that object name, or null.
inline QAction* MenuItem(workbench::TWorkbench& bench, const char* name)
{
    return workbench::TKeyboardServices::FindMenuItem(bench.MainWindow()->menuBar(), name);
}

/// Tools > Environment Options, the library path typed in and OK clicked.
inline void SetLibraryPath(workbench::TWorkbench& bench, const std::string& path)
{
    const auto typePath = [path](QWidget& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("edLibraryPath");
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdString(path));
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    };
    ASSERT_TRUE(RunAnswering(typePath, [&] { MenuItem(bench, "ToolsOptionsItem")->trigger(); }));
    ASSERT_EQ(bench.Core().OptionsSnapshot().LibraryPath, path);
}

} // namespace e2e

#pragma once
// What the end-to-end tests share: the built add-in and a workbench started with it.

#include "workbench/shell/uWorkbench.h"

#include "platform/uDialogs.h"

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

} // namespace e2e

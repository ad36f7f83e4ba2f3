#pragma once
// A benchmark has nobody to answer a message box: each one is printed to the errors and taken
// as OK, so that a run that asks shows why in its output rather than stopping.

#include "platform/uDialogs.h"

#include <cstdio>
#include <string>

namespace benchutil {

inline void PrintMessageBoxes()
{
    platform::SetMessageBoxHandler(
        [](const std::string& text, const std::string& caption, unsigned) {
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
            return platform::IDOK;
        });
}

} // namespace benchutil

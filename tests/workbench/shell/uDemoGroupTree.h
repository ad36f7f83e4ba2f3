#pragma once
// The project tree the workbench shows for the example demo group, shared by the shell's and the
// end-to-end tests so the expected layout is written once.

#include <string>

namespace shelltest {

/// The project tree of the demo group `group` opened whole: both programs, the first active.
inline std::string DemoGroupTree(const std::string& group)
{
    return group + "\n"
                   "  Demo.dproj *\n"
                   "    uCustomers.pas\n"
                   "    uOrders.pas\n"
                   "    uMainForm.pas\n"
                   "  DemoTests.dproj\n"
                   "    uCustomers.pas\n"
                   "    uOrders.pas\n";
}

} // namespace shelltest

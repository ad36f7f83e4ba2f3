#pragma once
// Where the Free Pascal compiler finds the units a program uses: the folders its configuration
// (and the given arguments) name with -Fu. The runtime's units are there on most machines, with
// no path configured anywhere else.

#include <string>
#include <vector>

namespace identifiers {

/// The compiler on the PATH; empty when there is none.
std::string FindFpc();

/// The folders where the compiler `fpc` finds units: those its configuration and `args` name
/// with -Fu, as `fpc ARGS -va` reports them, in order; a trailing `*` stands for the folders
/// inside, the runtime library's (rtl, rtl-*) first, then the component library's (fcl-*), then
/// the others by name. Empty when it cannot be asked. Safe to call from several threads at once.
std::vector<std::string> FpcUnitFolders(const std::string& fpc,
                                        const std::vector<std::string>& args);

} // namespace identifiers

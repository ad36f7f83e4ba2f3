#pragma once
// A small project for the commands that ask the identifier index, and the tool run on it with a
// cache and settings of the test's own, so that no user's database or paths take part.

#include "tests/cli/uEditCommands.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace cli_test {

/// proj/Demo.dpr with its unit proj/uMain.pas, and lib/ with Shared.pas and Demo.Dates.pas:
/// `TShared` is declared by uMain (the project's) and by Shared; `Limit` by Shared; `Flag` by
/// Shared inside {$IFDEF}; `Hidden` only in Shared's implementation; `Today` by Demo.Dates.
class TIndexCommandTree : public TSampleTree {
public:
    TIndexCommandTree();

    /// The tool in the tree's root with the private cache and settings, and `env` ("NAME=value",
    /// over those).
    TRun Run(const std::vector<std::string>& args, std::vector<std::string> env = {}) const;
    /// `which` over the project and lib/, then `args`.
    TRun Which(const std::vector<std::string>& args) const;

private:
    QTemporaryDir FHome;
};

} // namespace cli_test

#pragma once
// A build of Pascal programs with the Free Pascal compiler into a temporary folder of its own:
// units, objects and the program all go there, nothing beside the sources. The compiler runs
// for a bounded time with a bounded part of its output kept (cli/uBoundedProcess.h).

#include "index/uCompilerFolders.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

using identifiers::FindFpc;
using identifiers::FpcUnitFolders;

/// The words of an argument string: split at blanks (no quoting).
std::vector<std::string> SplitArgs(const std::string& text);

/// A program (or unit) to build, with the folders its units are looked for in besides its own.
struct TFpcTarget {
    std::string Source;                 ///< absolute
    std::vector<std::string> UnitPaths; ///< absolute folders
};

struct TFpcBuild {
    bool Built = false;
    /// The compiler gave no verdict: it could not be started, ran out of time or was killed by
    /// a signal. FirstErrors then holds the reason.
    bool NoVerdict = false;
    std::string Target;                   ///< the file whose build failed
    std::vector<std::string> FirstErrors; ///< the compiler's first error lines, at most five
    std::string Output;     ///< what the compiler wrote for the target that failed (head and tail)
    uint64_t OutputCut = 0; ///< bytes of the compiler's output not kept
};

/// Builds each target in turn with `fpc args... -FuPATH... SOURCE` in the folder of SOURCE, each
/// into a fresh temporary folder, each run of the compiler given `timeoutSeconds`; stops at the
/// first that does not build.
TFpcBuild BuildWithFpc(const std::string& fpc, const std::vector<std::string>& args,
                       const std::vector<TFpcTarget>& targets, int timeoutSeconds);

} // namespace tessaly

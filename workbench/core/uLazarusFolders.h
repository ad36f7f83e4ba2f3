#pragma once
// The folders a Lazarus project or package names: its unit search path, as the workbench's
// "UnitDir", and the output folder of its compiled units.

#include "uExport.h"

#include <string>

namespace workbench {

/// A search path (pieces separated by ';') with its relative pieces made absolute against
/// `baseDir`; the pieces for which `keepAsWritten` holds (macros) stay as written. Serves the
/// MSBuild projects' search path as well as Lazarus's.
std::string ResolveSearchPathPieces(const std::string& path, const std::string& baseDir,
                                    bool (*keepAsWritten)(const std::string& piece));

/// A Lazarus search path (pieces separated by ';') with its relative pieces made absolute against
/// `baseDir`; pieces that hold a macro ($(TargetOS), $PkgDir(...)) stay as written.
std::string ResolveLazarusSearchPath(const std::string& path, const std::string& baseDir);

/// A Lazarus folder with the macros of the compiler's target ($(TargetCPU), $(TargetOS)) replaced
/// by this machine's; "" when it holds any other macro.
std::string ExpandLazarusTargetMacros(const std::string& path);

/// Adds `folder` (absolute) to the unit search path (OtherUnitFiles) of the .lpi or .lpk
/// `projectFile`, whose bytes are `bytes`: written relative to the project's folder, with the
/// file's own separator, at the end of the path; when the file has none, as an element of its own
/// before UnitOutputDirectory, as Lazarus orders them. Every other byte stays as it was. False with
/// a message when the file is not well formed or has no place for a search path.
WORKBENCH_CORE_API bool AddLazarusUnitFolder(const std::string& projectFile, std::string& bytes,
                                             const std::string& folder, std::string* error);

/// The folder an .lpi or .lpk compiles its units into, absolute; "" when the file names none, it
/// holds a macro other than the target's, or the file cannot be read.
WORKBENCH_CORE_API std::string LazarusUnitOutputFolder(const std::string& projectFile);

} // namespace workbench

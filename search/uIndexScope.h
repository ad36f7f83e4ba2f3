#pragma once
// What the identifier index covers for a project, shared by the command line, the add-in's dialog
// and the language server: the units the Add Unit search finds (its walk, its extensions, the
// unit finder's folders with the browsing path, then the compiler's own folders when nothing else
// says where the runtime is), one file per unit name in the walk's order, and where their include
// files are looked for.

#include "search/uSearchEngine.h"

#include "index/uDeclaration.h"
#include "index/uIdentifierIndex.h"

#include <functional>
#include <string>
#include <vector>

namespace lokset {

struct TIndexScope {
    /// In the walk's order (the project's modules, its folder, the library path, the browsing
    /// path, the project's unit folders): the first unit that declares an identifier is the best.
    std::vector<identifiers::TUnitFile> Units;
    identifiers::TIncludeSearch Includes;
};

/// The scope for the IDE's answers `ide`, "$(BDS)" standing for `rootDir`, with the folders
/// `compilerFolders` searched after the IDE's. A unit name (letter case ignored) keeps the place
/// where it is first found; its file is the first source (.pas, .pp) found under that name
/// anywhere in the walk, else the first compiled unit (.dcu, .ppu). `terminated` is polled as the
/// walk's is; a walk asked to end gives what it found so far. Errors of the IDE's answers pass.
TIndexScope IndexScopeOf(const TSearchSnapshot& ide,
                         const std::string& rootDir = RootDirOfApplication(),
                         std::function<bool()> terminated = {},
                         const std::vector<std::string>& compilerFolders = {});

/// The compiler's folders that the scope of `ide` searches after the IDE's own: when the IDE
/// names neither a library nor a browsing path, nothing says where the runtime's units are but
/// the compiler's configuration, so those that `fpc -va` reports, in the order fix-uses takes
/// them; else none, the paths given being where the user keeps them. When they are wanted and no
/// compiler is on the PATH, `note` says so (else it is emptied). Any thread; runs the compiler.
std::vector<std::string> CompilerFoldersOf(const TSearchSnapshot& ide, std::string& note);

} // namespace lokset

#pragma once
// What the identifier index knows of one unit: the identifiers its interface part declares, each
// with where it is written and what it is. Shared by the source reader, the compiled-unit reader,
// the database and everything that asks the index.

#include "index/uFileStamp.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace identifiers {

/// What an identifier is. Stored in the database as the number: append new kinds at the end.
enum class TDeclKind : uint8_t {
    dkType,           ///< any other type: an alias, an array, a subrange, a string type...
    dkClass,          ///< `class` (a class reference `class of` is a dkType)
    dkObject,         ///< `object`
    dkRecord,         ///< `record`, `packed record`
    dkInterface,      ///< `interface`, `dispinterface`
    dkHelper,         ///< `class helper`, `record helper`, `type helper`
    dkEnumeration,    ///< `(a, b, c)`
    dkSet,            ///< `set of`
    dkPointer,        ///< `^T`
    dkProceduralType, ///< `procedure (...)`, `function (...)`, `reference to`
    dkConstant,       ///< `const` (typed or not)
    dkResourceString, ///< `resourcestring`
    dkVariable,       ///< `var`
    dkThreadVariable, ///< `threadvar`
    dkProcedure,      ///< a routine without a result (one row per unit, whatever the overloads)
    dkFunction,       ///< a routine with a result, or an operator
    dkEnumValue,      ///< a value of an enumeration type of the interface part
};

/// The kind as the command line and the dialog print it: "type", "class", "object", "record",
/// "interface", "helper", "enumeration", "set", "pointer", "procedural type", "constant",
/// "resource string", "variable", "thread variable", "procedure", "function", "enumeration value".
const char* DeclKindName(TDeclKind kind);

/// One identifier declared in a unit's interface part.
struct TDeclaration {
    std::string Name; ///< as written in the source
    TDeclKind Kind = TDeclKind::dkType;
    int32_t Line = 0;         ///< 1-based line of the name in File
    int32_t Column = 0;       ///< 1-based byte column of the name in File
    bool Conditional = false; ///< it stands inside a `{$IF...}` block (either branch)
    std::string File;         ///< the file it is written in: empty for the unit's own file, else
                              ///< the include file's path
};

/// The interface part of one unit file, as read.
struct TUnitDeclarations {
    std::string UnitName;                   ///< as its heading spells it; empty when there is none
    std::vector<TDeclaration> Declarations; ///< in the order they are written
    /// The include files read on the way (paths as opened), so that a change of one of them
    /// makes the unit be read again.
    std::vector<std::string> Includes;
    /// One per Includes: the file's stamp as taken before it was read, so that a change during
    /// the read is seen by the next refresh. Empty from a reader that takes none.
    std::vector<TFileStamp> IncludeStamps;
    /// The folders the include lookups looked in, each once with its stamp taken before the
    /// look: a file that appears in one of them (a missing include file, or one nearer than the
    /// one found) changes the folder's stamp and so makes the unit be read again.
    std::vector<std::pair<std::string, TFileStamp>> LookedIn;
    /// True when the unit's file could not be read for its identifiers (a compiled unit without
    /// the reader installed, a `.dcu`): the unit is known by its name only.
    bool NamesOnly = false;
};

/// Where `{$I name}` is looked for after the folder of the file that names it.
struct TIncludeSearch {
    std::vector<std::string> IncludePath; ///< the project's include folders, in order
    std::vector<std::string> UnitDirs;    ///< the unit search folders, in order
};

} // namespace identifiers

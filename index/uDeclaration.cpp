/*
 * Maps a declaration kind to its printed text through a switch over the enumerators, returning
 * string literals, which stay valid for the whole run.
 */
#include "index/uDeclaration.h"

namespace identifiers {

const char* DeclKindName(TDeclKind kind)
{
    switch (kind) {
    case TDeclKind::dkType: return "type";
    case TDeclKind::dkClass: return "class";
    case TDeclKind::dkObject: return "object";
    case TDeclKind::dkRecord: return "record";
    case TDeclKind::dkInterface: return "interface";
    case TDeclKind::dkHelper: return "helper";
    case TDeclKind::dkEnumeration: return "enumeration";
    case TDeclKind::dkSet: return "set";
    case TDeclKind::dkPointer: return "pointer";
    case TDeclKind::dkProceduralType: return "procedural type";
    case TDeclKind::dkConstant: return "constant";
    case TDeclKind::dkResourceString: return "resource string";
    case TDeclKind::dkVariable: return "variable";
    case TDeclKind::dkThreadVariable: return "thread variable";
    case TDeclKind::dkProcedure: return "procedure";
    case TDeclKind::dkFunction: return "function";
    case TDeclKind::dkEnumValue: return "enumeration value";
    }
    // Reached only by a number outside the enumerators, 17 or above. The switch has no default, so
    // compilers can warn when a new kind lacks its case.
    return "type";
}

} // namespace identifiers

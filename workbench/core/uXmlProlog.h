#pragma once
// What comes before the root element of an XML text. Project files never declare a document type
// (no IDE writes one), and a declaration is what lets a file define entities whose expansion
// costs time and memory or hides tags from a byte-exact reader; so such files are refused before
// any parser reads them.

#include "uExport.h"

#include <string_view>

namespace workbench {

/// True when the prolog of `bytes` holds a document type declaration (`<!DOCTYPE` or any other
/// `<!` that is not a comment). Reads only up to the first thing that is not white space, the
/// XML declaration, a processing instruction or a comment, so a "<!DOCTYPE" in a comment, or
/// anywhere after the root element's start, does not count. Reads UTF-8 (with or without its
/// byte-order mark) and any encoding that keeps ASCII as bytes, and UTF-16 and UTF-32 by their
/// byte-order mark or the pattern of their first character.
WORKBENCH_CORE_API bool HasDocumentTypeDeclaration(std::string_view bytes);

} // namespace workbench

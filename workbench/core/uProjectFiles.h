#pragma once
// Readers of the project and project-group files the workbench opens: MSBuild projects (.dproj),
// BDS projects (.bdsproj), make-file groups (.bpg) and XML groups (.groupproj, .bdsgroup).
// Names come back as written in the file (relative, maybe with backslashes).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workbench {

/// The extension of `path` is `ext` (".pas"), compared without regard to case.
bool HasExt(const std::string& path, const char* ext);

struct TProjectFileInfo {
    std::string MainSource;              ///< the source file named by the project, "" when none
    std::vector<std::string> References; ///< .dproj: the DCCReference items in order
    std::string UnitDir;                 ///< .dproj: DCC_UnitSearchPath; .bdsproj: SearchPath
    std::string IncludePath;             ///< .dproj: DCC_IncludePath
};

// Every reader of an XML file here refuses one that declares a document type (<!DOCTYPE>), before
// any parser reads it: no IDE writes one, and its entities could cost without bound or show the
// tag walk other tags than the parser.

/// Reads a .dproj or .bdsproj (by the extension of `path`); false with a message when the XML is
/// not well formed, or (a .dproj) fails CheckProjectXml or hides a DCCReference from the reader.
bool ReadProjectFile(const std::string& path, std::string_view bytes, TProjectFileInfo& info,
                     std::string* error);

/// True when `bytes` is a well-formed XML document with a root element, declares no document
/// type, and Qt's reader and the byte-exact tag walk (uXmlTags.h) see the same start tags with
/// the same attributes, so that the walk's byte ranges name what the parser reads; false with a
/// message naming the file otherwise.
bool CheckProjectXml(const std::string& path, std::string_view bytes, std::string* error);

/// The project files a group names, in its order; false with a message when it cannot be read.
bool ReadGroupFile(const std::string& path, std::string_view bytes,
                   std::vector<std::string>& projects, std::string* error);

/// The Include attribute of a DCCReference element, as a byte range of its raw value.
struct TXmlIncludeRef {
    std::string Value; ///< unescaped
    int32_t Start = 0, End = 0;
};
/// Every DCCReference Include of an MSBuild project text, in document order, as the tag walk sees
/// them (a text that ReadProjectFile accepted).
std::vector<TXmlIncludeRef> FindDccReferences(std::string_view xml);
/// `text` as an attribute value, in double or single quotes.
std::string XmlEscape(std::string_view text);

} // namespace workbench

#pragma once
// A byte-exact walk over the start tags of an XML text, for the files the workbench edits in
// place: each attribute value comes with the byte range of its raw text, so that a change can
// replace that range and leave every other byte as it was. The walk expects a well-formed
// document (check it with a real parser first); on other input it stops early, never reads out
// of the text and never fails.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace workbench {

struct TXmlAttribute {
    std::string_view Name;
    std::string Value;          ///< with the entity and character references replaced
    int32_t Start = 0, End = 0; ///< the raw value between the quotes
};

struct TXmlStartTag {
    /// The names of the open elements from the root to this one, this one last.
    const std::vector<std::string_view>& Path;
    const std::vector<TXmlAttribute>& Attributes;
    int32_t Offset = 0; ///< of the tag's '<'

    std::string_view Name() const { return Path.back(); }
    /// The attribute of that name, or none.
    const TXmlAttribute* Attribute(std::string_view name) const;
};

/// Calls `onTag` for every start tag (and empty-element tag) of `xml`, in document order.
void WalkXmlStartTags(std::string_view xml, const std::function<void(const TXmlStartTag&)>& onTag);

} // namespace workbench

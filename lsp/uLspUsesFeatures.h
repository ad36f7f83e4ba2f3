#pragma once
// What the server answers about the uses lists of a text, without the protocol: where a list
// is being typed (completion), which entry stands at a place (definition, links), and which
// entries the search paths do not resolve (diagnostics). Functions over a text as the editor
// holds it (line ends as they are, offsets in bytes); any thread.

#include "pascal/uUsesWalk.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lsp {

/// The name being typed at a place inside a uses, requires or contains list: it runs from
/// Start to the place (letters, digits, underscores and points before it).
struct TTypedName {
    int32_t Start = 0;
    std::string Prefix;
};

/// The name being typed at `offset`, when the offset stands inside a uses, requires or contains
/// list (after its keyword, up to its `;`) and not in a comment, a string or an `in` part;
/// none elsewhere.
std::optional<TTypedName> TypedUnitNameAt(const std::string& text, int32_t offset);

/// An entry of a list, with the path of its `in 'file'` part when it has one.
struct TUsesEntryFound {
    pascal::TUsesWalkEntry Entry;
    pascal::TUsesListKind List = pascal::lkUses;
    std::optional<std::string> InFile;        ///< the quoted path, quotes undone
    int32_t InFileStart = -1, InFileEnd = -1; ///< the string literal
};

/// Every entry of every list of the text, in text order.
std::vector<TUsesEntryFound> UsesEntries(const std::string& text);
/// The entry whose name (or `in` string) holds `offset`, or none.
std::optional<TUsesEntryFound> UsesEntryAt(const std::string& text, int32_t offset);

/// The file an entry names: its `in` file (relative to `documentDir`) when it has one, else
/// the path `findUnit` gives for its name; empty when neither finds one.
std::string EntryTarget(const TUsesEntryFound& entry, const std::string& documentDir,
                        const std::function<bool(const std::string&, std::string&)>& findUnit);

/// A unit entry that the search paths do not resolve.
struct TMissingUnit {
    int32_t Start = 0, End = 0;
    std::string Name;
};

/// The entries of the uses and contains lists (a package's requires list names packages, not
/// units) without an `in` part that `isKnown` does not know, leaving out every entry that a
/// conditional may drop or that the text alone cannot decide.
std::vector<TMissingUnit> MissingUnits(const std::string& text,
                                       const std::function<bool(const std::string&)>& isKnown);

/// "Unit 'X' is not on the search paths".
std::string MissingUnitMessage(const std::string& name);

} // namespace lsp

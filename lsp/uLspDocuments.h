#pragma once
// The texts of the documents the editor has open (the draft store): every answer works on these,
// never on the file on disk. A text is kept as the bytes the editor sent, line ends as they are.
// Positions are converted here, at the protocol's edge: a line and a column counted in UTF-16
// code units (or in bytes, when the client chose UTF-8) to a byte offset and back. Any thread:
// the store has its own lock, and hands out copies.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lsp {

enum class TPositionEncoding { Utf16, Utf8 };

/// A position as the protocol gives it: a 0-based line and a 0-based column.
struct TPosition {
    int64_t Line = 0;
    int64_t Character = 0;
    bool operator==(const TPosition&) const = default;
};

/// The byte offset of a position in `text`. Lines end at CR LF, LF or a lone CR. A column past
/// the line's end gives the line's end, a line past the last gives the text's end, and a column
/// inside a character (half a surrogate pair) gives that character's start.
int32_t OffsetOf(std::string_view text, TPosition position, TPositionEncoding encoding);
/// The position of a byte offset of `text` (clamped to it); an offset inside a character, or
/// inside a CR LF, gives the position of the character's start, or of the line's end.
TPosition PositionOf(std::string_view text, int32_t offset, TPositionEncoding encoding);

/// One change of a text: the range [Start, End) replaced by Text, or the whole text when
/// there is no range.
struct TTextChange {
    std::optional<TPosition> Start, End;
    std::string Text;
};

struct TDocument {
    std::string Uri;
    std::string Path; ///< the file the URI names; empty for a URI of another scheme
    std::string LanguageId;
    int64_t Version = 0;
    std::string Text;
};

class TDocumentStore {
public:
    void Open(TDocument document);
    /// Applies the changes in order; false when the document is not open.
    bool Change(const std::string& uri, int64_t version, const std::vector<TTextChange>& changes,
                TPositionEncoding encoding);
    void Close(const std::string& uri);
    /// A copy of the open document, or none.
    std::optional<TDocument> Find(const std::string& uri) const;
    /// Copies of all open documents.
    std::vector<TDocument> All() const;

private:
    mutable std::mutex FLock;
    std::unordered_map<std::string, TDocument> FDocuments;
};

} // namespace lsp

#pragma once
// file: URIs and the paths they name. A path is bytes: the URI's percent escapes are decoded to
// bytes, never through a character set, and every byte that is not a plain URI character is
// escaped on the way back.

#include <optional>
#include <string>
#include <string_view>

namespace lsp {

/// The path of a `file://` URI (an empty or `localhost` authority); none for any other URI.
std::optional<std::string> PathOfUri(std::string_view uri);
/// The `file://` URI of an absolute path.
std::string UriOfPath(std::string_view path);

} // namespace lsp

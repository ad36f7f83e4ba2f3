// Line ends as the host's editor buffers hold them.
#pragma once

#include <string>
#include <string_view>

namespace pascal {

/// The text with every line end made CR LF: a lone LF or a lone CR becomes CR LF, CR LF stays.
std::string ToCrLf(std::string_view text);

/// The same into `out`, whose storage is kept for the next call: no allocation once it is large
/// enough. `out` must not overlap `text`.
void ToCrLf(std::string_view text, std::string& out);

} // namespace pascal

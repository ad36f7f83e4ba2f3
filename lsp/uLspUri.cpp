/*
 * Converts between file URIs and local paths byte by byte, so that an absolute path without NUL
 * bytes comes back unchanged after encoding and decoding.
 */
#include "uLspUri.h"

namespace lsp {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The slash counts as plain so that the separators of a path stay readable in its URI.
bool IsPlain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

} // namespace

std::optional<std::string> PathOfUri(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size())
        return std::nullopt;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (char(uri[i] | (i < 4 ? 0x20 : 0)) != scheme[i])
            return std::nullopt;
    uri.remove_prefix(scheme.size());
    const size_t slash = uri.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view authority = uri.substr(0, slash);
    if (!authority.empty() && authority != "localhost")
        return std::nullopt;
    uri.remove_prefix(slash);
    // A query or fragment is no part of a file's path.
    uri = uri.substr(0, uri.find_first_of("?#"));
    std::string path;
    path.reserve(uri.size());
    for (size_t i = 0; i < uri.size(); ++i) {
        // A percent sign without two hex digits after it, as in "%2" at the end, is kept
        // literally.
        if (uri[i] == '%' && i + 2 < uri.size() && HexValue(uri[i + 1]) >= 0 &&
            HexValue(uri[i + 2]) >= 0) {
            const char byte = char(HexValue(uri[i + 1]) * 16 + HexValue(uri[i + 2]));
            if (byte == '\0')
                return std::nullopt; // no path holds a NUL
            path += byte;
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

std::string UriOfPath(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        // Unsigned, since a negative char would index outside kHex when shifted; byte 0xC3 becomes
        // "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (IsPlain(byte)) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 15];
        }
    }
    return uri;
}

} // namespace lsp

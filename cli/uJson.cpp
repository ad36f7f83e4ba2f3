/*
 * Builds a JSON document by appending to one string, with no tree kept in between. Every value and
 * key first passes through BeforeValue, which decides on the comma from a stack holding one flag
 * per open object or array and from a mark that a key was just written. Strings and keys share one
 * escaping routine that replaces malformed UTF-8, so odd bytes cannot break the output. Nesting is
 * not checked: the caller must pair each Begin with its End.
 */
#include "cli/uJson.h"

#include <cstdio>

namespace tessaly {

namespace {

// The length of the UTF-8 sequence at s[i], or 0 when the bytes there are no valid one
// (overlong forms, surrogates and values past U+10FFFF included).
size_t Utf8Length(std::string_view s, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    // Checks the bound before it reads, so the tests below must call cont(k) before they use b(k).
    const auto cont = [&](size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        // E0 80 80 would be an overlong form, and ED A0 80 would be the surrogate U+D800.
        if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0))
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        // F0 80 is the start of an overlong form; F4 90 would begin at U+110000, past the last
        // code point.
        if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

void AppendString(std::string& out, std::string_view text)
{
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else if (c >= 0x80) {
            const size_t n = Utf8Length(text, i);
            if (n == 0) {
                out += "\\ufffd";
                ++i;
                continue;
            }
            out.append(text, i, n);
            i += n;
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
}

} // namespace

bool IsUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t n = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : Utf8Length(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string PathBytes(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (const char ch : path) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // The backslash is escaped too, as \x5c, so a literal "\x41" in a name cannot be confused
        // with an escaped byte.
        if (c >= 0x20 && c <= 0x7E && c != '\\') {
            out += ch;
        } else {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
        }
    }
    return out;
}

std::string JsonString(std::string_view text)
{
    std::string out;
    AppendString(out, text);
    return out;
}

void TJsonWriter::BeforeValue()
{
    // The comma was settled when the key was written. For {"a":1,"b":2}, Key("b") adds it and the
    // 2 adds none.
    if (FAfterKey) {
        FAfterKey = false;
        return;
    }
    if (!FHasItems.empty()) {
        if (FHasItems.back())
            FText += ',';
        FHasItems.back() = true;
    }
}

TJsonWriter& TJsonWriter::BeginObject()
{
    BeforeValue();
    FText += '{';
    // Pushed after BeforeValue, which has to mark the enclosing level and not the new one.
    FHasItems.push_back(false);
    return *this;
}

TJsonWriter& TJsonWriter::EndObject()
{
    FHasItems.pop_back();
    FText += '}';
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray()
{
    BeforeValue();
    FText += '[';
    FHasItems.push_back(false);
    return *this;
}

TJsonWriter& TJsonWriter::EndArray()
{
    FHasItems.pop_back();
    FText += ']';
    return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view key)
{
    BeforeValue();
    AppendString(FText, key);
    FText += ':';
    FAfterKey = true;
    return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view value)
{
    BeforeValue();
    AppendString(FText, value);
    return *this;
}

TJsonWriter& TJsonWriter::PathField(std::string_view key, std::string_view path)
{
    Field(key, path);
    if (!IsUtf8(path))
        Field(std::string(key) + "Bytes", PathBytes(path));
    return *this;
}

TJsonWriter& TJsonWriter::Int(int64_t value)
{
    BeforeValue();
    FText += std::to_string(value);
    return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value)
{
    BeforeValue();
    FText += value ? "true" : "false";
    return *this;
}

TJsonWriter& TJsonWriter::Null()
{
    BeforeValue();
    FText += "null";
    return *this;
}

} // namespace tessaly

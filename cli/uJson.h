// A small writer of JSON documents for the commands' --json output: one document built in a
// string, keys and values in the order they are written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

class TJsonWriter {
public:
    TJsonWriter& BeginObject();
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray();
    TJsonWriter& EndArray();
    /// The key of the next value; inside an object only.
    TJsonWriter& Key(std::string_view key);
    /// A string: bytes that are not UTF-8 (a file name can hold any) become U+FFFD.
    TJsonWriter& String(std::string_view value);
    TJsonWriter& Int(int64_t value);
    TJsonWriter& Bool(bool value);
    TJsonWriter& Null();

    /// Key(key) then the value.
    TJsonWriter& Field(std::string_view key, std::string_view value)
    {
        return Key(key).String(value);
    }
    TJsonWriter& Field(std::string_view key, const char* value) { return Key(key).String(value); }
    TJsonWriter& Field(std::string_view key, int64_t value) { return Key(key).Int(value); }
    TJsonWriter& Field(std::string_view key, int32_t value) { return Key(key).Int(value); }
    TJsonWriter& Field(std::string_view key, bool value) { return Key(key).Bool(value); }
    /// A path, as Field does; a path that is not UTF-8 gets a second field, KEY + "Bytes", that
    /// holds it losslessly (PathBytes), since its string has U+FFFD for the bytes that are not.
    TJsonWriter& PathField(std::string_view key, std::string_view path);

    /// The document so far; complete once every object and array is ended.
    const std::string& Text() const { return FText; }

private:
    void BeforeValue();

    std::string FText;
    std::vector<bool> FHasItems; ///< one per open object or array
    bool FAfterKey = false;
};

/// `text` as a JSON string literal, quotes included.
std::string JsonString(std::string_view text);

/// True when every byte of `text` belongs to a valid UTF-8 sequence.
bool IsUtf8(std::string_view text);

/// `path` in printable ASCII, byte for byte: every byte outside ' '..'~', and the backslash, as
/// \xNN (two lowercase hex digits); every other byte as itself.
std::string PathBytes(std::string_view path);

} // namespace tessaly

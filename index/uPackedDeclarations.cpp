/*
 * Turns a unit's declarations into one block of bytes and reads them back in place.
 * PackDeclarations writes the count, the fixed-size records and then the names;
 * TPackedDeclarations reaches record i by arithmetic and its name through the offset stored there.
 * The readers rely on Valid having accepted the bytes, together with the number of includes they
 * may refer to.
 */
#include "index/uPackedDeclarations.h"

#include <algorithm>
#include <cstring>

namespace identifiers {

namespace {

constexpr size_t HeaderSize = 4;
constexpr size_t RecordSize = 20;

template <class T>
void Put(std::string& out, size_t at, T value)
{
    // Copied with memcpy because a string's buffer promises no alignment for T.
    std::memcpy(out.data() + at, &value, sizeof value);
}

template <class T>
T Get(std::string_view bytes, size_t at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

} // namespace

std::string PackDeclarations(const std::vector<TDeclaration>& declarations,
                             const std::vector<int32_t>& includes)
{
    size_t names = 0;
    for (const TDeclaration& d : declarations)
        names += std::min<size_t>(d.Name.size(), UINT16_MAX);
    // The records are laid down as zeros first, so that names can be appended behind them while
    // the records are filled in.
    std::string out(HeaderSize + RecordSize * declarations.size(), '\0');
    out.reserve(out.size() + names);
    Put(out, 0, static_cast<uint32_t>(declarations.size()));
    for (size_t i = 0; i < declarations.size(); ++i) {
        const TDeclaration& d = declarations[i];
        const size_t at = HeaderSize + RecordSize * i;
        const auto length = static_cast<uint16_t>(std::min<size_t>(d.Name.size(), UINT16_MAX));
        // The block's current end is where this name will start: for Foo and Bar the offsets are 4
        // + 2 * 20 = 44, then 47. A name over 65535 bytes is cut to fit its u16 length.
        Put(out, at, static_cast<uint32_t>(out.size()));
        Put(out, at + 4, length);
        Put(out, at + 6, static_cast<uint8_t>(d.Kind));
        Put(out, at + 7, static_cast<uint8_t>(d.Conditional ? 1 : 0));
        Put(out, at + 8, d.Line);
        Put(out, at + 12, d.Column);
        Put(out, at + 16, includes[i]);
        out.append(d.Name, 0, length);
    }
    return out;
}

bool TPackedDeclarations::Valid(std::string_view bytes, size_t includeCount)
{
    if (bytes.size() < HeaderSize)
        return false;
    const uint64_t count = Get<uint32_t>(bytes, 0);
    if (count > (bytes.size() - HeaderSize) / RecordSize)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = HeaderSize + RecordSize * i;
        const uint64_t offset = Get<uint32_t>(bytes, at);
        const uint64_t length = Get<uint16_t>(bytes, at + 4);
        const int32_t include = Get<int32_t>(bytes, at + 16);
        // Offsets are summed in 64 bits, so offset + length cannot wrap. Kinds past dkEnumValue
        // are refused, so a kind added after it needs this bound moved.
        if (offset < HeaderSize + RecordSize * count || offset + length > bytes.size() ||
            Get<uint8_t>(bytes, at + 6) > static_cast<uint8_t>(TDeclKind::dkEnumValue) ||
            include < -1 || include >= static_cast<int64_t>(includeCount))
            return false;
    }
    return true;
}

TPackedDeclarations::TPackedDeclarations(std::string_view bytes)
    : FBytes(bytes), FCount(bytes.size() < HeaderSize ? 0 : Get<uint32_t>(bytes, 0))
{
}

std::string_view TPackedDeclarations::Name(size_t i) const
{
    const size_t at = HeaderSize + RecordSize * i;
    return FBytes.substr(Get<uint32_t>(FBytes, at), Get<uint16_t>(FBytes, at + 4));
}

TDeclaration TPackedDeclarations::Declaration(size_t i, int32_t& include) const
{
    const size_t at = HeaderSize + RecordSize * i;
    TDeclaration d;
    d.Name = Name(i);
    d.Kind = static_cast<TDeclKind>(Get<uint8_t>(FBytes, at + 6));
    d.Conditional = (Get<uint8_t>(FBytes, at + 7) & 1) != 0;
    d.Line = Get<int32_t>(FBytes, at + 8);
    d.Column = Get<int32_t>(FBytes, at + 12);
    include = Get<int32_t>(FBytes, at + 16);
    return d;
}

} // namespace identifiers

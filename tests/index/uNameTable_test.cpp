// The table of rows by name: a name is found in any case of its ASCII letters, whatever its
// length, and only so: bytes that differ by the letters' case bit but are no letters differ.
#include "index/uNameTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace index_test {
namespace {

using identifiers::TNameTable;

std::string Cased(std::string name, bool upper)
{
    for (char& c : name)
        if (upper ? c >= 'a' && c <= 'z' : c >= 'A' && c <= 'Z')
            c = static_cast<char>(c ^ 0x20);
    return name;
}

TEST(NameTable, FindsANameInAnyCaseOfItsLettersAndNoOther)
{
    // Names of every length across two words of eight bytes, with letters at every place.
    const std::string letters = "TStringListHelperOfMany_9zA";
    std::vector<std::string> names;
    for (size_t length = 0; length <= 20; ++length)
        names.push_back(letters.substr(0, length));
    // Bytes next to the letters, and ones beyond ASCII, that differ from another only in 0x20.
    for (const char* name : {"A@B", "A[B", "x\xc1y", "Sixteen_Bytes_@@", "Seventeen_bytes_["})
        names.emplace_back(name);
    TNameTable table;
    const auto nameOf = [&](uint32_t row) { return std::string_view(names[row]); };
    for (uint32_t row = 0; row < names.size(); ++row)
        table.Insert(TNameTable::Hash(names[row]), row);

    for (uint32_t row = 0; row < names.size(); ++row) {
        const std::string& name = names[row];
        SCOPED_TRACE(name);
        std::string mixed = name;
        for (size_t i = 0; i < mixed.size(); i += 2)
            mixed[i] = Cased(std::string(1, mixed[i]), i % 4 == 0)[0];
        for (const std::string& asked : {name, Cased(name, true), Cased(name, false), mixed})
            EXPECT_EQ(table.Find(asked, TNameTable::Hash(asked), nameOf), row) << asked;
    }
    for (const char* other : {"A`B", "A{B", "x\xe1y", "Sixteen_Bytes_``", "Seventeen_bytes_{",
                              "TStringListHelperOfMany_9zAB", "TStringListHelperOfManx"})
        EXPECT_EQ(table.Find(other, TNameTable::Hash(other), nameOf), TNameTable::kNone) << other;
}

} // namespace
} // namespace index_test

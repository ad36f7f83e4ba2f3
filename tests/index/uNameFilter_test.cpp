// The name filter of a unit: it never rules out a name the unit declares, rules out nearly every
// other one, and a stored filter of the wrong size is never trusted.
#include "index/uNameFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace index_test {
namespace {

using identifiers::NameFilterOf;
using identifiers::NameHash;
using identifiers::TNameFilter;

std::vector<identifiers::TDeclaration> Named(const std::string& stem, size_t count)
{
    std::vector<identifiers::TDeclaration> declarations(count);
    for (size_t i = 0; i < count; ++i)
        declarations[i].Name = stem + std::to_string(i);
    return declarations;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

TEST(NameFilter, HoldsEveryDeclaredNameInAnyCaseAndRulesOutNearlyAllOthers)
{
    constexpr size_t Others = 20000;
    for (const size_t count : {size_t(0), size_t(1), size_t(7), size_t(64), size_t(3000)}) {
        SCOPED_TRACE(count);
        const std::vector<identifiers::TDeclaration> declarations = Named("TStringList", count);
        const std::string bytes = NameFilterOf(declarations);
        ASSERT_TRUE(TNameFilter::Valid(bytes));
        const TNameFilter filter(bytes);
        for (const identifiers::TDeclaration& d : declarations) {
            EXPECT_TRUE(filter.MayHold(NameHash(d.Name))) << d.Name;
            EXPECT_TRUE(filter.MayHold(NameHash(Lower(d.Name)))) << d.Name;
        }
        size_t mayHold = 0;
        for (size_t i = 0; i < Others; ++i)
            mayHold += filter.MayHold(NameHash("TStringList" + std::to_string(count + i))) ? 1 : 0;
        // About one in a hundred; an empty unit none at all.
        EXPECT_LE(mayHold, count == 0 ? 0 : Others / 40);
    }
}

TEST(NameFilter, AFilterOfTheWrongSizeIsNotValid)
{
    const std::string good = NameFilterOf(Named("Pay", 20));
    std::string countChanged = good;
    countChanged[0] = static_cast<char>(countChanged[0] + 10);
    const struct {
        const char* Name;
        std::string Bytes;
    } rows[]{
        {"empty", ""},
        {"count only, cut short", good.substr(0, 3)},
        {"a word short", good.substr(0, good.size() - 8)},
        {"a byte too many", good + "x"},
        {"another count", countChanged},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_FALSE(TNameFilter::Valid(row.Bytes));
    }
}

} // namespace
} // namespace index_test

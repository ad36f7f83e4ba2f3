#include "pascal/uReservedWords.h"

#include <gtest/gtest.h>

namespace pascal {
namespace {

TEST(ReservedWords, ReservedWordsInAnyCaseAndNothingElse)
{
    for (const char* word : {"begin", "END", "File", "type", "Implementation", "initialization",
                             "xor", "and", "dispinterface", "resourcestring", "string", "in"})
        EXPECT_TRUE(IsReservedWord(word)) << word;
    // Directives and the names of types may name a unit.
    for (const char* word : {"Index", "name", "message", "Int64", "SysUtils", "Classes", "",
                             "begins", "ile", "implementations", "strin"})
        EXPECT_FALSE(IsReservedWord(word)) << word;
}

TEST(ReservedWords, EachPartOfADottedName)
{
    EXPECT_TRUE(HasReservedPart("Type"));
    EXPECT_TRUE(HasReservedPart("Lib.Type"));
    EXPECT_TRUE(HasReservedPart("Set.Lib"));
    EXPECT_TRUE(HasReservedPart("A.Of.B"));
    EXPECT_FALSE(HasReservedPart("System.SysUtils"));
    EXPECT_FALSE(HasReservedPart("Lib.Types"));
    EXPECT_FALSE(HasReservedPart("Demo.Money"));
}

} // namespace
} // namespace pascal

/*
 * Pins three name checks with fixed word lists: reserved words in any case, reserved parts inside
 * a dotted name, and whole unit names, which need well-formed parts and no reserved one.
 */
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
    // Parts are compared whole and at any position, so Lib.Type is caught while Lib.Types is not.
    EXPECT_TRUE(HasReservedPart("Type"));
    EXPECT_TRUE(HasReservedPart("Lib.Type"));
    EXPECT_TRUE(HasReservedPart("Set.Lib"));
    EXPECT_TRUE(HasReservedPart("A.Of.B"));
    EXPECT_FALSE(HasReservedPart("System.SysUtils"));
    EXPECT_FALSE(HasReservedPart("Lib.Types"));
    EXPECT_FALSE(HasReservedPart("Demo.Money"));
}

TEST(ReservedWords, UnitNames)
{
    for (const char* name : {"SysUtils", "Demo.Money", "_x1", "Index", "a.b.c"})
        EXPECT_TRUE(IsUnitName(name)) << name;
    // The last name holds non-ASCII bytes; its literal is split because \x9F directly followed by
    // e would be read as one longer hex escape.
    for (const char* name :
         {"", "Foo Bar", "Foo;", "1abc", "Foo.", ".Foo", "Foo..Bar", "begin", "Lib.Type", "&Type",
          "Gr\xC3\xB6"
          "\xC3\x9F"
          "e"})
        EXPECT_FALSE(IsUnitName(name)) << name;
}

} // namespace
} // namespace pascal

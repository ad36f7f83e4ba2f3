/*
 * Checks the exact text a JSON writer produces: where commas fall in nested values, how strings
 * are escaped, and how a path that is not UTF-8 is given. The expected values are compared byte
 * for byte, so a change in spacing or in the case of hex digits fails them too.
 */
#include "cli/uJson.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonWriter, NestsAndSeparatesValues)
{
    tessaly::TJsonWriter json;
    json.BeginObject().Field("a", 1).Key("list").BeginArray();
    // Empty containers sit between and after other values because a closed one must still count as
    // an element: `{}` needs a comma before `[]`.
    json.Int(-2).Bool(true).Null().BeginObject().EndObject().BeginArray().EndArray();
    json.EndArray().Field("s", "x").EndObject();
    EXPECT_EQ(json.Text(), R"({"a":1,"list":[-2,true,null,{},[]],"s":"x"})");
}

TEST(JsonWriter, EscapesWhatAStringCannotHold)
{
    struct TRow {
        const char* name;
        std::string in, out;
    } rows[] = {
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"line ends and tab", "a\r\n\tb", R"("a\r\n\tb")"},
        {"other controls", std::string("\x01\0\x7f", 3), R"("\u0001\u0000\u007f")"},
        {"UTF-8 kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"a stray byte", "n\xe9.pas", R"("n\ufffd.pas")"},
        {"a cut sequence", "\xe2\x82", R"("\ufffd\ufffd")"},
        {"an overlong form", "\xc0\xaf", R"("\ufffd\ufffd")"},
        {"a surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tessaly::JsonString(row.in), row.out);
    }
}

// A path that is not UTF-8 comes a second time, every byte of it kept; a UTF-8 one only once.
TEST(JsonWriter, APathThatIsNotUtf8ComesWithItsBytes)
{
    struct TRow {
        const char* name;
        // In `fileBytes` a backslash of the path itself becomes `\x5c`, so it cannot be mistaken
        // for the start of an escape; JSON then doubles each backslash.
        std::string path, out;
    } rows[] = {
        {"UTF-8", "caf\xc3\xa9/a b.pas", "{\"file\":\"caf\xc3\xa9/a b.pas\"}"},
        {"a stray byte", "bad\xffx/u.pas",
         R"({"file":"bad\ufffdx/u.pas","fileBytes":"bad\\xffx/u.pas"})"},
        {"UTF-8 beside it, a backslash and a control", "\xc3\xa9\\\x01\xfe",
         "{\"file\":\"\xc3\xa9\\\\\\u0001\\ufffd\","
         R"("fileBytes":"\\xc3\\xa9\\x5c\\x01\\xfe"})"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        tessaly::TJsonWriter json;
        json.BeginObject().PathField("file", row.path).EndObject();
        EXPECT_EQ(json.Text(), row.out);
    }
}

} // namespace

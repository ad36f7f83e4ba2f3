// The framing reader and the positions of the protocol: what arrives in pieces comes out whole,
// a broken header costs only its own message, and columns count UTF-16 code units.
#include "lsp/uLspDocuments.h"
#include "lsp/uLspFraming.h"
#include "lsp/uLspUri.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Everything the reader gives for `stream` fed in pieces of `piece` bytes, rendered as
// "body" for a message and "!" for a bad header.
std::string Read(const std::string& stream, size_t piece)
{
    lsp::TFrameReader reader;
    std::string out, body, error;
    for (size_t at = 0; at < stream.size(); at += piece) {
        reader.Feed(std::string_view(stream).substr(at, piece));
        for (;;) {
            const auto result = reader.Next(body, error);
            if (result == lsp::TFrameReader::TResult::NeedMore)
                break;
            out += result == lsp::TFrameReader::TResult::Message ? "[" + body + "]" : "!";
        }
    }
    return out;
}

TEST(TLspFramingTest, MessagesComeOutWholeHoweverTheBytesArrive)
{
    struct TCase {
        const char* Name;
        std::string Stream, Expected;
    };
    const std::vector<TCase> cases{
        {"two messages", "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", "[{}][[1]]"},
        {"a content type and a header in other case",
         "content-length: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}",
         "[{}]"},
        {"an empty body", "Content-Length: 0\r\n\r\nContent-Length: 1\r\n\r\n1", "[][1]"},
        {"no length, then a good one", "Content-Type: x\r\n\r\n{}Content-Length: 2\r\n\r\n{}",
         "![{}]"},
        {"a length that is no number", "Content-Length: -3\r\n\r\nabcContent-Length: 1\r\n\r\nx",
         "![x]"},
        {"a header line without colon", "Content-Length 2\r\n\r\n{}Content-Length: 1\r\n\r\nx",
         "![x]"},
        {"a body larger than taken", "Content-Length: 999999999999\r\n\r\nabcdef", "!"},
    };
    for (const TCase& c : cases) {
        for (size_t piece : {size_t(1), size_t(3), c.Stream.size()}) {
            SCOPED_TRACE(std::string(c.Name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(Read(c.Stream, piece), c.Expected);
        }
    }
}

TEST(TLspFramingTest, AFramedBodyReadsBack)
{
    EXPECT_EQ(Read(lsp::FrameMessage("{\"a\":\"\xc3\xa9\"}"), 2), "[{\"a\":\"\xc3\xa9\"}]");
}

TEST(TLspPositionsTest, ColumnsCountUtf16UnitsOrBytesAndLinesEndInAnyStyle)
{
    // "é" is two bytes and one unit; "😀" four bytes and two units.
    const std::string text = "ab\r\n\xc3\xa9x\n\xf0\x9f\x98\x80y\rlast";
    struct TCase {
        lsp::TPosition Position;
        lsp::TPositionEncoding Encoding;
        int32_t Offset;
    };
    using enum lsp::TPositionEncoding;
    const std::vector<TCase> cases{
        {{0, 0}, Utf16, 0}, {{0, 2}, Utf16, 2},  {{1, 0}, Utf16, 4},  {{1, 1}, Utf16, 6},
        {{1, 2}, Utf16, 7}, {{2, 2}, Utf16, 12}, {{2, 3}, Utf16, 13}, {{3, 4}, Utf16, 18},
        {{1, 2}, Utf8, 6},  {{2, 4}, Utf8, 12},  {{3, 0}, Utf8, 14},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.Position.Line) + " character " +
                     std::to_string(c.Position.Character) +
                     (c.Encoding == Utf8 ? " (utf-8)" : " (utf-16)"));
        EXPECT_EQ(lsp::OffsetOf(text, c.Position, c.Encoding), c.Offset);
        EXPECT_EQ(lsp::PositionOf(text, c.Offset, c.Encoding), c.Position);
    }
    // Past the end of a line, and past the last line; inside a surrogate pair.
    EXPECT_EQ(lsp::OffsetOf(text, {0, 99}, Utf16), 2);
    EXPECT_EQ(lsp::OffsetOf(text, {9, 0}, Utf16), int32_t(text.size()));
    EXPECT_EQ(lsp::OffsetOf(text, {2, 1}, Utf16), 8);
}

TEST(TLspDocumentsTest, IncrementalChangesApplyInOrderOnTheBytes)
{
    lsp::TDocumentStore store;
    store.Open({"file:///a.pas", "/a.pas", "pascal", 1, "uses \xc3\xa9, B;\r\nend."});
    // Replace "B" (after the two-byte é: UTF-16 column 8), then insert at the start of line 2.
    ASSERT_TRUE(store.Change("file:///a.pas", 2,
                             {{lsp::TPosition{0, 8}, lsp::TPosition{0, 9}, "Classes"},
                              {lsp::TPosition{1, 0}, lsp::TPosition{1, 0}, "begin "}},
                             lsp::TPositionEncoding::Utf16));
    EXPECT_EQ(store.Find("file:///a.pas")->Text, "uses \xc3\xa9, Classes;\r\nbegin end.");
    ASSERT_TRUE(store.Change("file:///a.pas", 3, {{std::nullopt, std::nullopt, "whole"}},
                             lsp::TPositionEncoding::Utf16));
    EXPECT_EQ(store.Find("file:///a.pas")->Text, "whole");
    EXPECT_FALSE(store.Change("file:///b.pas", 2, {}, lsp::TPositionEncoding::Utf16));
}

TEST(TLspUriTest, PathsAreBytesBothWays)
{
    const std::string path = std::string("/tmp/a b/\xe9t\xc3\xa9#%.pas");
    EXPECT_EQ(lsp::UriOfPath(path), "file:///tmp/a%20b/%E9t%C3%A9%23%25.pas");
    EXPECT_EQ(lsp::PathOfUri(lsp::UriOfPath(path)), path);
    EXPECT_EQ(lsp::PathOfUri("file://localhost/x/y.pas"), "/x/y.pas");
    EXPECT_EQ(lsp::PathOfUri("untitled:Untitled-1"), std::nullopt);
    EXPECT_EQ(lsp::PathOfUri("file://server/share/y.pas"), std::nullopt);
    EXPECT_EQ(lsp::PathOfUri("file:///a%00b"), std::nullopt);
}

} // namespace

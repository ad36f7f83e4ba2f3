// The language server's reader: the framing and the message parser, fed a stream in pieces.
// Input: the first byte chooses the size of the pieces, the rest is the stream. Checked: no
// crash or hang; the messages and errors read are the same whatever the pieces; each body read
// comes back alike when framed again; the bytes held stay bounded; the positions of a body's
// text convert to offsets and back.
#include "lsp/uLspDocuments.h"
#include "lsp/uLspFraming.h"
#include "lsp/uLspMessage.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// What the reader gives for `stream` in pieces of `piece` bytes: "M" + body, or "B" per error.
std::vector<std::string> ReadAll(std::string_view stream, size_t piece)
{
    lsp::TFrameReader reader;
    std::vector<std::string> out;
    std::string body, error;
    for (size_t at = 0; at < stream.size(); at += piece) {
        reader.Feed(stream.substr(at, piece));
        for (;;) {
            const lsp::TFrameReader::TResult r = reader.Next(body, error);
            if (r == lsp::TFrameReader::TResult::NeedMore)
                break;
            if (r == lsp::TFrameReader::TResult::Message) {
                out.push_back("M" + body);
            } else {
                Check(!error.empty());
                out.push_back("B");
            }
            error.clear();
        }
        Check(reader.Buffered() <= stream.size());
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = size_t(data[0] % 17) + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<std::string> whole = ReadAll(stream, stream.size() + 1);
    Check(ReadAll(stream, piece) == whole);

    for (const std::string& m : whole) {
        if (m[0] != 'M')
            continue;
        const std::string body = m.substr(1);
        Check(ReadAll(lsp::FrameMessage(body), piece) == std::vector<std::string>{m});
        // Every body gets an answer kind, whatever it holds.
        const lsp::TIncoming in = lsp::ParseMessage(body);
        Check(in.Kind != lsp::TIncoming::TKind::Invalid || in.ErrorCode != 0);

        // Offsets of the text at the start of each character come back from their positions.
        for (const lsp::TPositionEncoding e :
             {lsp::TPositionEncoding::Utf8, lsp::TPositionEncoding::Utf16}) {
            for (int32_t offset = 0; offset <= int32_t(body.size()) && offset < 256; ++offset) {
                const lsp::TPosition p = lsp::PositionOf(body, offset, e);
                const int32_t back = lsp::OffsetOf(body, p, e);
                Check(back <= offset);
                Check(lsp::PositionOf(body, back, e) == p);
            }
        }
    }
    return 0;
}

#include "uLspFraming.h"

#include <algorithm>
#include <cstdint>

namespace lsp {

namespace {

constexpr std::string_view kLengthHeader = "content-length:";

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(text[i]) != prefix[i])
            return false;
    return true;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The header block at the start of `text`: its length with the empty line that ends it, or 0
// while that line has not arrived.
size_t HeaderBlockLength(std::string_view text)
{
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            return 0;
        if (Trim(text.substr(at, end - at)).empty() && at > 0)
            return end + 1;
        at = end + 1;
    }
    return 0;
}

} // namespace

void TFrameReader::Feed(std::string_view bytes)
{
    if (FSkipping > 0) {
        const size_t dropped = std::min(FSkipping, bytes.size());
        FSkipping -= dropped;
        bytes.remove_prefix(dropped);
    }
    FBuffer.append(bytes);
}

void TFrameReader::Consume(size_t count)
{
    FStart += count;
    // The consumed bytes are dropped once they are the larger part of the buffer.
    if (FStart > FBuffer.size() / 2) {
        FBuffer.erase(0, FStart);
        FStart = 0;
    }
}

void TFrameReader::SkipToNextHeader()
{
    // The broken message's body has no known end: the next header may follow it on the same
    // line.
    const std::string_view text = std::string_view(FBuffer).substr(FStart);
    for (size_t at = 0; at < text.size(); ++at) {
        if (LowerAscii(text[at]) == kLengthHeader[0] &&
            StartsWithIgnoringCase(text.substr(at), kLengthHeader)) {
            Consume(at);
            FResync = false;
            return;
        }
    }
    // Keep a tail that may be the beginning of the header still to come.
    const size_t keep = std::min(text.size(), kLengthHeader.size() - 1);
    Consume(text.size() - keep);
}

TFrameReader::TResult TFrameReader::Next(std::string& body, std::string& error)
{
    if (FSkipping > 0)
        return TResult::NeedMore;
    if (FResync) {
        SkipToNextHeader();
        if (FResync)
            return TResult::NeedMore;
    }
    // Line ends between messages are no header.
    while (FStart < FBuffer.size() && (FBuffer[FStart] == '\r' || FBuffer[FStart] == '\n'))
        Consume(1);
    const std::string_view text = std::string_view(FBuffer).substr(FStart);
    const size_t headerLength = HeaderBlockLength(text.substr(0, kMaxHeaderLength));
    if (headerLength == 0) {
        if (text.size() < kMaxHeaderLength)
            return TResult::NeedMore;
        error = "a header block longer than " + std::to_string(kMaxHeaderLength) + " bytes";
        Consume(1);
        FResync = true;
        return TResult::BadHeader;
    }

    // The header lines: a length is required, a content type is taken as it is (the protocol
    // only knows UTF-8), anything else is ignored.
    bool haveLength = false;
    uint64_t length = 0;
    const std::string_view header = text.substr(0, headerLength);
    for (size_t at = 0; at < header.size();) {
        const size_t end = header.find('\n', at);
        const std::string_view line = Trim(header.substr(at, end - at));
        at = end + 1;
        if (line.empty())
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            error = "a header line without a colon: \"" + std::string(line.substr(0, 80)) + "\"";
            haveLength = false;
            length = 0;
            break;
        }
        if (!StartsWithIgnoringCase(line, kLengthHeader))
            continue;
        const std::string_view value = Trim(line.substr(colon + 1));
        haveLength =
            !value.empty() && value.size() <= 12 &&
            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        length = 0;
        for (char c : haveLength ? value : std::string_view())
            length = length * 10 + uint64_t(c - '0');
        if (!haveLength) {
            error = "a Content-Length that is not a number: \"" + std::string(value.substr(0, 40)) +
                    "\"";
            break;
        }
    }
    if (!haveLength) {
        if (error.empty())
            error = "a header block without Content-Length";
        Consume(headerLength);
        FResync = true;
        return TResult::BadHeader;
    }
    if (length > kMaxBodyLength) {
        error = "a body of " + std::to_string(length) + " bytes, more than the " +
                std::to_string(kMaxBodyLength) + " taken";
        const size_t buffered = std::min<uint64_t>(length, text.size() - headerLength);
        Consume(headerLength + buffered);
        FSkipping = size_t(length - buffered);
        return TResult::BadHeader;
    }
    if (text.size() - headerLength < length)
        return TResult::NeedMore;
    body.assign(text.substr(headerLength, size_t(length)));
    Consume(headerLength + size_t(length));
    return TResult::Message;
}

std::string FrameMessage(std::string_view body)
{
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed.append(body);
    return framed;
}

} // namespace lsp

#pragma once
// The protocol's framing: each message is a header block ("Content-Length: N", optionally
// "Content-Type: ..."; lines ended by CR LF, the block by an empty line) and then N bytes of JSON.
// The reader knows nothing of what the bodies mean. Bytes may arrive split anywhere, or several
// messages in one read. One reader per stream; not thread-safe.

#include <cstddef>
#include <string>
#include <string_view>

namespace lsp {

/// The largest body taken (larger ones are skipped and reported): a client that announces more
/// would make the server hold it all in memory.
inline constexpr size_t kMaxBodyLength = size_t(256) << 20;
/// The longest header block read before it is judged not to be one.
inline constexpr size_t kMaxHeaderLength = 16 * 1024;

class TFrameReader {
public:
    enum class TResult {
        NeedMore,  ///< no whole message buffered yet
        Message,   ///< `body` holds the next message's body
        BadHeader, ///< a header block without a usable length; `error` says why
    };

    /// Appends bytes read from the stream.
    void Feed(std::string_view bytes);
    /// Takes the next message. After a BadHeader the reader skips to the next header block that
    /// starts with "Content-Length:", so one broken message never stalls the stream.
    TResult Next(std::string& body, std::string& error);
    /// Bytes of a message not yet whole, those of a body being skipped included (the stream's
    /// end cuts them off).
    size_t Pending() const { return Buffered() + FSkipping; }
    /// The bytes held in memory.
    size_t Buffered() const { return FBuffer.size() - FStart; }

private:
    void Consume(size_t count);
    void SkipToNextHeader();

    std::string FBuffer;
    size_t FStart = 0;    // where the unread bytes begin in FBuffer
    size_t FSkipping = 0; // bytes of an oversized body still to be dropped as they come
    bool FResync = false; // after a bad header: looking for the next "Content-Length:"
};

/// The framed form of a body: its header block, then the body.
std::string FrameMessage(std::string_view body);

} // namespace lsp

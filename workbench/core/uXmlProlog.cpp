#include "uXmlProlog.h"

#include <cstdint>

namespace workbench {

namespace {

// The characters of a text in one of the encodings XML finds out by its first bytes; only ASCII
// matters in a prolog, so any other character reads as a stand-in for a non-ASCII one.
class TPrologText {
public:
    explicit TPrologText(std::string_view bytes) : FBytes(bytes) { DetectEncoding(); }

    /// The character at `index` (in characters from the start of the text after its byte-order
    /// mark), or 0 past the end.
    char32_t At(size_t index) const
    {
        const size_t at = FStart + index * FWidth;
        if (at + FWidth > FBytes.size())
            return 0;
        char32_t c = 0;
        for (size_t i = 0; i < FWidth; ++i) {
            const size_t byte = FBigEndian ? at + i : at + FWidth - 1 - i;
            c = (c << 8) | uint8_t(FBytes[byte]);
        }
        return c;
    }

    bool StartsWith(size_t index, std::string_view ascii) const
    {
        for (size_t i = 0; i < ascii.size(); ++i)
            if (At(index + i) != char32_t(uint8_t(ascii[i])))
                return false;
        return true;
    }

    /// The index just past the first `end` at or after `index`; npos when there is none.
    size_t Past(size_t index, std::string_view end) const
    {
        for (; index < Size(); ++index)
            if (StartsWith(index, end))
                return index + end.size();
        return std::string_view::npos;
    }

    size_t Size() const { return (FBytes.size() - FStart) / FWidth; }

private:
    uint8_t Byte(size_t i) const { return i < FBytes.size() ? uint8_t(FBytes[i]) : 0xFF; }

    void DetectEncoding()
    {
        const uint8_t b0 = Byte(0), b1 = Byte(1), b2 = Byte(2), b3 = Byte(3);
        if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) {
            FStart = 3;
        } else if (b0 == 0 && b1 == 0 && b2 == 0xFE && b3 == 0xFF) {
            FWidth = 4, FStart = 4;
        } else if (b0 == 0xFF && b1 == 0xFE && b2 == 0 && b3 == 0) {
            FWidth = 4, FStart = 4, FBigEndian = false;
        } else if (b0 == 0xFE && b1 == 0xFF) {
            FWidth = 2, FStart = 2;
        } else if (b0 == 0xFF && b1 == 0xFE) {
            FWidth = 2, FStart = 2, FBigEndian = false;
        } else if (b0 == 0 && b1 == 0 && b2 == 0 && b3 != 0) {
            FWidth = 4;
        } else if (b0 != 0 && b1 == 0 && b2 == 0 && b3 == 0) {
            FWidth = 4, FBigEndian = false;
        } else if (b0 == 0 && b1 != 0) {
            FWidth = 2;
        } else if (b0 != 0 && b1 == 0) {
            FWidth = 2, FBigEndian = false;
        }
    }

    std::string_view FBytes;
    size_t FStart = 0, FWidth = 1;
    bool FBigEndian = true;
};

bool IsXmlSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

bool HasDocumentTypeDeclaration(std::string_view bytes)
{
    const TPrologText text(bytes);
    const size_t size = text.Size();
    size_t i = 0;
    while (i < size) {
        if (IsXmlSpace(text.At(i))) {
            ++i;
        } else if (text.StartsWith(i, "<?")) {
            i = text.Past(i + 2, "?>");
        } else if (text.StartsWith(i, "<!--")) {
            i = text.Past(i + 4, "-->");
        } else {
            // In a prolog the only other "<!" is the document type declaration; anything else
            // (the root element, text, bytes of no XML) ends the prolog.
            return text.StartsWith(i, "<!");
        }
        if (i == std::string_view::npos)
            return false; // an unclosed comment or instruction: the parser reports it
    }
    return false;
}

} // namespace workbench

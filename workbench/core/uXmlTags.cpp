/*
 * Walks an XML text in one forward pass and hands each start tag, with its element path and
 * attributes, to a callback. Run finds the next '<', decides from the characters after it what it
 * begins, and lets a skip helper or StartTag move the shared cursor FPos past it. FPath is the
 * stack of open element names: StartTag pushes, an end tag pops, so comments and CDATA must be
 * skipped whole or tags quoted in them would upset the path. Names stay views into the text, while
 * attribute values are decoded copies.
 */
#include "uXmlTags.h"

#include <cstdlib>

namespace workbench {

namespace {

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameEnd(char c)
{
    return IsXmlSpace(c) || c == '/' || c == '>' || c == '=';
}

// Picks the sequence length by the size of the code: 0xE9 is below 0x800 and gives 0xC0 | 3 and
// 0x80 | 0x29, the bytes C3 A9. A code of 0x110000 or more appends nothing.
void AppendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The value of an attribute as a parser reports it: references replaced, and each white-space
// character a space (an attribute keeps no line ends), a CR LF pair one line end and so one space.
std::string UnescapeAttribute(std::string_view raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // Only the CR is dropped here; the LF after it becomes the one space on the next round.
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        if (c != '&') {
            out += IsXmlSpace(c) ? ' ' : c;
            continue;
        }
        size_t semi = raw.find(';', i + 1);
        if (semi == std::string_view::npos) {
            out += c;
            continue;
        }
        std::string_view ref = raw.substr(i + 1, semi - i - 1);
        if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "amp")
            out += '&';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
            // For "&#x41;" ref is "#x41", so the digits are "41" in base 16 and 'A' is added. The
            // result bypasses the white-space rule above: "&#10;" stays a real line feed.
            std::string digits(ref.substr(ref[1] == 'x' ? 2 : 1));
            AppendUtf8(out, std::strtoul(digits.c_str(), nullptr, ref[1] == 'x' ? 16 : 10));
        } else {
            out.append(raw.substr(i, semi - i + 1)); // an entity of a DTD: kept as written
        }
        // The loop's ++i then steps past the ';'.
        i = semi;
    }
    return out;
}

class TTagWalker {
public:
    explicit TTagWalker(std::string_view xml) : FXml(xml) {}

    void Run(const std::function<void(const TXmlStartTag&)>& onTag)
    {
        while ((FPos = FXml.find('<', FPos)) != std::string_view::npos) {
            std::string_view rest = FXml.substr(FPos);
            // The comment and CDATA tests must come before the plain "<!" one, which would end at
            // the first '>' inside them.
            if (rest.starts_with("<!--")) {
                SkipPast(4, "-->");
            } else if (rest.starts_with("<![CDATA[")) {
                SkipPast(9, "]]>");
            } else if (rest.starts_with("<?")) {
                SkipPast(2, "?>");
            } else if (rest.starts_with("<!")) {
                SkipDeclaration();
            } else if (rest.starts_with("</")) {
                // The end tag's name is not compared with the path; the check keeps a surplus end
                // tag from popping an empty stack.
                if (!FPath.empty())
                    FPath.pop_back();
                SkipPast(2, ">");
            } else if (!StartTag(onTag)) {
                return;
            }
        }
    }

private:
    // Moves past the first `end` at or after `skip` bytes from FPos.
    void SkipPast(size_t skip, std::string_view end)
    {
        // Starting after the opening characters keeps "<!-->" from closing itself with its own
        // dashes. With no `end` left, FPos goes to the end of the text and Run stops.
        size_t at = FXml.find(end, FPos + skip);
        FPos = at == std::string_view::npos ? FXml.size() : at + end.size();
    }

    // <!DOCTYPE ...> with an internal subset in brackets, which may hold '>' of its own.
    void SkipDeclaration()
    {
        int depth = 0;
        for (++FPos; FPos < FXml.size(); ++FPos) {
            char c = FXml[FPos];
            if (c == '[')
                ++depth;
            else if (c == ']')
                --depth;
            else if (c == '>' && depth <= 0)
                break;
        }
        if (FPos < FXml.size())
            ++FPos;
    }

    void SkipSpaces()
    {
        while (FPos < FXml.size() && IsXmlSpace(FXml[FPos]))
            ++FPos;
    }

    std::string_view Name()
    {
        size_t start = FPos;
        while (FPos < FXml.size() && !IsNameEnd(FXml[FPos]))
            ++FPos;
        return FXml.substr(start, FPos - start);
    }

    // Reads one start tag at FPos and reports it; false when the text ends inside it.
    bool StartTag(const std::function<void(const TXmlStartTag&)>& onTag)
    {
        // Stepping past the '<' at once lets Run go on after a stray one instead of finding it
        // again.
        const size_t offset = FPos++;
        std::string_view name = Name();
        if (name.empty())
            return true; // a stray '<': not a tag
        std::vector<TXmlAttribute> attributes;
        for (;;) {
            SkipSpaces();
            if (FPos >= FXml.size())
                return false;
            char c = FXml[FPos];
            if (c == '>' || c == '/')
                break;
            TXmlAttribute attribute;
            attribute.Name = Name();
            SkipSpaces();
            if (FPos >= FXml.size() || FXml[FPos] != '=')
                return false;
            ++FPos;
            SkipSpaces();
            if (FPos >= FXml.size() || (FXml[FPos] != '"' && FXml[FPos] != '\''))
                return false;
            char quote = FXml[FPos];
            // Only the same quote closes the value, so a '>', a '/' or the other quote may stand
            // inside it.
            size_t close = FXml.find(quote, FPos + 1);
            if (close == std::string_view::npos)
                return false;
            // End is exclusive: in <a b="cd"> the opening quote is at 5, so Start is 6 and End is
            // 8.
            attribute.Start = int32_t(FPos + 1);
            attribute.End = int32_t(close);
            attribute.Value = UnescapeAttribute(FXml.substr(FPos + 1, close - FPos - 1));
            attributes.push_back(std::move(attribute));
            FPos = close + 1;
        }
        bool empty = FXml[FPos] == '/';
        FPath.push_back(name);
        // The tag refers to FPath and the local `attributes`, so a callback must copy what it
        // wants to keep after it returns.
        onTag(TXmlStartTag{FPath, attributes, int32_t(offset)});
        if (empty)
            FPath.pop_back();
        SkipPast(0, ">");
        return true;
    }

    std::string_view FXml;
    size_t FPos = 0;
    std::vector<std::string_view> FPath;
};

} // namespace

// Compares the name as written, any prefix included; the first match wins. The pointer leads into
// Attributes and lives no longer than they do.
const TXmlAttribute* TXmlStartTag::Attribute(std::string_view name) const
{
    for (const TXmlAttribute& a : Attributes)
        if (a.Name == name)
            return &a;
    return nullptr;
}

void WalkXmlStartTags(std::string_view xml, const std::function<void(const TXmlStartTag&)>& onTag)
{
    TTagWalker(xml).Run(onTag);
}

} // namespace workbench

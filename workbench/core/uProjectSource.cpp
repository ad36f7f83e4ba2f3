/*
 * Finds the heading name and the first uses or contains list of a Pascal source, with the byte
 * offsets of each name and file so that they can be located in the text. TScanner cuts the text
 * into tokens, and ScanPascalSource pulls them one at a time, never going back. Because comments
 * are skipped and strings are tokens of their own kind, a keyword inside either is not mistaken
 * for a clause. Unquote and QuotePascal convert between a file name and its form inside a Pascal
 * literal.
 */
#include "uProjectSource.h"

#include "pascal/uReservedWords.h"

#include <cctype>

namespace workbench {

namespace {

bool IsIdentStart(char c)
{
    // The cast matters: passing a negative char to the <cctype> functions is undefined behaviour.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Pascal keywords ignore case, so words are lowered before they are compared: "USES" and "Uses"
// both match "uses".
std::string Lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

enum class TKind { End, Ident, String, Symbol };

// A token is the half-open byte range [Start, End) of the scanned text; Symbol is set only for the
// Symbol kind. The default kind, End, is what the scanner returns once the text is used up.
struct TToken {
    TKind Kind = TKind::End;
    int32_t Start = 0, End = 0;
    char Symbol = 0;
};

// Just enough of Pascal to walk headings and uses lists: comments and directives are skipped,
// dotted names are one token, strings keep their quotes.
class TScanner {
public:
    // A UTF-8 byte order mark before the heading is no part of the program: the scan starts
    // after it, offsets still counted from the start of the text.
    explicit TScanner(std::string_view text)
        : FText(text), FPos(text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0)
    {
    }

    TToken Next()
    {
        SkipBlanks();
        TToken t;
        t.Start = int32_t(FPos);
        if (FPos >= FText.size()) {
            t.End = t.Start;
            return t;
        }
        char c = FText[FPos];
        // The '&' stays in the token, so an escaped name such as &begin never compares equal to
        // the keyword.
        if (IsIdentStart(c) || c == '&') {
            ++FPos;
            ReadIdentTail();
            // A dot joins only when a name follows directly: "System.SysUtils" is one token, while
            // "end." leaves its dot as a symbol.
            while (FPos + 1 < FText.size() && FText[FPos] == '.' && IsIdentStart(FText[FPos + 1])) {
                ++FPos;
                ReadIdentTail();
            }
            t.Kind = TKind::Ident;
        } else if (c == '\'') {
            ++FPos;
            while (FPos < FText.size()) {
                if (FText[FPos] == '\'') {
                    // A doubled quote is a quote within the string, so 'it''s' is a single token.
                    if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
                        FPos += 2;
                        continue;
                    }
                    ++FPos;
                    break;
                }
                if (FText[FPos] == '\r' || FText[FPos] == '\n')
                    break; // unterminated: the line ends it
                ++FPos;
            }
            t.Kind = TKind::String;
        } else {
            ++FPos;
            t.Kind = TKind::Symbol;
            t.Symbol = c;
        }
        t.End = int32_t(FPos);
        return t;
    }

private:
    void ReadIdentTail()
    {
        while (FPos < FText.size() && IsIdentChar(FText[FPos]))
            ++FPos;
    }

    // Comments do not nest: the first closing mark ends one, and without any the rest of the text
    // is skipped. Directives in braces go the same way, so the text in each branch of a
    // conditional is scanned.
    void SkipBlanks()
    {
        while (FPos < FText.size()) {
            char c = FText[FPos];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++FPos;
            } else if (c == '{') {
                size_t e = FText.find('}', FPos + 1);
                FPos = e == std::string_view::npos ? FText.size() : e + 1;
            } else if (c == '(' && FPos + 1 < FText.size() && FText[FPos + 1] == '*') {
                // The search starts past the opening pair, so that "(*)" does not close itself.
                size_t e = FText.find("*)", FPos + 2);
                FPos = e == std::string_view::npos ? FText.size() : e + 2;
            } else if (c == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
                size_t e = FText.find_first_of("\r\n", FPos);
                FPos = e == std::string_view::npos ? FText.size() : e;
            } else {
                break;
            }
        }
    }

    std::string_view FText;
    size_t FPos;
};

// Starts after the opening quote and stops at the first quote that is not doubled: 'a''b' gives
// a'b. An unterminated literal is taken to its end.
std::string Unquote(std::string_view literal)
{
    std::string r;
    for (size_t i = 1; i < literal.size(); ++i) {
        if (literal[i] == '\'') {
            if (i + 1 < literal.size() && literal[i + 1] == '\'') {
                r += '\'';
                ++i;
                continue;
            }
            break;
        }
        r += literal[i];
    }
    return r;
}

} // namespace

TPascalSource ScanPascalSource(std::string_view text)
{
    TPascalSource src;
    TScanner sc(text);
    auto word = [&](const TToken& t) {
        return Lower(text.substr(size_t(t.Start), size_t(t.End - t.Start)));
    };

    TToken t = sc.Next();
    if (t.Kind == TKind::Ident) {
        std::string kw = word(t);
        if (kw == "unit" || kw == "program" || kw == "library" || kw == "package") {
            // The heading is recorded only when a name follows its keyword; "program Demo;" gives
            // the name range 8 to 12. Without a heading, the loop below starts at the first token,
            // which may itself be "uses".
            TToken name = sc.Next();
            if (name.Kind == TKind::Ident) {
                src.HeadingKeyword = kw;
                src.HeadingNameStart = name.Start;
                src.HeadingNameEnd = name.End;
                t = sc.Next();
            }
        }
    }
    // The first uses or contains clause; a unit's lists carry no files, but reading them is
    // harmless.
    for (; t.Kind != TKind::End; t = sc.Next()) {
        if (t.Kind != TKind::Ident)
            continue;
        std::string kw = word(t);
        if (kw == "uses" || kw == "contains")
            break;
        // Stops before a unit's implementation part, so a uses list there is not returned in place
        // of a missing interface one.
        if (kw == "begin" || kw == "implementation")
            return src;
    }
    if (t.Kind == TKind::End)
        return src;
    for (;;) {
        TToken name = sc.Next();
        if (name.Kind != TKind::Ident)
            break;
        TUsesEntry e;
        e.Name = std::string(text.substr(size_t(name.Start), size_t(name.End - name.Start)));
        e.NameStart = name.Start;
        e.NameEnd = name.End;
        TToken after = sc.Next();
        if (after.Kind == TKind::Ident && word(after) == "in") {
            TToken lit = sc.Next();
            // An "in" without a string drops this entry and ends the list; the entries before it
            // are kept.
            if (lit.Kind != TKind::String)
                break;
            e.HasFile = true;
            e.File = Unquote(text.substr(size_t(lit.Start), size_t(lit.End - lit.Start)));
            // The range covers the raw text between the quotes, doubled quotes included: a literal
            // 'a.pas' at 20 to 27 gives 21 to 26. The length test keeps a lone opening quote from
            // being taken for the closing one, which would put FileEnd before FileStart.
            e.FileStart = lit.Start + 1;
            e.FileEnd = lit.End > lit.Start + 1 && text[size_t(lit.End - 1)] == '\'' ? lit.End - 1
                                                                                     : lit.End;
            after = sc.Next();
        }
        src.Entries.push_back(std::move(e));
        if (after.Kind == TKind::Symbol && after.Symbol == ',')
            continue;
        break; // ';' ends the list; anything else ends what we can read of it
    }
    return src;
}

bool IsValidUnitName(std::string_view name)
{
    return pascal::IsUnitName(name);
}

// Doubles each quote but adds no enclosing ones, so the result fits between the quotes of an
// existing literal.
std::string QuotePascal(std::string_view text)
{
    std::string r;
    for (char c : text) {
        r += c;
        if (c == '\'')
            r += '\'';
    }
    return r;
}

} // namespace workbench

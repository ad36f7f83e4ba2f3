/*
 * Finds the entries of a Pascal text's uses, requires and contains lists and answers questions
 * about them. `pascal::WalkUsesFile` supplies the lists, and a second pass with `TmPasParser`
 * reads what the walk leaves out, such as the `in 'file'` part of an entry. `UsesEntries` joins
 * the two, and `UsesEntryAt` and `MissingUnits` filter its result, while `TypedUnitNameAt` goes to
 * the walk itself because a half-typed name need not be an entry yet. No state is kept between
 * calls: the text is parsed afresh each time, and line ends are read as they stand so that offsets
 * match the editor's.
 */
#include "uLspUsesFeatures.h"

#include "uLspConditionals.h"

#include "pascal/uPasParser.h"

#include <filesystem>

namespace lsp {

namespace {

bool IsNameChar(char c)
{
    // A point belongs to the name, so `System.Sys` is one prefix. Bytes from 0x80 up count too,
    // which keeps a multi-byte UTF-8 letter whole; the cast is needed because `char` may be
    // signed.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// The undoubled text of a string literal token ('a''b' -> a'b).
std::string StringValue(std::string_view token)
{
    std::string value;
    bool inQuotes = false;
    for (size_t i = 0; i < token.size(); ++i) {
        const char c = token[i];
        if (c == '\'') {
            // A quote met inside the literal is text only when another follows it; the extra step
            // of `i` skips the second of the pair. The token `''` opens and closes at once and
            // gives an empty value.
            if (inQuotes && i + 1 < token.size() && token[i + 1] == '\'') {
                value += '\'';
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (inQuotes) {
            value += c;
        }
    }
    return value;
}

// The length of the word that opens a list.
int32_t KeywordLength(pascal::TUsesListKind kind)
{
    // `requires` and `contains` both have eight letters, so one length serves the two.
    return kind == pascal::lkUses ? 4 : 8;
}

} // namespace

std::vector<TUsesEntryFound> UsesEntries(const std::string& text)
{
    // One parser serves all the entries and is set anew to the end of each name. `InFile` stays
    // unset unless a string literal follows `in`, so an unfinished `in` leaves a plain entry.
    std::vector<TUsesEntryFound> found;
    const pascal::TUsesWalkFile file = pascal::WalkUsesFile(text, pascal::leAsRead);
    pascal::TmPasParser p;
    p.LineEndsAsRead = true;
    p.SetSource(text.c_str());
    for (const pascal::TUsesWalkList& list : file.Lists) {
        for (const pascal::TUsesWalkEntry& entry : list.Entries) {
            TUsesEntryFound e{entry, list.Kind, std::nullopt};
            // An `in 'file'` part follows the name, fillers between.
            p.SetPosition(entry.End);
            // The test for `tkNull` ends the loop at the end of the text.
            while (p.IsFiller() && p.Token().Kind != pascal::tkNull)
                p.NextToken();
            if (p.Token().Kind == pascal::tkIn) {
                p.NextNonFiller();
                if (p.Token().Kind == pascal::tkString) {
                    const pascal::TmPasToken& t = p.Token();
                    e.InFile = StringValue(
                        std::string_view(text).substr(size_t(t.Start), size_t(t.Length)));
                    e.InFileStart = t.Start;
                    e.InFileEnd = t.End();
                }
            }
            found.push_back(std::move(e));
        }
    }
    return found;
}

std::optional<TUsesEntryFound> UsesEntryAt(const std::string& text, int32_t offset)
{
    // Both ends are inclusive, so a cursor right behind the last letter still hits the entry: a
    // name from 5 to 10 answers for offsets 5 to 10. Moving out of `e` is fine since the vector is
    // a temporary of this loop.
    for (TUsesEntryFound& e : UsesEntries(text)) {
        if ((offset >= e.Entry.Start && offset <= e.Entry.End) ||
            (e.InFile && offset >= e.InFileStart && offset <= e.InFileEnd))
            return std::move(e);
    }
    return std::nullopt;
}

std::optional<TTypedName> TypedUnitNameAt(const std::string& text, int32_t offset)
{
    // An offset equal to the size is valid: it is the cursor behind the last character.
    if (offset < 0 || size_t(offset) > text.size())
        return std::nullopt;
    const pascal::TUsesWalkFile file = pascal::WalkUsesFile(text, pascal::leAsRead);
    const pascal::TUsesWalkList* inside = nullptr;
    for (const pascal::TUsesWalkList& list : file.Lists) {
        // The offset must lie beyond the keyword's end. With `uses` at 10, `first` is 14; offset
        // 14 still touches the keyword and 15 is the first that counts.
        const int32_t first = list.KeywordStart + KeywordLength(list.Kind);
        // A list cut short goes on to where the walk broke off, or to the text's end.
        const int32_t last =
            list.EndsInSemicolon || list.Stop > first ? list.Stop : int32_t(text.size());
        if (offset > first && offset <= last)
            inside = &list;
    }
    if (!inside)
        return std::nullopt;

    // Not inside a comment, a string, or the `in` part of an entry.
    pascal::TmPasParser p;
    p.LineEndsAsRead = true;
    p.SetSource(text.c_str());
    p.SetPosition(inside->KeywordStart);
    pascal::TTokenKind lastWord = pascal::tkNull;
    // Tokens that end at or before the offset are passed, and the last one that is no filler is
    // remembered. The parser then stands on the token that holds the offset or on the next one
    // after it.
    while (p.Token().Kind != pascal::tkNull && p.Token().End() <= offset) {
        if (!p.IsFiller())
            lastWord = p.Token().Kind;
        p.NextToken();
    }
    // The token that holds the offset, if one does.
    const pascal::TmPasToken& t = p.Token();
    // A token that merely begins at the offset does not hold it, so typing right before a comment
    // or a string is allowed.
    const bool within = t.Kind != pascal::tkNull && t.Start < offset;
    const bool comment = p.IsFiller() && t.Kind != pascal::tkSpace && t.Kind != pascal::tkLineEnd;
    if (within && (comment || t.Kind == pascal::tkString))
        return std::nullopt;
    // After `in` or its file name no unit name can follow; the comma that ends the entry replaces
    // `lastWord` and allows names again.
    if (lastWord == pascal::tkIn || lastWord == pascal::tkString)
        return std::nullopt;

    // For `uses Sys` with the offset at 8 this goes back to 5 and gives "Sys". Right after a comma
    // the prefix is empty and Start equals the offset.
    int32_t start = offset;
    while (start > 0 && IsNameChar(text[size_t(start - 1)]))
        --start;
    return TTypedName{start, text.substr(size_t(start), size_t(offset - start))};
}

std::string EntryTarget(const TUsesEntryFound& entry, const std::string& documentDir,
                        const std::function<bool(const std::string&, std::string&)>& findUnit)
{
    // An `in` part decides alone: when its file does not exist the answer is empty and `findUnit`
    // is not asked.
    if (entry.InFile) {
        std::filesystem::path p(*entry.InFile);
        // Projects written on Windows separate folders with backslashes.
        std::string s = *entry.InFile;
        for (char& c : s)
            if (c == '\\')
                c = '/';
        p = s;
        if (p.is_relative())
            p = std::filesystem::path(documentDir) / p;
        // With the error code a failed file check counts as not found instead of throwing. The
        // path is normalised by text only: `..\lib\A.pas` in `/p/src` becomes `/p/lib/A.pas`.
        std::error_code ec;
        return std::filesystem::is_regular_file(p, ec) ? p.lexically_normal().string() : "";
    }
    std::string path;
    return findUnit(entry.Entry.Name, path) ? path : "";
}

std::vector<TMissingUnit> MissingUnits(const std::string& text,
                                       const std::function<bool(const std::string&)>& isKnown)
{
    std::vector<TMissingUnit> missing;
    const std::vector<TUsesEntryFound> entries = UsesEntries(text);
    if (entries.empty())
        return missing;
    const TConditionalMap conditionals(text);
    // An entry is judged by the conditional state at its first character. A name that stands in
    // several lists is reported at each place.
    for (const TUsesEntryFound& e : entries) {
        if (e.List == pascal::lkRequires || e.InFile)
            continue;
        if (conditionals.StateAt(e.Entry.Start) != TBranchState::Active)
            continue;
        if (!isKnown(e.Entry.Name))
            missing.push_back({e.Entry.Start, e.Entry.End, e.Entry.Name});
    }
    return missing;
}

std::string MissingUnitMessage(const std::string& name)
{
    return "Unit '" + name + "' is not on the search paths";
}

} // namespace lsp

#include "uLspConditionals.h"

#include "pascal/uPasParser.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace lsp {

namespace {

struct TFrame {
    bool Decided;
    bool Active;        // the current branch is kept (when decided)
    TBranchState Outer; // the state of the text around the conditional
};

std::string Upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        c = pascal::UpperAscii(c);
    return u;
}

bool IsWordChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The directive's name and its first argument word, read from the comment's first piece.
void ReadDirective(std::string_view piece, std::string& name, std::string& argument, char& after)
{
    size_t at = 0;
    while (at < piece.size() && IsWordChar(piece[at]))
        ++at;
    name = Upper(piece.substr(0, at));
    after = at < piece.size() ? piece[at] : '\0';
    while (at < piece.size() && (piece[at] == ' ' || piece[at] == '\t'))
        ++at;
    const size_t start = at;
    while (at < piece.size() && IsWordChar(piece[at]))
        ++at;
    argument = Upper(piece.substr(start, at - start));
}

} // namespace

TConditionalMap::TConditionalMap(const std::string& text)
{
    std::vector<TFrame> frames;
    std::map<std::string, bool> known; // symbols the text has defined or undefined
    TBranchState state = TBranchState::Active;
    const auto currentState = [&] {
        if (frames.empty())
            return TBranchState::Active;
        const TFrame& f = frames.back();
        if (f.Outer != TBranchState::Active)
            return f.Outer;
        if (!f.Decided)
            return TBranchState::Undecided;
        return f.Active ? TBranchState::Active : TBranchState::Inactive;
    };
    const auto set = [&](int32_t offset, TBranchState s) {
        if (s == state)
            return;
        state = s;
        FChanges.push_back({offset, s});
    };

    pascal::TmPasParser p;
    p.LineEndsAsRead = true;
    p.SetSource(text.c_str());
    for (;;) {
        // Only the first piece of a comment can be a directive: a later line of a comment that
        // starts with `{$` is comment text.
        const bool continued = p.CommentState != pascal::csNone;
        p.NextToken();
        const pascal::TmPasToken& t = p.Token();
        if (t.Kind == pascal::tkNull)
            break;
        const int32_t marker = continued ? 0 : pascal::DirectiveMarkerLength(t);
        if (marker == 0)
            continue;
        std::string name, argument;
        char after = '\0';
        ReadDirective(
            std::string_view(text).substr(size_t(t.Start + marker), size_t(t.Length - marker)),
            name, argument, after);
        const bool sure = state == TBranchState::Active;
        if (name == "IFDEF" || name == "IFNDEF") {
            const auto found = known.find(argument);
            const bool decided = sure && found != known.end();
            const bool defined = decided && found->second;
            frames.push_back({decided, name == "IFDEF" ? defined : !defined, state});
            set(t.End(), currentState());
        } else if (name == "IF" || name == "IFOPT") {
            frames.push_back({false, false, state});
            set(t.End(), currentState());
        } else if (name == "ELSE" || name == "ELSEIF") {
            if (frames.empty())
                continue;
            TFrame& f = frames.back();
            // After a kept branch every later one is dropped; an ELSEIF's own condition is
            // not read, so after a dropped branch it is undecided.
            if (f.Decided && !f.Active && name == "ELSEIF")
                f.Decided = false;
            else if (f.Decided)
                f.Active = !f.Active && name == "ELSE";
            set(t.End(), currentState());
        } else if (name == "ENDIF" || name == "IFEND") {
            if (frames.empty())
                continue;
            frames.pop_back();
            set(t.End(), currentState());
        } else if (name == "DEFINE" || name == "UNDEF") {
            if (argument.empty() || state == TBranchState::Inactive)
                continue;
            if (sure)
                known[argument] = name == "DEFINE";
            else
                known.erase(argument); // maybe set, maybe not
        } else if ((name == "I" || name == "INCLUDE") && after != '+' && after != '-') {
            if (state != TBranchState::Inactive)
                known.clear();
        }
    }
}

TBranchState TConditionalMap::StateAt(int32_t offset) const
{
    const auto after = std::upper_bound(FChanges.begin(), FChanges.end(), offset,
                                        [](int32_t o, const TChange& c) { return o < c.Offset; });
    return after == FChanges.begin() ? TBranchState::Active : std::prev(after)->State;
}

} // namespace lsp

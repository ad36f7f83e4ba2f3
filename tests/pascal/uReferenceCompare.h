// Comparisons of the lexer and the uses walk with their references (the versions before their
// rewrite for speed), shared by the differential tests and the fuzzers. Each returns an empty
// string when the two agree, and otherwise a description of the first difference.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "pascal/uLineEnds.h"
#include "pascal/uPasParser.h"
#include "pascal/uUsesWalk.h"
#include "tests/pascal/uReferencePasParser.h"
#include "tests/pascal/uReferenceUsesWalk.h"

namespace pascal {

// Everything a scan leaves behind, the bookkeeping included.
template <class TParser>
auto ScanFields(const TParser& p)
{
    const TmPasToken& t = p.Token();
    return std::make_tuple(t.Kind, t.Start, t.Length, t.LineNumber, t.LineStart, p.CommentState,
                           p.Position, p.NestingLevel, p.ImplementationStart, p.CommentStart,
                           p.LastIdentifierStart, p.LastSemicolon, p.RoundDepth, p.SquareDepth);
}

template <class TParser>
std::string ScanState(const TParser& p)
{
    const TmPasToken& t = p.Token();
    return std::string(TokenKindName(t.Kind)) + " start " + std::to_string(t.Start) + " length " +
           std::to_string(t.Length) + " line " + std::to_string(t.LineNumber) + "@" +
           std::to_string(t.LineStart) + " comment " + std::to_string(p.CommentState) +
           " position " + std::to_string(p.Position) + " nesting " +
           std::to_string(p.NestingLevel) + " impl " + std::to_string(p.ImplementationStart) +
           " commentStart " + std::to_string(p.CommentStart) + " ident " +
           std::to_string(p.LastIdentifierStart) + " semicolon " + std::to_string(p.LastSemicolon) +
           " round " + std::to_string(p.RoundDepth) + " square " + std::to_string(p.SquareDepth);
}

/// The two lexers scan the text token by token alike. Every `jumpEvery`-th token (0: never)
/// both move back to the start of the token `jumpBack` tokens before with SetPosition, as the
/// locator does; jumpEvery must exceed jumpBack + 1, so that the scan still moves on.
inline std::string CompareLexers(const std::string& text, int jumpEvery = 0, int jumpBack = 3)
{
    if (jumpEvery <= jumpBack + 1)
        jumpEvery = 0;
    TmPasParser fast;
    reference::TmPasParser slow;
    fast.SetSource(text.c_str());
    slow.SetSource(text.c_str());
    int32_t starts[8] = {};
    for (int64_t n = 0;; ++n) {
        if (jumpEvery > 0 && n > jumpBack && n % jumpEvery == 0) {
            const int32_t at = starts[(n - jumpBack) % 8];
            fast.SetPosition(at);
            slow.SetPosition(at);
        } else {
            fast.NextToken();
            slow.NextToken();
        }
        if (ScanFields(fast) != ScanFields(slow))
            return "token " + std::to_string(n) + ": " + ScanState(fast) +
                   "\n  reference: " + ScanState(slow);
        starts[n % 8] = fast.Token().Start;
        if (fast.Token().Kind == tkNull)
            return {};
        if (n > 4 * static_cast<int64_t>(text.size()) + 16)
            return "no end";
    }
}

// What `tessaly uses` prints of a walk, offsets left out: the same for a text and the same text
// made CR LF.
inline std::string Printed(const TUsesWalkFile& file)
{
    std::string out = std::string(SourceKindName(file.Kind)) + (file.Headless ? " headless" : "");
    for (const TUsesWalkList& list : file.Lists) {
        const bool implementation =
            file.ImplementationStart >= 0 && list.KeywordStart > file.ImplementationStart;
        out += std::string("\n") + UsesListKindName(list.Kind) +
               (implementation ? " implementation" : "") + (list.EndsInSemicolon ? " ;" : " cut") +
               ":";
        for (const TUsesWalkEntry& e : list.Entries)
            out += " " + e.Name + "@" + std::to_string(e.Line) + ":" + std::to_string(e.Column);
    }
    return out;
}

// Everything of a walk, offsets included.
inline std::string Whole(const TUsesWalkFile& file)
{
    std::string out =
        Printed(file) + "\nimplementation at " + std::to_string(file.ImplementationStart);
    for (const TUsesWalkList& list : file.Lists) {
        out += "\nlist " + std::to_string(list.KeywordStart) + ".." + std::to_string(list.Stop);
        for (const TUsesWalkEntry& e : list.Entries)
            out += " " + std::to_string(e.Start) + "-" + std::to_string(e.End);
    }
    return out;
}

/// The walk over the text as it is (any line ends) gives what the reference walk gives over
/// the text made CR LF, offsets aside; over CR LF text it gives exactly the reference's result.
inline std::string CompareWalks(const std::string& raw)
{
    const std::string crlf = ToCrLf(raw);
    const TUsesWalkFile reference = reference::WalkUsesFile(crlf);
    const std::string exact = Whole(WalkUsesFile(crlf)), exactReference = Whole(reference);
    if (exact != exactReference)
        return "CR LF text:\n" + exact + "\n  reference:\n" + exactReference;
    const std::string asRead = Printed(WalkUsesFile(raw, leAsRead)),
                      printedReference = Printed(reference);
    if (asRead != printedReference)
        return "text as read:\n" + asRead + "\n  reference:\n" + printedReference;
    return {};
}

} // namespace pascal

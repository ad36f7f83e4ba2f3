// libFuzzer target over the lexer and the six locator operations: no crash, no undefined
// behaviour, no hang; the tokens tile the text; every offset returned lies in [-1, length];
// the lexer scans, and moves with SetPosition, exactly as the reference lexer does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pascal/uLineEnds.h"
#include "pascal/uPasParser.h"
#include "pascal/uUsesParser.h"
#include "tests/pascal/uReferenceCompare.h"
#include "tests/pascal/uTokenTiling.h"

using namespace pascal;

namespace {

// Aborting makes libFuzzer report the input as a crash and keep it. The value is widened to 64
// bits so one format fits every caller.
[[noreturn]] void Fail(const char* what, int64_t value)
{
    std::fprintf(stderr, "invariant broken: %s (%lld)\n", what, static_cast<long long>(value));
    std::abort();
}

// -1 is accepted as "none", and the text's size itself is accepted because an offset may stand
// just past the last byte.
void CheckOffset(const std::string& text, int32_t offset, const char* what)
{
    if (offset < -1 || offset > static_cast<int32_t>(text.size()))
        Fail(what, offset);
}

// Raw text, any line ends: tokens stay inside the text (a CR's length 2 may reach one past its
// end) and the scan ends.
void CheckRawScan(const std::string& text)
{
    const int32_t size = static_cast<int32_t>(text.size());
    TmPasParser p;
    p.SetSource(text.c_str());
    int32_t last = 0;
    for (int64_t count = 0;; ++count) {
        p.NextToken();
        const TmPasToken& t = p.Token();
        // Starts may repeat but never go back. With the two bytes "a" and CR, the CR starts at 1
        // with length 2, so its end of 3 equals size + 1 and passes.
        if (t.Start < last || t.Start > size || t.Length < 0 || t.Start + t.Length > size + 1)
            Fail("raw token out of the text", t.Start);
        // The scan position gets no such allowance: it must stop at the size, even after a CR at
        // the very end.
        if (p.Position < t.Start || p.Position > size)
            Fail("position out of the text", p.Position);
        if (t.Kind == tkNull)
            break;
        // A token that doesn't advance would loop forever, so the count is capped in proportion to
        // the text. For an empty text the sixth token that is not tkNull fails.
        if (count > 2 * static_cast<int64_t>(size) + 4)
            Fail("no progress", t.Start);
        last = t.Start;
    }
}

// The start of the first compiler directive that begins in [start, end), or -1.
int32_t DirectiveIn(const std::string& text, int32_t start, int32_t end)
{
    // The scan starts at the beginning of the text, not at `start`, because whether a brace opens
    // a comment depends on what precedes it.
    TmPasParser p;
    p.SetSource(text.c_str());
    bool inComment = false;
    for (p.NextToken(); p.Token().Kind != tkNull && p.Token().Start < end; p.NextToken()) {
        const TmPasToken& t = p.Token();
        // Must be read before inComment is updated below: it still holds the state after the
        // previous token, which tells a comment's opening token from the continuation of one left
        // open.
        const bool first = !inComment && (t.Kind == tkBraceComment || t.Kind == tkParenComment);
        inComment = p.CommentState != csNone;
        const char* opener = t.Kind == tkBraceComment ? "{$" : "(*$";
        if (first && t.Start >= start && text.compare(t.Start, std::strlen(opener), opener) == 0)
            return t.Start;
    }
    return -1;
}

// Runs the locator operations on one text, which may have any line ends. The probe stands for a
// caller's arbitrary offset and may lie outside the text.
void CheckLocator(const std::string& text, int32_t probe)
{
    int32_t a, b, c, d;
    LocateUnitSections(text, a, b, c, d);
    CheckOffset(text, a, "InterfaceEnd");
    CheckOffset(text, b, "InterfaceUses");
    CheckOffset(text, c, "ImplementationEnd");
    CheckOffset(text, d, "ImplementationUses");
    int32_t heading, programUses;
    LocateProgramUses(text, heading, programUses);
    CheckOffset(text, heading, "HeadingEnd");
    CheckOffset(text, programUses, "ProgramUses");
    // The answer is not checked; the call is there to show that it copes with any probe.
    IsBeforeImplementation(text, probe);

    // b, d and programUses may be -1, so scans from "none" are exercised along with real list
    // positions and the probe.
    for (int32_t start : {b, d, programUses, probe}) {
        for (bool allowIn : {false, true}) {
            int32_t position = start;
            ScanUsesList(position, text, allowIn);
            // An offset outside the text is refused and comes back unchanged.
            if (position != start)
                CheckOffset(text, position, "ListPosition");
        }
    }
    // UsesEntryExtent may move the start it is given, so it works on a copy and the start is
    // range-checked only if it changed.
    int32_t entryStart = probe;
    CheckOffset(text, UsesEntryExtent(text, entryStart), "EntryEnd of a probe");
    if (entryStart != probe)
        CheckOffset(text, entryStart, "EntryStart of a probe");

    for (const TUsesClause& clause : ListUsesClauses(text)) {
        CheckOffset(text, clause.ListPosition, "clause ListPosition");
        int32_t listPosition = clause.UsesStart;
        // A fresh scan from the clause's start must stop at the same place with the same answer.
        // The "in" form is allowed only for a program's clause, to match how the clause was
        // listed.
        const bool endsInSemicolon = ScanUsesList(listPosition, text, clause.Section == ucProgram);
        if (listPosition != clause.ListPosition || endsInSemicolon != clause.EndsInSemicolon)
            Fail("clause differs from ScanUsesList", clause.UsesStart);
        for (const TUsesEntry& entry : clause.Entries) {
            int32_t index, end;
            // The result is not compared with entry.Start, since the same name may stand in more
            // than one place. Only a hit must have an end after its start and an index of 0 or 1.
            const int32_t found = FindUsedUnit(text, entry.Name, index, &end);
            CheckOffset(text, found, "FindUsedUnit");
            CheckOffset(text, end, "FindUsedUnit EntryEnd");
            if (found >= 0 && (end <= found || index < 0 || index > 1))
                Fail("found entry", found);
            int32_t start = entry.Start;
            const int32_t extentEnd = UsesEntryExtent(text, start);
            CheckOffset(text, extentEnd, "EntryEnd");
            // Refused, or the whole entry and never a directive.
            if (extentEnd == -1) {
                if (start != entry.Start)
                    Fail("refused entry extent moved its start", start);
                continue;
            }
            // The extent may be wider than the entry on both sides, but it must cover it.
            if (start < 0 || start > entry.Start || extentEnd < entry.End)
                Fail("entry extent", start);
            if (const int32_t at = DirectiveIn(text, start, extentEnd); at >= 0)
                Fail("entry extent takes a directive", at);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The 1 MiB cap bounds the time per input and keeps offsets well within int32_t.
    if (size > (1u << 20))
        return 0;
    const std::string raw(reinterpret_cast<const char*>(data), size);
    // A probe offset anywhere around the text, outside it included.
    const int32_t probe = size ? static_cast<int32_t>(data[0] * 257u % (size + 3)) - 1 : 0;

    CheckRawScan(raw);
    // The probe runs from -1 to size + 1. With size 10 and a first byte of 5, 1285 % 13 is 11,
    // giving 10, the end of the text.
    CheckLocator(raw, probe);
    // Taken from the last byte, so it varies independently of the probe: 5 to 17, or 0 for empty
    // input. A last byte of 20 gives 5 + 7 = 12.
    const int jumpEvery = size ? 5 + data[size - 1] % 13 : 0;
    for (const std::string& fault : {CompareLexers(raw), CompareLexers(raw, jumpEvery)}) {
        if (!fault.empty()) {
            std::fprintf(stderr, "differs from the reference lexer: %s\n", fault.c_str());
            std::abort();
        }
    }

    // Tiling is checked only after line ends are made CR LF; raw text gets the looser range checks
    // above.
    const std::string text = ToCrLf(raw);
    const std::string fault = CheckTiling(text);
    if (!fault.empty()) {
        std::fprintf(stderr, "tiling: %s\n", fault.c_str());
        std::abort();
    }
    // The same probe is reused although the converted text may be longer, so it can now fall on a
    // different character.
    CheckLocator(text, probe);
    if (const std::string fault = CompareLexers(text, jumpEvery); !fault.empty()) {
        std::fprintf(stderr, "differs from the reference lexer: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}

// libFuzzer target over the uses walk: no crash, no undefined behaviour, no hang; the lists and
// their entries come in text order, each entry where it says it is, on the raw bytes and on
// the same text with CR LF line ends, and so is each name code qualifies by a listed unit; the
// walk gives what the reference walk (which reads every token) gives, over the text as read and
// made CR LF.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pascal/uLineEnds.h"
#include "pascal/uUsesWalk.h"
#include "tests/pascal/uReferenceCompare.h"

using namespace pascal;

namespace {

[[noreturn]] void Fail(const char* what, int64_t value)
{
    std::fprintf(stderr, "invariant broken: %s (%lld)\n", what, static_cast<long long>(value));
    std::abort();
}

void CheckWalk(const std::string& text, bool crLf)
{
    const int32_t size = static_cast<int32_t>(text.size());
    int32_t last = -1;
    size_t named = 0;
    const TUsesWalkFile file = WalkUsesFile(text);
    if (file.ImplementationStart >= 0) {
        // The implementation keyword of a unit, in any case.
        const size_t at = static_cast<size_t>(file.ImplementationStart);
        bool keyword = file.Kind == skUnit && at + 14 <= text.size();
        for (size_t i = 0; keyword && i < 14; ++i)
            keyword = (text[at + i] | 0x20) == "implementation"[i];
        if (!keyword)
            Fail("implementation part", file.ImplementationStart);
    }
    if (file.Headless && file.Kind != skProgram)
        Fail("a headless file that is no program", file.Kind);
    for (const TUsesWalkList& list : file.Lists) {
        if (list.KeywordStart <= last || list.Stop <= list.KeywordStart || list.Stop > size)
            Fail("list out of order or out of the text", list.KeywordStart);
        if (list.EndsInSemicolon && text[static_cast<size_t>(list.Stop)] != ';')
            Fail("list does not end at its semicolon", list.Stop);
        last = list.KeywordStart;
        for (const TUsesWalkEntry& e : list.Entries) {
            if (e.Start <= last || e.End <= e.Start || e.End > list.Stop || e.Name.empty() ||
                e.Name.size() > static_cast<size_t>(e.End - e.Start))
                Fail("entry", e.Start);
            if (text.compare(static_cast<size_t>(e.Start), 1, e.Name, 0, 1) != 0)
                Fail("entry name is not the text at its start", e.Start);
            // The column counts back to the start of the line, just after a line end.
            const int32_t lineStart = e.Start - (e.Column - 1);
            if (e.Line < 1 || e.Column < 1 || lineStart < 0 ||
                (lineStart > 0 && text[static_cast<size_t>(lineStart - 1)] != '\n' &&
                 text[static_cast<size_t>(lineStart - 1)] != '\r'))
                Fail("entry line and column", e.Start);
            last = e.Start;
            // A few names per input are looked up again, in upper case: each is found there.
            if (named++ < 4) {
                std::string upper = e.Name;
                for (char& c : upper)
                    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
                bool found = false;
                for (const TUsesWalkEntry& f : FindUsesEntries(text, upper))
                    found = found || f.Start == e.Start;
                if (!found)
                    Fail("entry not found by its name", e.Start);
                // Code qualified by the name: the name in the text, outside every list.
                for (const TUsesWalkEntry& q : FindQualifiedReferences(text, upper)) {
                    if (q.Start < 0 || q.End <= q.Start || q.End > size ||
                        (text[static_cast<size_t>(q.Start)] | 0x20) != (upper[0] | 0x20))
                        Fail("qualified reference", q.Start);
                    for (const TUsesWalkList& l : WalkUsesLists(text))
                        if (l.KeywordStart <= q.Start && q.Start <= l.Stop)
                            Fail("qualified reference inside a list", q.Start);
                    const int32_t qLineStart = q.Start - (q.Column - 1);
                    if (crLf &&
                        (q.Line < 1 || qLineStart < 0 ||
                         (qLineStart > 0 && text[static_cast<size_t>(qLineStart - 1)] != '\n')))
                        Fail("qualified reference line and column", q.Start);
                }
            }
        }
        last = std::max(last, list.Stop - 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string raw(reinterpret_cast<const char*>(data), size);
    CheckWalk(raw, false);
    CheckWalk(ToCrLf(raw), true);
    if (const std::string fault = CompareWalks(raw); !fault.empty()) {
        std::fprintf(stderr, "differs from the reference walk: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}

// Real code nobody here wrote: every Pascal file of the installed Free Pascal and Lazarus trees
// (or the committed samples when neither is installed) is lexed and its uses clauses located.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "pascal/uLineEnds.h"
#include "pascal/uPasParser.h"
#include "pascal/uUsesParser.h"
#include "tests/pascal/uCorpusFiles.h"
#include "tests/pascal/uTokenTiling.h"

using namespace pascal;
namespace fs = std::filesystem;

namespace {

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// What the reference walk saw, as offsets into the text. An offset of -1 means that the keyword
// did not occur, and FirstKind stays tkNull when the text holds nothing but filler.
struct TFacts {
    TTokenKind FirstKind = tkNull; // the first token that is no filler
    int32_t Interface = -1, InterfaceEnd = -1, Implementation = -1, ImplementationEnd = -1;
    std::vector<int32_t> Uses;
    std::string KeywordFault; // a word the lexer classified otherwise than the reference
};

// One walk over the tokens, with a plain reference for the keyword recognition.
TFacts Facts(const std::string& text, const std::unordered_map<std::string, TTokenKind>& keywords)
{
    TFacts f;
    TmPasParser p;
    p.SetSource(text.c_str());
    for (p.NextNonFiller(); p.Token().Kind != tkNull; p.NextNonFiller()) {
        const TmPasToken& t = p.Token();
        if (f.FirstKind == tkNull)
            f.FirstKind = t.Kind;
        // This relies on the order of TTokenKind: kinds from tkAs up to, but not including,
        // tkNotScanned are taken as keywords. Identifiers are looked up too, so a keyword the
        // lexer missed shows as well as a plain word it took for a keyword.
        if (t.Kind == tkIdentifier || (t.Kind >= tkAs && t.Kind < tkNotScanned)) {
            const auto k = keywords.find(Upper(t.TokenText()));
            const TTokenKind expected = k == keywords.end() ? tkIdentifier : k->second;
            if (expected != t.Kind && f.KeywordFault.empty())
                f.KeywordFault = t.TokenText() + " is " + TokenKindName(t.Kind);
        }
        // The first interface keyword wins; one that declares an interface type further down must
        // not move the section.
        if (t.Kind == tkInterface && f.Interface < 0) {
            f.Interface = t.Start;
            f.InterfaceEnd = t.End();
        }
        // An implementation keyword with no interface before it is passed over, so Implementation
        // is set only when Interface is, and lies behind it.
        if (t.Kind == tkImplementation && f.Interface >= 0 && f.Implementation < 0) {
            f.Implementation = t.Start;
            f.ImplementationEnd = t.End();
        }
        if (t.Kind == tkUses)
            f.Uses.push_back(t.Start);
    }
    return f;
}

struct TTally {
    size_t Files = 0, Bytes = 0, Units = 0, Programs = 0, Clauses = 0, Entries = 0, Unwalkable = 0;
    size_t Removals = 0, Refused = 0;
    std::vector<std::string> Faults;
    void Fault(const fs::path& file, const std::string& what)
    {
        // The cap of 20 keeps the final message readable when one mistake shows in a great many
        // files.
        if (Faults.size() < 20)
            Faults.push_back(file.string() + ": " + what);
    }
};

// True when a compiler directive lies in the stretch after its first comma: the directives
// there belong to the entries that follow.
bool TakesDirectiveAfterComma(const std::string& text, int32_t start, int32_t stop)
{
    TmPasParser p;
    p.SetSource(text.c_str());
    bool afterComma = false;
    // SetPosition already scans the token at start, so the loop looks at that one before its first
    // NextToken. In `A, {$IFDEF X} B` the comma sets the flag and the directive then gives true;
    // in `A {$IFDEF X}, B` the directive comes first and does not count.
    for (p.SetPosition(start); p.Token().Kind != tkNull && p.Token().Start < stop; p.NextToken()) {
        const TmPasToken& t = p.Token();
        if (t.Kind == tkComma)
            afterComma = true;
        if (afterComma && (t.Kind == tkBraceComment || t.Kind == tkParenComment) &&
            (text.compare(t.Start, 2, "{$") == 0 || text.compare(t.Start, 3, "(*$") == 0))
            return true;
    }
    return false;
}

// Every entry is found as itself, and for a sample of files removing an entry leaves its list
// valid with exactly that entry gone.
void CheckEntries(const fs::path& file, const std::string& text, bool tryRemovals, TTally& tally)
{
    const std::vector<TUsesClause> clauses = ListUsesClauses(text);
    tally.Clauses += clauses.size();
    for (const TUsesClause& clause : clauses) {
        // ScanUsesList takes its position by reference and moves it, so it starts from a copy of
        // the keyword's offset. Where it stops and what it returns must agree with what
        // ListUsesClauses recorded for the same clause.
        int32_t listPosition = clause.UsesStart;
        const bool endsInSemicolon = ScanUsesList(listPosition, text, clause.Section == ucProgram);
        if (listPosition != clause.ListPosition || endsInSemicolon != clause.EndsInSemicolon)
            tally.Fault(file, "clause at " + std::to_string(clause.UsesStart) +
                                  " differs from ScanUsesList");
        // A list without its closing semicolon is counted and left at that: none of its entries is
        // looked up or removed.
        if (!clause.EndsInSemicolon) {
            ++tally.Unwalkable;
            continue;
        }
        for (size_t i = 0; i < clause.Entries.size(); ++i) {
            const TUsesEntry& e = clause.Entries[i];
            ++tally.Entries;
            int32_t index, end;
            // The search goes by name, so an earlier occurrence of the same unit is a valid answer
            // and an offset below e.Start passes. An offset behind e.Start means that this entry
            // was missed. The ends are comparable only when both offsets are the same.
            const int32_t found = FindUsedUnit(text, e.Name, index, &end);
            if (found < 0 || found > e.Start)
                tally.Fault(file, "entry " + e.Name + " not found");
            if (found == e.Start && end != e.End)
                tally.Fault(file, "end of entry " + e.Name);
            // The first, middle and last entries stand for the list, since the comma to remove
            // differs at its ends: of five entries these are 0, 2 and 4, of two entries both.
            const bool sample =
                i == 0 || i + 1 == clause.Entries.size() || i == clause.Entries.size() / 2;
            if (!tryRemovals || !sample)
                continue;
            ++tally.Removals;
            // UsesEntryExtent may move start, so e.Start itself stays untouched for the comparison
            // below. The stretch to cut is half-open: the character at stop survives.
            int32_t start = e.Start;
            const int32_t stop = UsesEntryExtent(text, start);
            if (stop == -1) { // no stretch leaves every branch of the list valid
                ++tally.Refused;
                continue;
            }
            const std::string edited = text.substr(0, start) + text.substr(stop);
            // Only a stretch that begins at the entry itself is checked for directives; one whose
            // start was moved is judged by the resulting list alone.
            if (start == e.Start && TakesDirectiveAfterComma(text, start, stop))
                tally.Fault(file, "removing " + e.Name +
                                      " took a directive: " + text.substr(start, stop - start));
            // A uses clause cannot be empty, so removing its only entry must take everything from
            // the keyword to the semicolon. No clause remains to compare afterwards.
            if (clause.Entries.size() == 1) {
                const std::string taken = text.substr(start, stop - start);
                if (Upper(taken.substr(0, 4)) != "USES" || taken.back() != ';')
                    tally.Fault(file, "removing the only entry " + e.Name + " took: " + taken);
                continue;
            }
            std::vector<std::string> expected;
            // Entries are told apart by address, not by name: taking the first A out of A, B, A
            // must leave B, A.
            for (const TUsesEntry& other : clause.Entries)
                if (&other != &e)
                    expected.push_back(other.Name);
            bool ok = false;
            // The cut lies behind the uses keyword, so the clause keeps its offset in the edited
            // text and can be recognised by it. If no clause starts there any more, ok stays false
            // and the removal is a fault.
            for (const TUsesClause& after : ListUsesClauses(edited)) {
                if (after.UsesStart != clause.UsesStart)
                    continue;
                std::vector<std::string> names;
                for (const TUsesEntry& other : after.Entries)
                    names.push_back(other.Name);
                ok = after.EndsInSemicolon && names == expected;
            }
            if (!ok)
                tally.Fault(file, "removing " + e.Name + " broke its list");
        }
    }
}

TEST(PasCorpus, TokensTileAndUsesClausesAreFound)
{
    // The keys are the spellings as KeywordSpelling gives them, in capitals, which is why Facts
    // converts a word with Upper before looking it up.
    std::unordered_map<std::string, TTokenKind> keywords;
    for (int i = 0; i < KeywordCount(); ++i)
        keywords[KeywordSpelling(i)] = KeywordKind(i);
    TTally tally;
    ForEachCorpusFile({".pas", ".pp", ".inc", ".dpr", ".lpr"}, [&](const fs::path& file,
                                                                   const std::string& bytes) {
        // Everything below works on the converted text, because CheckTiling expects CR LF line
        // ends and offsets from different calls are compared with each other.
        const std::string text = ToCrLf(bytes);
        ++tally.Files;
        tally.Bytes += text.size();
        if (const std::string fault = CheckTiling(text); !fault.empty())
            tally.Fault(file, fault);
        const TFacts f = Facts(text, keywords);
        if (!f.KeywordFault.empty())
            tally.Fault(file, f.KeywordFault);

        int32_t ie, iu, me, mu;
        LocateUnitSections(text, ie, iu, me, mu);
        // Any file, include files too: both ends wherever the two keywords stand in this order.
        if (ie != f.InterfaceEnd || me != f.ImplementationEnd)
            tally.Fault(file, "sections");
        if (f.FirstKind == tkUnit && f.Implementation >= 0) {
            ++tally.Units;
            // The first two uses keywords are the two clauses, each located.
            std::vector<int32_t> located;
            // A negative offset means that the section has no uses clause, so located holds zero,
            // one or two offsets in text order.
            for (int32_t at : {iu, mu})
                if (at >= 0)
                    located.push_back(at);
            std::vector<int32_t> first(f.Uses.begin(),
                                       f.Uses.begin() + std::min<size_t>(2, f.Uses.size()));
            // When the first uses keyword already stands behind implementation, the interface has
            // no clause and just one can be expected. With implementation at 300 and uses at 500
            // and 900, first shrinks to {500}.
            if (!f.Uses.empty() && f.Uses[0] > f.Implementation)
                first.resize(1);
            if (located != first)
                tally.Fault(file, "uses clauses");
            if (iu >= 0 && !(iu > f.Interface && iu < f.Implementation))
                tally.Fault(file, "interface uses");
            // Removals relex the text several times per entry, so they run for units 1, 17, 33 and
            // so on; the other checks on entries run for all units that get here.
            CheckEntries(file, text, tally.Units % 16 == 1, tally);
        } else if (f.FirstKind == tkProgram || f.FirstKind == tkLibrary) {
            ++tally.Programs;
            int32_t heading, uses;
            LocateProgramUses(text, heading, uses);
            if (heading < 0)
                tally.Fault(file, "program heading");
            // A program has one clause to locate, so the first uses keyword of the walk is the
            // reference, or -1 when there is none.
            if (uses != (f.Uses.empty() ? -1 : f.Uses[0]))
                tally.Fault(file, "program uses");
            // Removals are tried on programs 1, 5, 9 and so on, a denser sample than for units.
            CheckEntries(file, text, tally.Programs % 4 == 1, tally);
        }
    });
    std::string faults;
    for (const std::string& f : tally.Faults)
        faults += f + "\n";
    EXPECT_TRUE(tally.Faults.empty()) << faults;
    // Without this, a corpus directory holding no matching file would pass unnoticed.
    EXPECT_GT(tally.Files, 0u);
    std::printf(
        "corpus: %zu files, %zu bytes, %zu units, %zu programs, %zu clauses (%zu not walkable), "
        "%zu entries, %zu removals tried (%zu refused)\n",
        tally.Files, tally.Bytes, tally.Units, tally.Programs, tally.Clauses, tally.Unwalkable,
        tally.Entries, tally.Removals, tally.Refused);
}

} // namespace

// Real code nobody here wrote: Add Unit puts a name into each uses section of every unit and
// program of the installed Free Pascal and Lazarus trees (or the committed samples when neither
// is installed), on modules the workbench core holds in memory. Our own locator must then find
// the name as the last entry of that section's clause, with every other byte of the text as it
// was; where the command refuses (its clipboard offer), the locator must tell why.

#include "tests/pascal/uCorpusFiles.h"
#include "uEditingHost.h"

#include "editing/uAddUnitHelper.h"
#include "ide/uIDEHelpers.h"
#include "pascal/uPasParser.h"
#include "pascal/uUsesParser.h"
#include "platform/uDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace editing_test;
namespace fs = std::filesystem;

namespace {

std::string BufferText(ota::IOTAModule* module)
{
    ota::TComPtr<ota::IOTAEditReader> reader = lokset::GetSourceEditor(module)->CreateReader();
    return lokset::ReadEditorText(reader.Get());
}

pascal::TTokenKind FirstKind(const std::string& text)
{
    pascal::TmPasParser p;
    p.SetSource(text.c_str());
    p.NextNonFiller();
    return p.Token().Kind;
}

pascal::TTokenKind KindAt(const std::string& text, int32_t offset)
{
    pascal::TmPasParser p;
    p.SetSource(text.c_str());
    p.SetPosition(offset);
    return p.Token().Kind;
}

pascal::TUsesClauseSection ClauseSection(lokset::TUsesSection section)
{
    switch (section) {
    case lokset::usInterface: return pascal::ucInterface;
    case lokset::usImplementation: return pascal::ucImplementation;
    case lokset::usProgram: break;
    }
    return pascal::ucProgram;
}

// Where the locator sees a section: the end of its keyword (the program heading's `;`), where a
// new clause goes, and the start of its uses keyword, -1 when it has none. False when the text
// has no such section.
bool LocateSection(const std::string& text, lokset::TUsesSection section, int32_t& keywordEnd,
                   int32_t& usesStart)
{
    if (section == lokset::usProgram) {
        pascal::LocateProgramUses(text, keywordEnd, usesStart);
        return keywordEnd >= 0;
    }
    int32_t ie, iu, me, mu;
    pascal::LocateUnitSections(text, ie, iu, me, mu);
    keywordEnd = section == lokset::usInterface ? ie : me;
    usesStart = section == lokset::usInterface ? iu : mu;
    return ie >= 0 && me >= 0;
}

// The clause's entries as ListUsesClauses reads them, when it reads the text as the same kind
// (a program that declares interface types is read as a unit there).
bool EntryNames(const std::string& text, lokset::TUsesSection section, int32_t usesStart,
                std::vector<std::string>& names)
{
    names.clear();
    for (const pascal::TUsesClause& c : pascal::ListUsesClauses(text)) {
        if (c.UsesStart != usesStart)
            continue;
        if ((c.Section == pascal::ucProgram) != (section == lokset::usProgram))
            return false;
        for (const pascal::TUsesEntry& e : c.Entries)
            names.push_back(e.Name);
        return true;
    }
    return usesStart < 0;
}

// What the locator expects of an addition to `section` of `text`: the offset the name goes in
// at (the `;` of the clause, or the keyword end where a new clause goes: for a program, after
// the compiler directives that follow its heading), or -1 and why not.
int32_t InsertionPoint(const std::string& text, lokset::TUsesSection section, std::string& why)
{
    int32_t keywordEnd, usesStart;
    if (!LocateSection(text, section, keywordEnd, usesStart)) {
        why = section == lokset::usProgram ? "no program heading ending in ;"
                                           : "no interface or implementation keyword";
        return -1;
    }
    if (pascal::HasClauseAlternatives(text)) {
        why = "alternatives of a clause";
        return -1;
    }
    if (usesStart < 0)
        return section == lokset::usProgram ? pascal::ProgramClauseInsertPoint(text, keywordEnd)
                                            : keywordEnd;
    int32_t listPosition = usesStart;
    if (!pascal::ScanUsesList(listPosition, text, section == lokset::usProgram)) {
        why = std::string("list stops at ") + pascal::TokenKindName(KindAt(text, listPosition));
        return -1;
    }
    if (pascal::ListEndsInConditionalBranch(text, usesStart, listPosition)) {
        why = "list ends in one branch of a conditional";
        return -1;
    }
    return listPosition;
}

struct TTally {
    size_t Files = 0, Units = 0, Programs = 0, Additions = 0, NewClauses = 0;
    std::map<std::string, size_t> Refusals;       // by reason
    std::map<std::string, std::string> Instances; // a file for each reason
    std::vector<std::string> Faults;
    void Fault(const fs::path& file, const std::string& what)
    {
        if (Faults.size() < 20)
            Faults.push_back(file.string() + ": " + what);
    }
};

// Checks one addition: the text is the old one with one stretch inserted at `at`; the section's
// clause (the old one, or a new one inside the insertion) still ends in `;`, and the name is
// found there, inside the insertion, after the clause's old entries.
void CheckAddition(const fs::path& file, const std::string& before, const std::string& after,
                   const std::string& name, lokset::TUsesSection section, int32_t at, TTally& tally)
{
    const std::string where = std::string(pascal::UsesClauseSectionName(ClauseSection(section)));
    if (after.size() <= before.size()) {
        tally.Fault(file, "nothing added to the " + where + " clause");
        return;
    }
    const int32_t added = static_cast<int32_t>(after.size() - before.size());
    if (after.compare(0, at, before, 0, at) != 0 ||
        after.compare(at + added, std::string::npos, before, at, std::string::npos) != 0) {
        tally.Fault(file, "text changed outside the insertion into the " + where + " clause");
        return;
    }
    auto inserted = [&](int32_t offset) { return offset >= at && offset <= at + added; };
    int32_t keywordEnd, oldUses, newUses;
    LocateSection(before, section, keywordEnd, oldUses);
    LocateSection(after, section, keywordEnd, newUses);
    if (oldUses >= 0 ? newUses != oldUses : !inserted(newUses)) {
        tally.Fault(file, "the " + where + " clause moved");
        return;
    }
    int32_t listPosition = newUses;
    if (!pascal::ScanUsesList(listPosition, after, section == lokset::usProgram) ||
        !inserted(listPosition)) {
        tally.Fault(file, "the " + where + " clause does not end in ; after the addition");
        return;
    }
    // The name is found in this clause: the text's first, or the second after an interface one.
    int32_t interfaceEnd, interfaceUses, implementationEnd, implementationUses, clauseIndex,
        nameEnd;
    pascal::LocateUnitSections(after, interfaceEnd, interfaceUses, implementationEnd,
                               implementationUses);
    const int32_t expectedIndex = section == lokset::usImplementation && interfaceUses >= 0 ? 1 : 0;
    const int32_t found = pascal::FindUsedUnit(after, name, clauseIndex, &nameEnd);
    if (found < 0 || clauseIndex != expectedIndex || !inserted(found) || !inserted(nameEnd))
        tally.Fault(file, "the name is not found in the " + where + " clause");
    std::vector<std::string> oldNames, newNames;
    if (EntryNames(before, section, oldUses, oldNames) &&
        EntryNames(after, section, newUses, newNames)) {
        oldNames.push_back(name);
        if (newNames != oldNames)
            tally.Fault(file, "the entries of the " + where + " clause changed");
    }
    ++tally.Additions;
    if (oldUses < 0)
        ++tally.NewClauses;
}

void AddToEachSection(TEditingHost& host, const fs::path& file, const std::string& text,
                      const std::vector<lokset::TUsesSection>& sections, TTally& tally)
{
    std::string error;
    ota::TComPtr<ota::IOTAModule> module =
        host.Core.NewModule(host.Path("Corpus.pas"), text, &error);
    if (!module) {
        tally.Fault(file, "no module: " + error);
        return;
    }
    for (lokset::TUsesSection section : sections) {
        // A name that no file of the corpus uses, one per section.
        const std::string name =
            std::string("TessalyAdded") + pascal::UsesClauseSectionName(ClauseSection(section));
        const std::string before = BufferText(module.Get());
        std::string why;
        const int32_t at = InsertionPoint(before, section, why);
        const size_t questions = host.Questions.size();
        host.Answers = {platform::IDNO}; // the clipboard offer, if it comes
        try {
            lokset::TAddUnitHelper(lokset::GetSourceEditor(module.Get()).Get())
                .AddUnit(name, section);
        } catch (const std::exception& e) {
            tally.Fault(file, std::string("AddUnit raised: ") + e.what());
        }
        const bool offered = host.Questions.size() > questions;
        host.Answers.clear();
        const std::string after = BufferText(module.Get());
        if (offered != (at < 0)) {
            tally.Fault(file, offered ? "refused, but the locator finds the place"
                                      : "added, but the locator refuses: " + why);
        } else if (offered) {
            ++tally.Refusals[why];
            tally.Instances.emplace(why, file.filename().string());
            if (after != before)
                tally.Fault(file, "refused, but the text changed");
        } else {
            CheckAddition(file, before, after, name, section, at, tally);
        }
    }
    host.Core.CloseModule(module.Get());
}

TEST(AddUnitCorpus, EverySectionTakesTheName)
{
    TEditingHost host;
    TTally tally;
    ForEachCorpusFile(
        {".pas", ".pp", ".dpr", ".lpr"}, [&](const fs::path& file, const std::string& text) {
            const pascal::TTokenKind first = FirstKind(text);
            ++tally.Files;
            if (first == pascal::tkUnit) {
                ++tally.Units;
                AddToEachSection(host, file, text, {lokset::usInterface, lokset::usImplementation},
                                 tally);
            } else if (first == pascal::tkProgram || first == pascal::tkLibrary) {
                ++tally.Programs;
                AddToEachSection(host, file, text, {lokset::usProgram}, tally);
            }
        });
    std::string faults;
    for (const std::string& f : tally.Faults)
        faults += f + "\n";
    EXPECT_TRUE(tally.Faults.empty()) << faults;
    EXPECT_GT(tally.Additions, 0u);
    std::printf("add-unit corpus: %zu files, %zu units, %zu programs, %zu additions (%zu new "
                "clauses)\n",
                tally.Files, tally.Units, tally.Programs, tally.Additions, tally.NewClauses);
    for (const auto& [why, count] : tally.Refusals)
        std::printf("  refused, %s: %zu (such as %s)\n", why.c_str(), count,
                    tally.Instances[why].c_str());
}

} // namespace

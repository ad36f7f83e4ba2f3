// The finder's result lists against a plain reference: a sorted map with the same order.
#include "search/uFoundFiles.h"

#include "platform/uStringList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

using lokset::TNameList;

namespace {

// Makes names that differ in letter case one key, so the map drops the same repeats as the list
// and keeps the same order.
struct TCaseless {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return platform::CompareText(a, b) < 0;
    }
};

std::string Render(const TNameList& list)
{
    std::string out;
    for (int i = 0; i < list.Count(); ++i)
        out += (i ? " " : "") + std::string(list.Name(i)) + "=" + std::string(list.Path(i));
    return out;
}

} // namespace

TEST(NameList, KeepsTheFirstSpellingAndPathInCaselessOrder)
{
    TNameList list;
    list.Add("unit1.PAS", "/a/unit1.PAS");
    list.Add("Zeta.pas", "/a/Zeta.pas");
    list.Add("Unit1.pas", "/b/Unit1.pas");
    list.Add("_Under.pas", "/a/_Under.pas");
    list.Add("alpha.pas", "/b/alpha.pas");
    list.Add("Alpha", "/c/Alpha.dcu");
    // Letters fold to lower case, so '_' sorts before them, as the settings' lists sort.
    EXPECT_EQ(Render(list), "_Under.pas=/a/_Under.pas Alpha=/c/Alpha.dcu alpha.pas=/b/alpha.pas "
                            "unit1.PAS=/a/unit1.PAS Zeta.pas=/a/Zeta.pas");
    std::string path;
    EXPECT_EQ(list.IndexOf("UNIT1.pas", &path), 3);
    EXPECT_EQ(path, "/a/unit1.PAS");
    EXPECT_EQ(list.IndexOf("Unit2.pas"), -1);
    EXPECT_THROW(list.Name(5), platform::EStringListError);
}

TEST(NameList, FilterFindsTheTextAnywhereInEveryName)
{
    TNameList list;
    for (const char* name : {"MySys.pas", "SysUtils.pas", "Classes.pas", "sysconst.pas", "XSYS"})
        list.Add(name, std::string("/p/") + name);
    std::string out;
    // The search text is given in upper case and matches names in any case. Matches arrive in list
    // order, so sysconst.pas comes before SysUtils.pas.
    list.ForEachContaining("SYS", [&](std::string_view name) { out += std::string(name) + " "; });
    EXPECT_EQ(out, "MySys.pas sysconst.pas SysUtils.pas XSYS ");
    out.clear();
    // An empty text selects no names, rather than all of them.
    list.ForEachContaining("", [&](std::string_view name) { out += std::string(name); });
    EXPECT_EQ(out, "");
    // A text that spans two names never matches.
    list.ForEachContaining("PASX", [&](std::string_view name) { out += std::string(name); });
    // SysUtils.pas stands right before XSYS in the list, so a search over joined names would find
    // PASX across the border.
    EXPECT_EQ(out, "");
}

// The filter by index finds the same rows whether it reads the names where they are (a list
// filtered once, as the command line's) or the folded buffer the finder's filter makes; names
// longer than eight bytes differ past the prefix the sort compares first.
TEST(NameList, FilterByIndexReadsTheSameRowsBeforeAndAfterTheFinderFiltered)
{
    TNameList list;
    const char* const names[] = {"LongUnitNameAlpha.pas",
                                 "longunitnamealpha.PAS",
                                 "LongUnitNameBeta.pp",
                                 "ab",
                                 "AB.pas",
                                 "xab",
                                 "Ab",
                                 "zzzzzzzzab",
                                 "zzzzzzzzAC",
                                 "plain"};
    for (const char* name : names)
        list.Add(name, std::string("/q/") + name);
    const auto rows = [&](const char* text) {
        std::string out;
        list.ForEachIndexContaining(text,
                                    [&](int row) { out += std::string(list.Name(row)) + " "; });
        return out;
    };
    const struct {
        const char* Text;
        const char* Rows;
    } cases[] = {{"AB", "ab AB.pas xab zzzzzzzzab "},
                 {"ALPHA.", "LongUnitNameAlpha.pas "},
                 {"NAMEB", "LongUnitNameBeta.pp "},
                 {"ZZAC", "zzzzzzzzAC "},
                 {"PASX", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(rows(c.Text), c.Rows) << c.Text << " before";
    list.Settle();
    for (const auto& c : cases)
        EXPECT_EQ(rows(c.Text), c.Rows) << c.Text << " after";
    // The first name that begins with a text, as the finder selects it.
    for (const auto& [text, first] :
         std::vector<std::pair<std::string, std::string>>{{"LONGUNITNAMEB", "LongUnitNameBeta.pp"},
                                                          {"a", "ab"},
                                                          {"ab.", "AB.pas"},
                                                          {"XA", "xab"},
                                                          {"zzzzzzzzA", "zzzzzzzzab"},
                                                          {"zzzzzzzzAD", ""},
                                                          {"q", ""},
                                                          {"plainer", ""}}) {
        const int row = list.FirstStartingWith(text);
        EXPECT_EQ(row < 0 ? "" : std::string(list.Name(row)), first) << text;
    }
}

// The list against the map, row by row, and the filter "AB" against a scan of the map.
void ExpectSameAs(const TNameList& list,
                  const std::map<std::string, std::string, TCaseless>& reference)
{
    ASSERT_EQ(list.Count(), int(reference.size()));
    int index = 0;
    std::string expectedFilter;
    for (const auto& [name, path] : reference) {
        ASSERT_EQ(list.Name(index), name);
        ASSERT_EQ(list.Path(index), path);
        if (platform::UpperCase(name).find("AB") != std::string::npos)
            expectedFilter += name + "\n";
        ++index;
    }
    std::string filtered;
    list.ForEachContaining("AB",
                           [&](std::string_view name) { filtered += std::string(name) + "\n"; });
    EXPECT_EQ(filtered, expectedFilter);
    EXPECT_EQ(list.IndexOf(reference.rbegin()->first), list.Count() - 1);
    EXPECT_EQ(list.IndexOf(reference.begin()->first), 0);
}

// A million names, a third of them repeats in other letter cases, found in folders of a few
// hundred files each, some under their file name and some under its stem. The list is read while
// names still arrive (so the names added since are merged into the sorted ones) and at the end:
// its order, its paths, its indices and its filter agree with a map each time.
TEST(NameList, AgreesWithASortedMapWhileNamesArrive)
{
    std::mt19937 random(7);
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_.0123456789";
    TNameList list;
    std::map<std::string, std::string, TCaseless> reference;
    std::vector<std::string> made;
    std::string dir = "/";
    const std::vector<int> readsAfter = {1, 2, 300, 301, 20000, 250000};
    for (int i = 0; i < 1000000; ++i) {
        if (random() % 300 == 0)
            dir = "/dir" + std::to_string(i) + "/";
        std::string name;
        if (!made.empty() && random() % 3 == 0) {
            name = made[random() % made.size()];
            for (char& c : name)
                if (random() % 2 && c >= 'a' && c <= 'z')
                    c = char(c - 32);
        } else {
            const size_t length = 1 + random() % 14;
            for (size_t k = 0; k < length; ++k)
                name += letters[random() % (sizeof(letters) - 1)];
            made.push_back(name);
        }
        const std::string fileName = random() % 2 ? name + ".pas" : name;
        reference.emplace(name, dir + fileName);
        list.Add(name, dir, fileName);
        if (std::find(readsAfter.begin(), readsAfter.end(), i + 1) != readsAfter.end()) {
            ExpectSameAs(list, reference);
            if (HasFatalFailure())
                return;
        }
    }
    ExpectSameAs(list, reference);
    std::string path;
    const auto& [someName, somePath] = *std::next(reference.begin(), 4321);
    EXPECT_EQ(list.IndexOf(platform::UpperCase(someName), &path), 4321);
    EXPECT_EQ(path, somePath);
    EXPECT_EQ(list.IndexOf("no such name at all"), -1);
}

// What the server says about uses lists, below the protocol: the entries that the search paths
// do not resolve (and the conditional branches it stays silent in), where a unit name is being
// typed, and which entry stands at a place.
#include "lsp/uLspUsesFeatures.h"
#include "lsp/uLspWorkspace.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// The entries reported missing, in order, with "Known" and "Other.Known" on the path.
std::string Missing(const std::string& text)
{
    // Held in upper case because the lookup below raises each name first, which makes it ignore
    // case as Pascal does.
    const std::set<std::string> known{"KNOWN", "OTHER.KNOWN"};
    std::string out;
    // The callback stands in for the search paths: it says whether a name resolves, so no files
    // are needed.
    for (const lsp::TMissingUnit& m : lsp::MissingUnits(text, [&](const std::string& name) {
             std::string upper = name;
             // The cast matters: toupper is undefined for negative values, which a plain char may
             // hold for bytes above 127.
             for (char& c : upper)
                 c = char(std::toupper(static_cast<unsigned char>(c)));
             return known.count(upper) > 0;
         })) {
        // Start and End are byte offsets, End exclusive, and must enclose exactly the name: for
        // "Gone" they lie 4 apart. This is checked for every entry of every case.
        EXPECT_EQ(text.substr(size_t(m.Start), size_t(m.End - m.Start)), m.Name);
        out += (out.empty() ? "" : " ") + m.Name;
    }
    return out;
}

// An unresolved entry is reported only if the text itself settles that it is compiled. Where a
// condition depends on something outside the text, both branches stay silent, but entries after
// the $ENDIF are reported again.
TEST(TLspDiagnosticsTest, OnlyEntriesCertainlyCompiledAreReported)
{
    // Expected holds the names in text order, separated by spaces; an empty string means that
    // nothing may be reported.
    struct TCase {
        const char* Name;
        std::string Text, Expected;
    };
    // For example, where $UNDEF X stands inside $IFDEF Y, the text never sets Y, so X may or may
    // not still be defined: A under $IFDEF X is passed over, while B after the $ENDIF is reported.
    const std::vector<TCase> cases{
        {"plain entries",
         "unit U;\ninterface\nuses Known, Gone, Other.Known;\nimplementation\n"
         "uses Lost;\nend.",
         "Gone Lost"},
        {"a dotted name is compared whole",
         "program P;\nuses Known.Other, Other.Known;\nbegin end.", "Known.Other"},
        {"an in part is not looked up", "program P;\nuses Gone in 'gone.pas';\nbegin end.", ""},
        {"a symbol the text does not set decides nothing",
         "program P;\nuses {$IFDEF WINDOWS} Win, {$ELSE} Unix, {$ENDIF} Gone;\nbegin end.", "Gone"},
        {"IF and IFOPT are never read",
         "program P;\nuses {$IF FPC_FULLVERSION > 30000} A, {$IFEND} {$IFOPT R+} B, {$ENDIF} C;\n"
         "begin end.",
         "C"},
        {"a symbol the text defines decides",
         "program P;\n{$DEFINE X}\nuses {$IFDEF X} Kept, {$ELSE} Dropped, {$ENDIF}\n"
         "{$IFNDEF X} Dropped2, {$ENDIF} Known;\nbegin end.",
         "Kept"},
        {"undefined by the text",
         "program P;\n{$DEFINE X}{$UNDEF X}\nuses {$IFDEF X} A, {$ELSE} B,"
         " {$ENDIF} Known;\nbegin end.",
         "B"},
        {"an include file may define anything",
         "program P;\n{$DEFINE X}\n{$I settings.inc}\nuses {$IFDEF X} A, {$ENDIF} Known;\nbegin end.",
         ""},
        {"an I switch is no include",
         "program P;\n{$DEFINE X}\n{$I+}\nuses {$IFDEF X} A, {$ENDIF} Known;\nbegin end.", "A"},
        {"a define inside an undecided branch makes the symbol undecided",
         "program P;\n{$DEFINE X}\n{$IFDEF Y}{$UNDEF X}{$ENDIF}\nuses {$IFDEF X} A, {$ENDIF} B;\n"
         "begin end.",
         "B"},
        {"nested in a decided branch, undecided",
         "program P;\n{$DEFINE X}\nuses {$IFDEF X} {$IFDEF Y} A, {$ENDIF} B, {$ENDIF} Known;\n"
         "begin end.",
         "B"},
        {"a directive in a comment's later line is text",
         "program P;\n{ a comment\n{$IFDEF Y} }\nuses A;\nbegin end.", "A"},
        {"a package's requires list names packages",
         "package Pk;\nrequires rtl, vcl;\ncontains Gone in 'Gone.pas', Lost;\nend.", "Lost"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Missing(c.Text), c.Expected);
    }
}

// The text with `|` marking the place, and the place.
std::pair<std::string, int32_t> Marked(std::string text)
{
    // The text must contain a `|`: without one, find gives npos and erase throws.
    const size_t at = text.find('|');
    text.erase(at, 1);
    // Only the mark itself was removed, so its old index is the byte offset of the place in the
    // new text.
    return {text, int32_t(at)};
}

TEST(TLspCompletionPlaceTest, ANameIsTypedInsideListsOnly)
{
    // A null Prefix and an empty one differ: null means that no name can be typed there, "" that
    // one can but has not been begun.
    struct TCase {
        const char* Name;
        std::string Text;
        const char* Prefix; // none: no completion there
    };
    const std::vector<TCase> cases{
        {"after uses", "unit U;\ninterface\nuses |\nimplementation\nend.", ""},
        {"a name begun", "unit U;\ninterface\nuses SysUtils, Cla|;\nimplementation\nend.", "Cla"},
        {"a dotted name begun", "program P;\nuses System.Sys|\nbegin end.", "System.Sys"},
        {"in the middle of the list", "program P;\nuses A, |, B;\nbegin end.", ""},
        {"a package's requires", "package Pk;\nrequires rt|;\nend.", "rt"},
        {"a package's contains", "package Pk;\nrequires rtl;\ncontains Un|;\nend.", "Un"},
        {"before the keyword's end", "program P;\nus|es A;\nbegin end.", nullptr},
        {"after the semicolon", "program P;\nuses A;|\nbegin end.", nullptr},
        {"in the body", "program P;\nuses A;\nbegin Wri| end.", nullptr},
        {"in a comment", "program P;\nuses A, { Cl| } B;\nbegin end.", nullptr},
        {"in an in part's string", "program P;\nuses A in 'a|.pas';\nbegin end.", nullptr},
        {"after in", "program P;\nuses A in |;\nbegin end.", nullptr},
        {"no uses at all", "unit U;\ninterface\n|\nimplementation\nend.", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto [text, offset] = Marked(c.Text);
        const std::optional<lsp::TTypedName> typed = lsp::TypedUnitNameAt(text, offset);
        // Checks both directions, a missing completion and an unwanted one. Being fatal, it ends
        // the test at the first wrong row.
        ASSERT_EQ(typed.has_value(), c.Prefix != nullptr);
        if (typed) {
            EXPECT_EQ(typed->Prefix, c.Prefix);
            // The prefix ends right at the place. In "program P;\nuses System.Sys|" the name
            // starts at 16 and is 10 bytes long, which gives the offset 26.
            EXPECT_EQ(typed->Start + int32_t(typed->Prefix.size()), offset);
        }
    }
}

TEST(TLspEntryTargetTest, AnInPartWinsOverTheSearch)
{
    const std::string dir = ::testing::TempDir() + "lsp_entry_target";
    // Does not fail if the folder is left from an earlier run, which can happen because its name
    // is fixed.
    std::filesystem::create_directories(dir + "/sub");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is looked up.
    std::ofstream(dir + "/sub/Found.pas") << "unit Found; interface implementation end.";
    const std::string text =
        "program P;\nuses Found in 'sub\\Found.pas', Other, Missing in 'none.pas';\nbegin end.";
    // Gives a path for every name in the text, Found and Missing included. A result under /search
    // for one of those two would therefore show that the in part was ignored.
    const auto search = [](const std::string& name, std::string& path) {
        path = "/search/" + name + ".pas";
        return name != "Nothing";
    };
    struct TCase {
        const char* Name;
        std::string At; // the text the place is in
        std::string Target;
    };
    // Missing has an in part whose file does not exist: its target is empty, and the search is not
    // used in its place.
    const std::vector<TCase> cases{
        {"in part, backslashes", "Found in", dir + "/sub/Found.pas"},
        {"on the in string", "'sub", dir + "/sub/Found.pas"},
        {"the search", "Other", "/search/Other.pas"},
        {"an in file that does not exist", "Missing", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // One past the start puts the place inside the entry and not on its edge: "Found in"
        // begins at 16, so 17 is asked for.
        const std::optional<lsp::TUsesEntryFound> entry =
            lsp::UsesEntryAt(text, int32_t(text.find(c.At)) + 1);
        ASSERT_TRUE(entry);
        // The in path is relative to dir, and its backslash has to become a separator for the file
        // to be found.
        EXPECT_EQ(lsp::EntryTarget(*entry, dir, search), c.Target);
    }
    // "begin" comes after the semicolon that closes the list, so no entry stands there.
    EXPECT_FALSE(lsp::UsesEntryAt(text, int32_t(text.find("begin"))));
}

TEST(TLspSettingsTest, OptionsOfAnotherTypeAreNamedNotTakenSilently)
{
    struct TCase {
        const char* Options; // JSON
        // One message for each refused option, in the order expected; empty when all are taken.
        std::vector<std::string> Problems;
    };
    // A null value counts as not given. Options may stand inside a "tessaly" object or beside it,
    // and the last row has one of each, both reported. "project" takes a single text, so even a
    // list of one is refused.
    const std::vector<TCase> cases{
        {R"({"libraryPath": "a;b", "extensions": [".pas", ".inc"], "project": null})", {}},
        {R"({"libraryPath": 5})",
         {"the option \"libraryPath\" takes a text or a list of texts: 5 is not taken"}},
        {R"({"extensions": [1, 2]})",
         {"the option \"extensions\" takes a text or a list of texts: [1,2] is not taken"}},
        {R"({"tessaly": {"project": ["P.lpi"]}, "browsingPath": {}})",
         {"the option \"project\" takes a text: [\"P.lpi\"] is not taken",
          "the option \"browsingPath\" takes a text or a list of texts: {} is not taken"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Options);
        EXPECT_EQ(lsp::SettingsProblems(QJsonDocument::fromJson(c.Options).object()), c.Problems);
    }
}

} // namespace

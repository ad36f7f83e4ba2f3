// Quick fixes through `tessaly lsp`: the unit that declares an identifier (from the index),
// offered for the identifier at the range and for another server's "Identifier not found"
// diagnostic, and the edit, applied to the editor's text, gives `tessaly add-unit`'s bytes.
#include "tests/cli/uTessalyProcess.h"
#include "tests/lsp/uLspClient.h"
#include "tests/lsp/uLspTestFiles.h"

#include "lsp/uLspDocuments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

namespace {

using lsp_test::ReadFile;
using lsp_test::WithLineEnds;

// `text` with the edits of one file applied, last first.
std::string Applied(const std::string& text, const QJsonArray& edits)
{
    // Offsets are always computed from text, which stays unedited, because the positions in a set
    // of edits all refer to the document before any of them. Only out changes.
    std::string out = text;
    std::vector<std::pair<int32_t, QJsonObject>> sorted;
    for (const QJsonValue& e : edits) {
        const QJsonObject start = e.toObject().value("range").toObject().value("start").toObject();
        // The protocol counts characters in UTF-16 units while std::string counts bytes, so line
        // and character cannot be used as an index directly.
        sorted.emplace_back(
            lsp::OffsetOf(text, {start.value("line").toInt(), start.value("character").toInt()},
                          lsp::TPositionEncoding::Utf16),
            e.toObject());
    }
    // Working from the end keeps the earlier offsets valid: with edits at 10 and 40, the one at 40
    // goes first and whatever it inserts does not shift 10.
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [start, e] : sorted) {
        const QJsonObject end = e.value("range").toObject().value("end").toObject();
        const int32_t stop =
            lsp::OffsetOf(text, {end.value("line").toInt(), end.value("character").toInt()},
                          lsp::TPositionEncoding::Utf16);
        // start and stop were measured in text but still fit out, since the replacements made so
        // far lie behind them. An insertion has start equal to stop and removes nothing.
        out.replace(size_t(start), size_t(stop - start),
                    e.value("newText").toString().toStdString());
    }
    return out;
}

// A unit of the workspace that declares Make itself and uses TStringList in both parts, with no
// uses clause.
const std::string kMaker = "unit uMaker;\ninterface\nfunction Make: TStringList;\nimplementation\n"
                           "function Make: TStringList;\nbegin\n  Result := TStringList.Create;\n"
                           "end;\nend.\n";

// Turns a byte offset into the JSON position a request needs, the reverse of what Applied does
// with OffsetOf.
QJsonObject PositionAt(const std::string& text, size_t offset)
{
    const lsp::TPosition p = lsp::PositionOf(text, int32_t(offset), lsp::TPositionEncoding::Utf16);
    return {{"line", int(p.Line)}, {"character", int(p.Character)}};
}

// Gives each test a server of its own, with a library folder that declares TStringList in Classes
// and a workspace folder beside it. Tests open a document, ask for code actions through Actions or
// Titles, and compare the edits with what AddUnit gets from the command line.
class TLspCodeActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        QDir(FHome.path()).mkpath("lib");
        QDir(FHome.path()).mkpath("work");
        // The library has to be on disk before the server starts, so that it is there when the
        // index is read.
        Write(
            "lib/Classes.pas",
            "unit Classes;\ninterface\ntype\n  TStringList = class\n  end;\nimplementation\nend.\n");
        Write("work/uMaker.pas", kMaker);
        // The entries replace those of the test's own environment, so the server's settings and
        // cache stay in the temporary folder.
        FClient = std::make_unique<TLspClient>(std::vector<std::string>{
            "XDG_CONFIG_HOME=" + Path("config"), "XDG_CACHE_HOME=" + Path("cache")});
        FClient->Initialize(Path("work"), {{"libraryPath", FHome.filePath("lib")}});
        // The index has read the library once it says so.
        FClient->NextNotification("window/logMessage");
    }
    // Creates no folder: the stream does not throw when the folder is missing, so it must be made
    // beforehand. Binary mode keeps CR LF intact.
    void Write(const QString& name, const std::string& text)
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string Path(const QString& name) const { return FHome.filePath(name).toStdString(); }
    QString Uri(const QString& name) const { return "file://" + FHome.filePath(name); }

    // The titles of the actions for the place of `at` in the open document, and the edit of
    // each, applied, by title.
    std::map<std::string, std::string> Actions(const QString& name, const std::string& text,
                                               const std::string& at,
                                               const QJsonArray& diagnostics = {})
    {
        // Two characters past the start puts the cursor inside the word, not at its edge. The
        // first occurrence of at counts, and it must exist in text.
        const lsp::TPosition p =
            lsp::PositionOf(text, int32_t(text.find(at)) + 2, lsp::TPositionEncoding::Utf16);
        const QJsonObject position{{"line", int(p.Line)}, {"character", int(p.Character)}};
        // Start and end are the same, as for a cursor without a selection. The id is raised first,
        // so Answer below waits for this very request.
        FClient->Request(++FId, "textDocument/codeAction",
                         {{"textDocument", QJsonObject{{"uri", Uri(name)}}},
                          {"range", QJsonObject{{"start", position}, {"end", position}}},
                          {"context", QJsonObject{{"diagnostics", diagnostics}}}});
        std::map<std::string, std::string> actions;
        // When no answer comes, Answer records the failure and returns an empty object, so the
        // loop has nothing to do and the map stays empty.
        for (const QJsonValue& v : FClient->Answer(FId).value("result").toArray()) {
            const QJsonObject a = v.toObject();
            EXPECT_EQ(a.value("kind").toString(), "quickfix");
            const QJsonObject changes = a.value("edit").toObject().value("changes").toObject();
            // Edits are looked up under the exact URI the test sent. Under any other spelling the
            // list would be empty and Applied would return the text unedited, which then fails the
            // comparison with the command's bytes.
            actions[a.value("title").toString().toStdString()] =
                Applied(text, changes.value(Uri(name)).toArray());
        }
        return actions;
    }
    // The titles of the actions for the range from `start` to `end` (offsets) with `context`.
    std::vector<std::string> Titles(const QString& name, const std::string& text, size_t start,
                                    size_t end, const QJsonObject& context)
    {
        // Unlike Actions, this takes a real range and a full context, and keeps the titles in the
        // server's order with any repeats.
        FClient->Request(++FId, "textDocument/codeAction",
                         {{"textDocument", QJsonObject{{"uri", Uri(name)}}},
                          {"range", QJsonObject{{"start", PositionAt(text, start)},
                                                {"end", PositionAt(text, end)}}},
                          {"context", context}});
        std::vector<std::string> titles;
        for (const QJsonValue& v : FClient->Answer(FId).value("result").toArray())
            titles.push_back(v.toObject().value("title").toString().toStdString());
        return titles;
    }
    void Open(const QString& name, const std::string& text)
    {
        FClient->Open(Uri(name), QString::fromStdString(text));
    }
    // What `tessaly add-unit` writes for `text` in a file of that name.
    std::string AddUnit(const QString& name, const std::string& text, const QStringList& options)
    {
        Write("cmd/" + name, "");
        QDir(FHome.path()).mkpath("cmd");
        // The file is written anew for each call, so the command starts from text and not from its
        // own earlier edit.
        Write("cmd/" + name, text);
        // The unit is always Classes, the one the library folder holds; options choose the section
        // and whether to move it.
        const TProcessRun run = Tessaly(QStringList{"add-unit"} + options
                                        << FHome.filePath("cmd/" + name) << "Classes");
        // An ASSERT would not compile here, as it returns without a value; a failed command is
        // recorded and the comparison in the caller goes on.
        EXPECT_EQ(run.Status, 0) << run.Err;
        return ReadFile(Path("cmd/" + name));
    }

    // Members are destroyed in reverse order, so the client ends the server before this folder is
    // removed.
    QTemporaryDir FHome;
    std::unique_ptr<TLspClient> FClient;
    // The first request gets id 1. Initialize uses 1000, well above what a test here reaches.
    int FId = 0;
};

// Checks the titles first and then the bytes behind each title, for both kinds of line end. An
// empty Offers means the server must offer nothing, as when the interface already uses Classes.
TEST_F(TLspCodeActionTest, EachOfferGivesTheBytesOfTessalyAddUnit)
{
    struct TCase {
        const char* Name;
        const char* File;
        std::string Text;
        std::map<std::string, QStringList> Offers; // title: add-unit's options for it
    };
    const std::vector<TCase> cases{
        {"in the implementation",
         "Impl.pas",
         "unit Impl;\ninterface\nuses SysUtils;\nimplementation\nvar L: TStringList;\nend.\n",
         {{"Add unit Classes (implementation)", {"--section", "implementation"}}}},
        {"in the interface",
         "Intf.pas",
         "unit Intf;\ninterface\nvar L: TStringList;\nimplementation\nend.\n",
         {{"Add unit Classes (interface)", {"--section", "interface"}}}},
        {"in a program",
         "Prog.dpr",
         "program Prog;\nuses SysUtils;\nvar L: TStringList;\nbegin\nend.\n",
         {{"Add unit Classes (program)", {"--section", "program"}}}},
        {"used by the implementation, needed by the interface",
         "Move.pas",
         "unit Move;\ninterface\nuses SysUtils;\nvar L: TStringList;\nimplementation\nuses Classes;\nend.\n",
         {{"Move unit Classes to the interface", {"--section", "interface", "--move"}}}},
        {"used already",
         "Used.pas",
         "unit Used;\ninterface\nuses Classes;\nvar L: TStringList;\nimplementation\nend.\n",
         {}},
    };
    for (const TCase& c : cases) {
        for (const std::string lineEnd : {"\n", "\r\n"}) {
            SCOPED_TRACE(std::string(c.Name) + (lineEnd == "\n" ? ", LF" : ", CR LF"));
            const std::string text = WithLineEnds(c.Text, lineEnd);
            const QString name = QString(c.File);
            // The file on disk and the open document start out with the same text; the command
            // later works on a copy in another folder.
            Write("work/" + name, text);
            Open("work/" + name, text);
            const std::map<std::string, std::string> actions =
                Actions("work/" + name, text, "TStringList");
            // Both maps are sorted by title, so the two lists can be compared as they are,
            // whatever order the server answered in.
            std::vector<std::string> titles, expected;
            for (const auto& [title, edited] : actions)
                titles.push_back(title);
            for (const auto& [title, options] : c.Offers)
                expected.push_back(title);
            EXPECT_EQ(titles, expected);
            for (const auto& [title, options] : c.Offers) {
                // A missing title has already failed the comparison above; at() would throw for it
                // and end the test early.
                if (actions.count(title) == 0)
                    continue;
                SCOPED_TRACE(title);
                // The copy keeps its file name, so the command sees the same name and extension as
                // the server did.
                EXPECT_EQ(actions.at(title), AddUnit(name, text, options));
            }
        }
    }
}

TEST_F(TLspCodeActionTest, AnotherServersIdentifierNotFoundIsFixedWhereverTheRangeIs)
{
    const std::string text = "program Other;\nbegin\n  X := TStringList.Create;\nend.\n";
    Write("work/Other.dpr", text);
    Open("work/Other.dpr", text);
    // Lines and characters count from 0: in "  X := TStringList.Create;" the name starts at 7 and,
    // being 11 long, ends before 18.
    const QJsonObject range{{"start", QJsonObject{{"line", 2}, {"character", 7}}},
                            {"end", QJsonObject{{"line", 2}, {"character", 18}}}};
    const QJsonArray diagnostics{
        QJsonObject{{"range", range},
                    {"source", "pasls"},
                    {"message", "Error: Identifier not found \"TStringList\""}}};
    // Asked on "begin", where no identifier of the index stands.
    const std::map<std::string, std::string> actions =
        Actions("work/Other.dpr", text, "egin", diagnostics);
    // Stops the test here when there is no action, since begin() of an empty map must not be read.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions.begin()->first, "Add unit Classes (program)");
    EXPECT_EQ(actions.begin()->second, AddUnit("Other.dpr", text, {"--section", "program"}));
}

// Uses one document throughout and varies just the range and the context, so differences in the
// offers come from those alone.
TEST_F(TLspCodeActionTest, OffersFollowEachDiagnosticsPlaceTheFileItselfAndTheKindsAsked)
{
    const QString name = "work/uMaker.pas";
    const std::string& text = kMaker;
    Open(name, text);
    const size_t inInterface = text.find("TStringList");
    // The longer search text is needed to reach the function's body; the bare name would be found
    // in the interface again.
    const size_t inImplementation = text.find("TStringList.Create");
    // The 11 is the length of TStringList, so the helper fits only messages about that name.
    const auto diagnostic = [&](size_t at, const std::string& message) {
        return QJsonObject{{"range", QJsonObject{{"start", PositionAt(text, at)},
                                                 {"end", PositionAt(text, at + 11)}}},
                           {"message", QString::fromStdString(message)}};
    };
    const QJsonArray implementationOnly{
        diagnostic(inImplementation, "Identifier not found \"TStringList\"")};
    struct TCase {
        const char* Name;
        size_t Start, End;
        QJsonObject Context;
        std::vector<std::string> Titles;
    };
    // The wording of the messages varies on purpose: with and without "Error: ", and "Unknown
    // identifier" beside "Identifier not found". With the whole file as the range, the place of
    // each diagnostic decides the section, so one in each part gives two offers for the same unit.
    const std::vector<TCase> cases{
        {"an identifier the file declares itself",
         text.find("Make"),
         text.find("Make"),
         {{"diagnostics", QJsonArray()}},
         {}},
        {"the whole file, a diagnostic in the implementation",
         0,
         text.size(),
         {{"diagnostics", implementationOnly}},
         {"Add unit Classes (implementation)"}},
        {"a diagnostic in each part",
         0,
         text.size(),
         {{"diagnostics",
           QJsonArray{diagnostic(inInterface, "Error: Identifier not found \"TStringList\""),
                      diagnostic(inImplementation, "Error: Unknown identifier \"TStringList\"")}}},
         {"Add unit Classes (interface)", "Add unit Classes (implementation)"}},
        {"only refactorings asked",
         0,
         text.size(),
         {{"diagnostics", implementationOnly}, {"only", QJsonArray{"refactor"}}},
         {}},
        {"only quick fixes asked",
         0,
         text.size(),
         {{"diagnostics", implementationOnly}, {"only", QJsonArray{"quickfix"}}},
         {"Add unit Classes (implementation)"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The vectors must match in order too: the interface offer comes before the one for the
        // implementation.
        EXPECT_EQ(Titles(name, text, c.Start, c.End, c.Context), c.Titles);
    }
}

} // namespace

// Units by name through `tessaly lsp`: the diagnostics of an edited document follow its
// changes, completion offers the Add Unit search's names, definition goes to the unit's file.
#include "tests/lsp/uLspClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Sets up a library folder with three small units and an empty work folder, and starts servers
// that search the library. Documents are mostly opened with text that was not saved, so the tests
// see what the server does with the editor's text.
class TLspUnitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        QDir(FHome.path()).mkpath("lib");
        QDir(FHome.path()).mkpath("work");
        // Two names share the prefix "Demo." so that completion after the dot has more than one
        // unit to offer, while "Known" is the plain name that resolves.
        for (const char* unit : {"Known", "Demo.Dates", "Demo.Money"})
            Write("lib/" + QString(unit) + ".pas",
                  "unit " + QString(unit) + ";\ninterface\nimplementation\nend.\n");
    }
    // Replaces the file if it exists. The folder must already be there, since opening a file does
    // not create one; a failed open is a fatal failure that leaves just this function. The file is
    // closed on return, so a server can read it right away.
    void Write(const QString& name, const QString& text)
    {
        QFile f(FHome.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    std::string Path(const QString& name) const { return FHome.filePath(name).toStdString(); }
    // Starts a server with "work" as its root and "lib" as its library path. Configuration and
    // cache lie in the temporary folder, so the settings of the person running the tests stay out.
    std::unique_ptr<TLspClient> Start(const QJsonObject& capabilities = {})
    {
        auto client = std::make_unique<TLspClient>(std::vector<std::string>{
            "XDG_CONFIG_HOME=" + Path("config"), "XDG_CACHE_HOME=" + Path("cache")});
        client->Initialize(Path("work"), {{"libraryPath", FHome.filePath("lib")}}, capabilities);
        return client;
    }
    QString Uri(const QString& name) const { return "file://" + FHome.filePath(name); }
    QTemporaryDir FHome;
};

QJsonObject Position(int line, int character)
{
    return {{"line", line}, {"character", character}};
}

// The diagnostics as "line:character-character message" lines.
std::string Rendered(const QJsonObject& publish)
{
    // The end line is left out, so the form suits ranges within one line. A publish without
    // diagnostics gives "", and several give one line each in the server's order, which lets a
    // test compare the whole set at once.
    std::string out;
    for (const QJsonValue& v : publish.value("params").toObject().value("diagnostics").toArray()) {
        const QJsonObject d = v.toObject();
        const QJsonObject range = d.value("range").toObject();
        const QJsonObject start = range.value("start").toObject();
        out += std::to_string(start.value("line").toInt()) + ":" +
               std::to_string(start.value("character").toInt()) + "-" +
               std::to_string(range.value("end").toObject().value("character").toInt()) + " " +
               d.value("source").toString().toStdString() + ": " +
               d.value("message").toString().toStdString() + "\n";
    }
    return out;
}

// Runs the same edit with both column encodings. The server must report its ranges, and read the
// client's, in the encoding agreed on at the start; a mix-up would shift the columns or put the
// new text in the wrong place.
TEST_F(TLspUnitsTest, DiagnosticsFollowTheEditorsTextInItsColumns)
{
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "utf-8 columns" : "utf-16 columns");
        // The client offers "utf-8" second in its list, and the expected columns show that the
        // server takes it. With no offer, the protocol's default of UTF-16 applies.
        std::unique_ptr<TLspClient> client = Start(
            utf8 ? QJsonObject{{"general",
                                QJsonObject{{"positionEncodings", QJsonArray{"utf-16", "utf-8"}}}}}
                 : QJsonObject{});
        // A comment with "é" and "😀" before the entries: columns differ between the encodings.
        const QString text = "unit A;\r\ninterface\r\nuses {é😀} Known, Gone;\r\nimplementation\r\n"
                             "end.\r\n";
        client->Open(Uri("work/A.pas"), text);
        // In "uses {é😀} Known, Gone;" the entry starts at 18 in UTF-16 units, where "é" is one and
        // "😀" two. In UTF-8 they take two and four bytes, three more in total, so it starts at 21.
        const int gone = utf8 ? 21 : 18;
        EXPECT_EQ(Rendered(client->NextNotification("textDocument/publishDiagnostics")),
                  "2:" + std::to_string(gone) + "-" + std::to_string(gone + 4) +
                      " tessaly: Unit 'Gone' is not on the search paths\n");
        // "Gone" becomes "Demo.Money", and a new missing entry goes after it.
        client->Notify(
            "textDocument/didChange",
            {{"textDocument", QJsonObject{{"uri", Uri("work/A.pas")}, {"version", 2}}},
             {"contentChanges",
              QJsonArray{QJsonObject{{"range", QJsonObject{{"start", Position(2, gone)},
                                                           {"end", Position(2, gone + 4)}}},
                                     {"text", "Demo.Money, Lost"}}}}});
        // The version ties the diagnostics to the changed text and not to the one first opened.
        const QJsonObject changed = client->NextNotification("textDocument/publishDiagnostics");
        EXPECT_EQ(changed.value("params").toObject().value("version").toInt(), 2);
        // "Demo.Money, " is 12 characters long, so "Lost" starts 12 after the place where "Gone"
        // was: 30 to 34 in UTF-16, 33 to 37 in UTF-8. Demo.Money lies in the library and is not
        // reported.
        EXPECT_EQ(Rendered(changed), "2:" + std::to_string(gone + 12) + "-" +
                                         std::to_string(gone + 16) +
                                         " tessaly: Unit 'Lost' is not on the search paths\n");
    }
}

// Unit names belong in a uses list. The same kind of request in the program's body must offer none
// of them, although "Dem" begins two of the names.
TEST_F(TLspUnitsTest, CompletionListsUnitNamesInUsesListsOnly)
{
    std::unique_ptr<TLspClient> client = Start();
    const QString text = "program P;\nuses Known, Demo.;\nbegin Dem end.\n";
    client->Open(Uri("work/P.dpr"), text);
    // Returns the offered items as "label@start " in the server's order, where start is the column
    // at which the item's edit begins. One string therefore checks names, order and replaced range
    // together.
    const auto labels = [&](int id, int line, int character) {
        // Asked again while the answer says the search has not listed every unit yet.
        QJsonObject result;
        for (int asked = 0; asked == 0 || result.value("isIncomplete").toBool(); ++asked) {
            // A bound, so that a search that stays incomplete fails the test with a readable text
            // instead of hanging it. The text also differs from "", which the second call expects.
            if (asked == 10000)
                return std::string("the search never ended");
            // Request ids must not repeat on one connection. With up to 10000 attempts, id 1 uses
            // 100000 to 109999 and id 2 starts at 200000, so the ranges do not meet.
            client->Request(id * 100000 + asked, "textDocument/completion",
                            {{"textDocument", QJsonObject{{"uri", Uri("work/P.dpr")}}},
                             {"position", Position(line, character)}});
            result = client->Answer(id * 100000 + asked).value("result").toObject();
        }
        std::string out;
        for (const QJsonValue& item : result.value("items").toArray()) {
            const QJsonObject edit = item.toObject().value("textEdit").toObject();
            out += item.toObject().value("label").toString().toStdString() + "@" +
                   std::to_string(edit.value("range")
                                      .toObject()
                                      .value("start")
                                      .toObject()
                                      .value("character")
                                      .toInt()) +
                   " ";
        }
        return out;
    };
    // After "Demo." the dotted names replace the whole typed name.
    EXPECT_EQ(labels(1, 1, 17), "Demo.Dates@12 Demo.Money@12 ");
    EXPECT_EQ(labels(2, 2, 9), "") << "in the program's body";
}

// With the cursor in the middle of a name, the letters before it choose the items, but the edit
// has to replace the letters behind it as well. Otherwise taking "Known" in "Knotted" would leave
// "tted" behind.
TEST_F(TLspUnitsTest, ACompletionInsideANameReplacesTheWholeName)
{
    std::unique_ptr<TLspClient> client = Start();
    const QString text = "program P;\nuses Knotted, Demo.Da;\nbegin end.\n";
    client->Open(Uri("work/P.dpr"), text);
    struct TCase {
        int Character;     // the cursor, on line 1
        std::string Label; // the item asked for
        int Start, End;    // the range its edit replaces
    };
    // In "uses Knotted, Demo.Da;" column 8 is behind "Kno" in a name that covers 5 to 12. Column
    // 15 is behind the "D" of "Demo.Da", which covers 14 to 21; the dot does not split the name.
    for (const TCase& c : std::vector<TCase>{{8, "Known", 5, 12}, {15, "Demo.Dates", 14, 21}}) {
        SCOPED_TRACE(c.Label);
        QJsonObject edit;
        // Asked again until the search has listed the unit.
        for (int asked = 0; edit.isEmpty() && asked < 10000; ++asked) {
            client->Request(asked + 1, "textDocument/completion",
                            {{"textDocument", QJsonObject{{"uri", Uri("work/P.dpr")}}},
                             {"position", Position(1, c.Character)}});
            const QJsonObject result = client->Answer(asked + 1).value("result").toObject();
            // Looks for the wanted label alone, since other units may be offered too. Finding it
            // fills `edit`, which also ends the outer loop.
            for (const QJsonValue& item : result.value("items").toArray())
                if (item.toObject().value("label").toString().toStdString() == c.Label)
                    edit = item.toObject().value("textEdit").toObject();
            // A complete answer will not gain items by asking again. If the label is missing then,
            // `edit` stays empty, its columns read as 0 and the checks below fail.
            if (!result.value("isIncomplete").toBool())
                break;
        }
        const QJsonObject range = edit.value("range").toObject();
        EXPECT_EQ(range.value("start").toObject().value("character").toInt(), c.Start);
        EXPECT_EQ(range.value("end").toObject().value("character").toInt(), c.End);
        EXPECT_EQ(range.value("end").toObject().value("line").toInt(), 1);
    }
}

// A name in a uses list leads to the file the server found for it, by search path or by the path
// written after "in". Links must agree with the definitions.
TEST_F(TLspUnitsTest, DefinitionAndLinksGoToTheUnitsFile)
{
    // Its name differs from the entry "Mine", so the file can be reached through the quoted path
    // but not by looking for a unit called Mine.
    Write("work/Own.pas", "unit Own;\ninterface\nimplementation\nend.\n");
    std::unique_ptr<TLspClient> client = Start();
    const QString text = "program P;\nuses Known, Mine in 'Own.pas', Gone;\nbegin end.\n";
    // P.dpr exists in the editor alone. "Own.pas" is still resolved against the folder its URI
    // names, "work".
    client->Open(Uri("work/P.dpr"), text);
    struct TCase {
        int Character;
        QString Target; // empty: none
    };
    int id = 1;
    for (const TCase& c : std::vector<TCase>{
             {6, Uri("lib/Known.pas")}, {13, Uri("work/Own.pas")}, {33, ""}, {2, ""}}) {
        SCOPED_TRACE(c.Character);
        client->Request(++id, "textDocument/definition",
                        {{"textDocument", QJsonObject{{"uri", Uri("work/P.dpr")}}},
                         {"position", Position(1, c.Character)}});
        // A null result turns into an empty object and its `uri` into "", which is what the cases
        // without a target expect.
        EXPECT_EQ(client->Answer(id).value("result").toObject().value("uri").toString(), c.Target);
    }
    client->Request(++id, "textDocument/documentLink",
                    {{"textDocument", QJsonObject{{"uri", Uri("work/P.dpr")}}}});
    QStringList targets;
    for (const QJsonValue& link : client->Answer(id).value("result").toArray())
        targets << link.toObject().value("target").toString();
    // The missing unit gets no link, so two targets remain for the three entries, in the order of
    // the text.
    EXPECT_EQ(targets, QStringList({Uri("lib/Known.pas"), Uri("work/Own.pas")}));
}

// New settings must lead to a new search and new diagnostics for documents that are already open.
// The text is not touched after it was opened, so the second publish can come from the settings
// alone.
TEST_F(TLspUnitsTest, AChangedConfigurationSearchesTheNewPath)
{
    QDir(FHome.path()).mkpath("other");
    Write("other/Elsewhere.pas", "unit Elsewhere;\ninterface\nimplementation\nend.\n");
    std::unique_ptr<TLspClient> client = Start();
    client->Open(Uri("work/P.dpr"), "program P;\nuses Known, Elsewhere;\nbegin end.\n");
    EXPECT_EQ(Rendered(client->NextNotification("textDocument/publishDiagnostics")),
              "1:12-21 tessaly: Unit 'Elsewhere' is not on the search paths\n");
    // The other folder instead of the library: now Known is the one that is missing.
    client->Notify(
        "workspace/didChangeConfiguration",
        {{"settings",
          QJsonObject{{"tessaly", QJsonObject{{"libraryPath", FHome.filePath("other")}}}}}});
    // The new path replaces the old one and is not added to it: Elsewhere is found now, and Known,
    // at columns 5 to 10, is missing.
    EXPECT_EQ(Rendered(client->NextNotification("textDocument/publishDiagnostics")),
              "1:5-10 tessaly: Unit 'Known' is not on the search paths\n");
}

// The server has already found that the unit is missing when its file appears. Each of the three
// notifications must make it search again and correct the diagnostics of another document,
// Main.dpr.
TEST_F(TLspUnitsTest, AUnitCreatedAfterTheStartIsFoundOnceTheClientTellsOfIt)
{
    struct TCase {
        const char* Name;
        const char* Method; // how the client tells of the new file
        bool Watching;      // the client watches files when asked
    };
    const std::vector<TCase> cases{
        {"opened", "textDocument/didOpen", false},
        {"saved", "textDocument/didSave", false},
        {"watched", "workspace/didChangeWatchedFiles", true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        // The library folder is shared by the cases and keeps the files of earlier ones. A new
        // name for each case makes sure that its unit is really missing at first.
        const QString unit = "Fresh" + QString::number(i);
        std::unique_ptr<TLspClient> client = Start(
            c.Watching ? QJsonObject{{"workspace",
                                      QJsonObject{{"didChangeWatchedFiles",
                                                   QJsonObject{{"dynamicRegistration", true}}}}}}
                       : QJsonObject{});
        // A client that allows dynamic registration is asked to watch files. The request has to be
        // taken here before the test goes on to read other messages.
        if (c.Watching) {
            const std::optional<QJsonObject> ask = client->NextAnswer();
            ASSERT_TRUE(ask);
            EXPECT_EQ(ask->value("method").toString(), "client/registerCapability");
        }
        const QString main = "program Main;\nuses " + unit + ";\nbegin\nend.\n";
        client->Open(Uri("work/Main.dpr"), main);
        // First proves that the unit is missing before its file is written; otherwise the empty
        // diagnostics awaited below would prove nothing.
        EXPECT_EQ(Rendered(client->NextNotification("textDocument/publishDiagnostics")),
                  "1:5-11 tessaly: Unit '" + unit.toStdString() + "' is not on the search paths\n");
        const QString text = "unit " + unit + ";\ninterface\nimplementation\nend.\n";
        // The file is on disk before the client tells of it, so the search the notification sets
        // off can find it.
        Write("lib/" + unit + ".pas", text);
        const QString uri = Uri("lib/" + unit + ".pas");
        // Each notification has its own parameters: an opened document brings its text, a saved
        // one just its URI, and a watched file a list of changes, where type 1 means created.
        if (QString(c.Method) == "textDocument/didOpen")
            client->Notify(c.Method, {{"textDocument", QJsonObject{{"uri", uri},
                                                                   {"languageId", "pascal"},
                                                                   {"version", 1},
                                                                   {"text", text}}}});
        else if (QString(c.Method) == "textDocument/didSave")
            client->Notify(c.Method, {{"textDocument", QJsonObject{{"uri", uri}}}});
        else
            client->Notify(c.Method,
                           {{"changes", QJsonArray{QJsonObject{{"uri", uri}, {"type", 1}}}}});
        // The warning is taken back without a change of Main.dpr.
        for (;;) {
            const QJsonObject publish = client->NextNotification("textDocument/publishDiagnostics");
            // An empty object means that no such notification came. Stopping here keeps the loop
            // from running on without an end.
            ASSERT_FALSE(publish.isEmpty());
            const QJsonObject params = publish.value("params").toObject();
            // Publishes for other documents, such as the opened unit, and those that still carry
            // the warning are passed over until Main.dpr has an empty list.
            if (params.value("uri").toString() == Uri("work/Main.dpr") &&
                params.value("diagnostics").toArray().isEmpty())
                break;
        }
        client->Request(2, "textDocument/definition",
                        {{"textDocument", QJsonObject{{"uri", Uri("work/Main.dpr")}}},
                         {"position", Position(1, 7)}});
        // Clearing the warning is not enough: the name must also lead to the new file.
        EXPECT_EQ(client->Answer(2).value("result").toObject().value("uri").toString(), uri);
    }
}

// A declaration known from a compiled unit whose source is nowhere has no place to go to: the
// definition answers none for it (not a made-up file), and the workspace symbols leave it out.
TEST_F(TLspUnitsTest, ACompiledUnitsDeclarationWithoutSourceHasNoLocation)
{
    // Its presence in the library is what counts. The content does not matter because the script
    // below answers in place of the real `ppudump`.
    Write("lib/Packed.ppu", "not read by the fake");
    // Replaces the empty unit from `SetUp` with one that declares a variable. It is the
    // counterpart that has a source, so the test also shows that definitions work at all.
    Write("lib/Known.pas", "unit Known;\ninterface\nvar\n  KnownThing: Integer;\n"
                           "implementation\nend.\n");
    Write("ppudump", "#!/bin/sh\n[ \"$1\" = -Fj ] || exit 0\n"
                     "echo '[{\"Type\": \"unit\", \"Name\": \"Packed\", \"Files\": [{\"Name\": "
                     "\"packed.pas\"}], \"Interface\": [{\"Type\": \"var\", \"Name\": "
                     "\"PackedThing\", \"SymId\": 1, \"Pos\": {\"File\": 1, \"Line\": 3, "
                     "\"Col\": 5}}]}]'\n");
    // A newly written file is not executable, so the server could not run the script without this.
    QFile(FHome.filePath("ppudump")).setPermissions(QFile::ExeOwner | QFile::ReadOwner);
    TLspClient client({"XDG_CONFIG_HOME=" + Path("config"), "XDG_CACHE_HOME=" + Path("cache"),
                       "TESSALY_PPUDUMP=" + Path("ppudump")});
    client.Initialize(Path("work"), {{"libraryPath", FHome.filePath("lib")}});
    // The index has read the library once it says so.
    client.NextNotification("window/logMessage");
    const QString text = "unit Main;\ninterface\nvar\n  A: Integer = PackedThing + KnownThing;\n"
                         "implementation\nend.\n";
    client.Open(Uri("work/Main.pas"), text);
    const struct {
        const char* name;
        int character;
        QString uri; // empty: no location
    } rows[] = {{"compiled, no source", 16, ""}, {"a source", 30, Uri("lib/Known.pas")}};
    int id = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        client.Request(++id, "textDocument/definition",
                       {{"textDocument", QJsonObject{{"uri", Uri("work/Main.pas")}}},
                        {"position", Position(3, row.character)}});
        const QJsonValue result = client.Answer(id).value("result");
        // Without a source the result must be null itself, not a location with an empty or
        // invented URI. With one, this definition is a list, unlike the single object that names
        // in a uses list give.
        if (row.uri.isEmpty())
            EXPECT_TRUE(result.isNull())
                << QJsonDocument(QJsonObject{{"r", result}}).toJson().data();
        else
            EXPECT_EQ(result.toArray()[0].toObject().value("uri").toString(), row.uri);
    }
    client.Request(++id, "workspace/symbol", {{"query", "PackedThing"}});
    // Symbols with other names may be returned, and an empty list passes as well; just the one
    // without a source must be absent.
    for (const QJsonValue& symbol : client.Answer(id).value("result").toArray())
        EXPECT_NE(symbol.toObject().value("name").toString(), "PackedThing");
}

// Started with no library path (a fresh set-up), the server indexes the folders where the
// compiler finds units, and logs it when there is no compiler to ask.
TEST_F(TLspUnitsTest, WithNoPathsTheCompilersFoldersAreIndexed)
{
    QDir(FHome.path()).mkpath("fpcunits");
    Write("fpcunits/SysUtils.pas", "unit SysUtils;\ninterface\nfunction IntToStr(I: Integer): "
                                   "string;\nimplementation\nend.\n");
    QDir(FHome.path()).mkpath("bin");
    QDir(FHome.path()).mkpath("no-fpc");
    // Acts as the compiler: it prints one line that names the unit folder in an -Fu option and
    // then fails with status 1. The folder must be taken from the output in spite of the status.
    Write("bin/fpc", "#!/bin/sh\necho '[0.002] Handling option \"-Fu" + FHome.filePath("fpcunits") +
                         "\"'\nexit 1\n");
    QFile(FHome.filePath("bin/fpc")).setPermissions(QFile::ExeOwner | QFile::ReadOwner);
    // The second row's PATH holds an empty folder, so no compiler can be found there, even on a
    // machine that has one installed.
    const struct {
        const char* name;
        std::string path;
        QString uri; // empty: no location
        std::string log;
    } rows[] = {
        {"a compiler", Path("bin"), Uri("fpcunits/SysUtils.pas"),
         "identifier index: 1 units, 1 read"},
        {"no compiler", Path("no-fpc"), "",
         "identifier index: 0 units, 0 read; the Free Pascal compiler (fpc) is not on the PATH: "
         "the folders where it finds units are not searched; name them in the library path"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own cache folder; with a shared one, what the first server had indexed
        // could reach the second. The PATH is replaced as a whole, which the script survives
        // because it names /bin/sh in full and uses shell built-ins.
        TLspClient client({"XDG_CONFIG_HOME=" + Path("config"),
                           "XDG_CACHE_HOME=" + Path(QString("cache-") + row.name),
                           "PATH=" + row.path});
        // No options are passed, so the server knows no library path and has to ask the compiler.
        client.Initialize(Path("work"));
        // The index's summary, once it has read everything.
        std::string logged;
        // Other log messages may come first and are skipped until one starts with the summary's
        // words. The definition is asked for after that, when the index is ready to answer.
        while (logged.rfind("identifier index: ", 0) != 0)
            logged = client.NextNotification("window/logMessage")
                         .value("params")
                         .toObject()
                         .value("message")
                         .toString()
                         .toStdString();
        EXPECT_EQ(logged, row.log);
        client.Open(Uri("work/Main.pas"),
                    "unit Main;\ninterface\nimplementation\nvar S: string = IntToStr(1);\nend.\n");
        client.Request(2, "textDocument/definition",
                       {{"textDocument", QJsonObject{{"uri", Uri("work/Main.pas")}}},
                        {"position", Position(3, 18)}});
        const QJsonValue result = client.Answer(2).value("result");
        // Without a compiler nothing was indexed. Both forms of "no place", null and an empty
        // list, are accepted here.
        if (row.uri.isEmpty())
            EXPECT_TRUE(result.isNull() || result.toArray().isEmpty())
                << QJsonDocument(QJsonObject{{"r", result}}).toJson().data();
        else
            EXPECT_EQ(result.toArray()[0].toObject().value("uri").toString(), row.uri);
    }
}

} // namespace

// Rename Unit through `tessaly lsp`: the edits of a file renamed in the editor, applied as a
// client applies them, leave the project as `tessaly rename-unit` leaves it, and they are the
// change its dry run prints; the command `tessaly.renameUnit` renames through the client.
#include "tests/cli/uTessalyProcess.h"
#include "tests/lsp/uLspClient.h"
#include "tests/lsp/uLspTestFiles.h"

#include "lsp/uLspDocuments.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using lsp_test::ReadFile;
using lsp_test::Tree;

// Applies a text edit list to a file as a client does, last edit first.
void ApplyEdits(const fs::path& path, const QJsonArray& edits)
{
    // The offsets of the whole edit list are taken from this text before the first replacement,
    // because the server gives its ranges for the document as it was when asked.
    std::string text = ReadFile(path);
    std::vector<std::tuple<int32_t, int32_t, std::string>> spans;
    for (const QJsonValue& v : edits) {
        const QJsonObject range = v.toObject().value("range").toObject();
        // Turns one end of the range into an offset in the bytes of `text`. The protocol counts
        // characters in UTF-16 units here, so a column after "é" is one less than its byte offset
        // in UTF-8 text.
        const auto at = [&](const char* key) {
            const QJsonObject p = range.value(key).toObject();
            return lsp::OffsetOf(text, {p.value("line").toInt(), p.value("character").toInt()},
                                 lsp::TPositionEncoding::Utf16);
        };
        spans.emplace_back(at("start"), at("end"),
                           v.toObject().value("newText").toString().toStdString());
    }
    // Descending starts keep the remaining offsets valid. With edits at 10 and 50, the one at 50
    // goes first, and a longer or shorter text there leaves offset 10 where it was measured.
    std::sort(spans.begin(), spans.end(),
              [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
    for (const auto& [start, end, newText] : spans)
        text.replace(size_t(start), size_t(end - start), newText);
    // Binary mode keeps the CRLF line ends as they are, which the byte comparison of the trees
    // depends on. The stream is a temporary, so the file is closed when this statement ends and
    // can be read or renamed at once.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Applies one text document edit of a workspace edit's document changes to its file.
void ApplyTextDocumentEdit(const QJsonObject& change)
{
    const QString uri = change.value("textDocument").toObject().value("uri").toString();
    ApplyEdits(uri.mid(7).toStdString(), change.value("edits").toArray());
}

// Gives a test three equal copies of the Demo project in a temporary folder: "editor" is changed
// through the server, "command" by the command line, and "patched" by the dry run's diff. A test
// passes when the copies end up with the same files and bytes.
class TLspRenameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no temporary folder the copies below would go to a wrong place, so the fatal
        // assertion ends the set-up here.
        ASSERT_TRUE(FHome.isValid());
        FRoot = FHome.path().toStdString();
        // The target folders do not exist yet; a recursive copy of a folder creates them. The
        // source project stays untouched, so tests can change their copies freely.
        for (const char* copy : {"editor", "command", "patched"})
            fs::copy(fs::path(TESSALY_SOURCE_DIR) / "examples/Demo", FRoot / copy,
                     fs::copy_options::recursive);
    }
    // Starts a server on the "editor" copy. The capabilities passed in decide the form of the
    // answers the tests read: plain `changes` by file, or `documentChanges`, with or without file
    // renames.
    std::unique_ptr<TLspClient> Start(const QJsonObject& capabilities)
    {
        // Configuration and cache are pointed into the temporary folder, so the settings and
        // caches of the person running the tests do not affect the results.
        auto client = std::make_unique<TLspClient>(
            std::vector<std::string>{"XDG_CONFIG_HOME=" + (FRoot / "config").string(),
                                     "XDG_CACHE_HOME=" + (FRoot / "cache").string()});
        client->Initialize(
            (FRoot / "editor").string(),
            {{"project", QString::fromStdString((FRoot / "editor/Demo.dproj").string())},
             {"libraryPath", QString(TESSALY_SOURCE_DIR) + "/examples/lib"}},
            capabilities);
        return client;
    }
    // A client that takes document changes with file renames among them.
    std::unique_ptr<TLspClient> StartRenamingClient()
    {
        return Start({{"workspace",
                       QJsonObject{{"workspaceEdit",
                                    QJsonObject{{"documentChanges", true},
                                                {"resourceOperations", QJsonArray{"rename"}}}}}}});
    }
    // `tessaly rename-unit` of the same unit in the command's copy of the project leaves it as
    // the editor's copy is.
    void ExpectTheCommandsRename(const char* unit, const char* newName)
    {
        // The unit's file is found as its name plus ".pas" directly in the copy's root, so this
        // helper suits units that lie beside Demo.dproj. The edits and the rename in the "editor"
        // copy must be finished before the call, since the trees are compared right after the
        // command.
        const TProcessRun renamed = Tessaly(
            {"rename-unit", "--project",
             QString::fromStdString((FRoot / "command/Demo.dproj").string()),
             QString::fromStdString((FRoot / "command" / (std::string(unit) + ".pas")).string()),
             newName});
        // A fatal assertion leaves just this helper. The callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops too.
        ASSERT_EQ(renamed.Status, 0) << renamed.Err;
        // The trees are maps from relative path to bytes, so a file left under its old name shows
        // up as a difference just as a wrong byte does.
        EXPECT_EQ(Tree(FRoot / "editor"), Tree(FRoot / "command"));
    }
    QString Uri(const char* name) const
    {
        return QString::fromStdString("file://" + (FRoot / name).string());
    }
    // Owns the folder on disk and removes it when the fixture is destroyed. `FRoot` is the same
    // path in the form std::filesystem takes, set in `SetUp`.
    QTemporaryDir FHome;
    fs::path FRoot;
};

// The text of the next message the server shows the user.
std::string ShownMessage(TLspClient& client)
{
    // A missing member gives an empty object or string at each step, so a message without text
    // comes back as "" and fails the caller's comparison instead of crashing.
    return client.NextNotification("window/showMessage")
        .value("params")
        .toObject()
        .value("message")
        .toString()
        .toStdString();
}

// Checks one rename three ways. The server's edits applied by hand, the command's own rename and
// the patched dry run must give equal projects, so a fault in one of them cannot hide behind
// another.
TEST_F(TLspRenameTest, AFileRenamedInTheEditorGetsTheCommandsEdits)
{
    // No capabilities are announced, so the edits are expected under `changes`, an object keyed by
    // file URI.
    std::unique_ptr<TLspClient> client = Start({});
    client->Request(1, "workspace/willRenameFiles",
                    {{"files", QJsonArray{QJsonObject{{"oldUri", Uri("editor/uOrders.pas")},
                                                      {"newUri", Uri("editor/uSales.pas")}}}}});
    const QJsonObject answer = client->Answer(1);
    const QJsonObject changes = answer.value("result").toObject().value("changes").toObject();
    // An empty object would make the loop below do nothing and leave the failure to a long tree
    // comparison. Stopping here prints the whole answer instead, including an error if there was
    // one.
    ASSERT_FALSE(changes.isEmpty()) << TLspClient::Json(answer);
    for (const QString& uri : changes.keys())
        ApplyEdits(uri.mid(7).toStdString(), changes.value(uri).toArray());
    // The file moves after its edits because they address it by the old URI. Moved first,
    // uOrders.pas could not be read at that path.
    fs::rename(FRoot / "editor/uOrders.pas", FRoot / "editor/uSales.pas");

    // The command line's rename of the same project, and its dry run's diff applied by patch.
    ASSERT_NO_FATAL_FAILURE(ExpectTheCommandsRename("uOrders", "uSales"));

    // Run inside the "patched" copy with relative names, so the paths in the diff are relative to
    // that folder and fit the `-p0` of the patch call below, which strips nothing from them.
    const TProcessRun dry =
        RunProgram(TESSALY_CLI,
                   {"rename-unit", "--dry-run", "--project", "Demo.dproj", "uOrders.pas", "uSales"},
                   QString::fromStdString((FRoot / "patched").string()));
    ASSERT_EQ(dry.Status, 0) << dry.Err;
    // Written beside the copies and not into "patched", where it would count as an extra file in
    // the tree comparison.
    std::ofstream(FRoot / "rename.diff", std::ios::binary) << dry.Out;
    const TProcessRun patched = RunProgram(
        "patch", {"-s", "-p0", "-i", QString::fromStdString((FRoot / "rename.diff").string())},
        QString::fromStdString((FRoot / "patched").string()));
    ASSERT_EQ(patched.Status, 0) << patched.Out << patched.Err;
    // The patch brings the new unit file but leaves the old one in place, so the deletion the dry
    // run announces is done by hand.
    fs::remove(FRoot / "patched/uOrders.pas"); // "would delete"
    EXPECT_EQ(Tree(FRoot / "editor"), Tree(FRoot / "patched"));
}

// Here the server starts the rename itself: while request 2 is still open, it sends the client a
// request of its own and waits for the reply. The test plays the client's part in between.
TEST_F(TLspRenameTest, TheRenameCommandRenamesThroughTheClient)
{
    std::unique_ptr<TLspClient> client = StartRenamingClient();
    client->Request(2, "workspace/executeCommand",
                    {{"command", "tessaly.renameUnit"},
                     {"arguments", QJsonArray{Uri("editor/uOrders.pas"), "uSales"}}});
    // The server asks the client to apply the edit: its text edits, then the file's rename.
    const std::optional<QJsonObject> ask = client->NextAnswer();
    // The message taken here is the server's request, not the answer to request 2. Its `id` is the
    // server's and is needed for the reply further down.
    ASSERT_TRUE(ask);
    ASSERT_EQ(ask->value("method").toString(), "workspace/applyEdit") << TLspClient::Json(*ask);
    const QJsonArray documentChanges =
        ask->value("params").toObject().value("edit").toObject().value("documentChanges").toArray();
    ASSERT_FALSE(documentChanges.isEmpty());
    // The rename must come last, since the text edits before it name the unit by its old URI.
    const QJsonObject last = documentChanges.last().toObject();
    EXPECT_EQ(last.value("kind").toString(), "rename");
    EXPECT_EQ(last.value("oldUri").toString(), Uri("editor/uOrders.pas"));
    EXPECT_EQ(last.value("newUri").toString(), Uri("editor/uSales.pas"));
    // Applies the text edits and passes over the rename entry, which has no `textDocument`. The
    // file is moved by the statement after the loop.
    for (const QJsonValue& v : documentChanges) {
        const QJsonObject change = v.toObject();
        if (change.contains("textDocument"))
            ApplyTextDocumentEdit(change);
    }
    fs::rename(FRoot / "editor/uOrders.pas", FRoot / "editor/uSales.pas");
    // Reports the edit as applied under the id of the server's request. The answer to request 2 is
    // awaited after this, because the command does not finish before the client has replied.
    client->Send(
        {{"jsonrpc", "2.0"}, {"id", ask->value("id")}, {"result", QJsonObject{{"applied", true}}}});
    EXPECT_TRUE(client->Answer(2).contains("result"));

    ASSERT_NO_FATAL_FAILURE(ExpectTheCommandsRename("uOrders", "uSales"));
}

TEST_F(TLspRenameTest, AFormBesideTheUnitIsRenamedWithItWhenTheClientRenamesFiles)
{
    std::unique_ptr<TLspClient> client = StartRenamingClient();
    client->Request(6, "workspace/willRenameFiles",
                    {{"files", QJsonArray{QJsonObject{{"oldUri", Uri("editor/uMainForm.pas")},
                                                      {"newUri", Uri("editor/uMain.pas")}}}}});
    const QJsonArray documentChanges =
        client->Answer(6).value("result").toObject().value("documentChanges").toArray();
    ASSERT_FALSE(documentChanges.isEmpty());
    // Applied as a client does, in order; then the client's own rename of the unit.
    for (const QJsonValue& v : documentChanges) {
        // A rename entry is told from a text edit by its `kind`. Order matters: an edit that names
        // a file by its old URI works only before that file's rename, and one with the new URI
        // only after it.
        const QJsonObject change = v.toObject();
        if (change.value("kind") == "rename")
            fs::rename(change.value("oldUri").toString().mid(7).toStdString(),
                       change.value("newUri").toString().mid(7).toStdString());
        else
            ApplyTextDocumentEdit(change);
    }
    // The answer must not contain this rename: had the loop already moved uMainForm.pas, this call
    // would find no source file and throw.
    fs::rename(FRoot / "editor/uMainForm.pas", FRoot / "editor/uMain.pas");
    ASSERT_NO_FATAL_FAILURE(ExpectTheCommandsRename("uMainForm", "uMain"));
}

// Without the rename capability the server cannot put the form's move into its answer. It still
// sends the text edits, and asks the user in a message to rename the .dfm.
TEST_F(TLspRenameTest, AFormTheClientCannotRenameIsNamedToTheUser)
{
    std::unique_ptr<TLspClient> client = Start({});
    client->Request(7, "workspace/willRenameFiles",
                    {{"files", QJsonArray{QJsonObject{{"oldUri", Uri("editor/uMainForm.pas")},
                                                      {"newUri", Uri("editor/uMain.pas")}}}}});
    EXPECT_FALSE(
        client->Answer(7).value("result").toObject().value("changes").toObject().isEmpty());
    EXPECT_EQ(ShownMessage(*client), "rename " + (FRoot / "editor/uMainForm.dfm").string() +
                                         " to " + (FRoot / "editor/uMain.dfm").string() +
                                         " as well");
}

TEST_F(TLspRenameTest, AReferenceLeftBehindIsShownAsTheCommandLinePrintsIt)
{
    // The unit named in both branches of a conditional: the rename corrects the first only.
    const fs::path dir = FRoot / "editor";
    // The line ends are written out as CRLF and the files opened in binary mode, so the bytes are
    // the same on each platform. The project gets its own App.dpr because the Demo units have no
    // such conditional.
    std::ofstream(dir / "App.dpr", std::ios::binary)
        << "program App;\r\n\r\nuses\r\n  Money in 'Money.pas',\r\n  Main in 'Main.pas';\r\n\r\n"
           "begin\r\nend.\r\n";
    std::ofstream(dir / "Money.pas", std::ios::binary)
        << "unit Money;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n";
    std::ofstream(dir / "Main.pas", std::ios::binary)
        << "unit Main;\r\n\r\ninterface\r\n\r\nuses\r\n{$IFDEF DEBUG}\r\n  Money, Log;\r\n{$ELSE}\r\n"
           "  Money;\r\n{$ENDIF}\r\n\r\nimplementation\r\n\r\nend.\r\n";
    // Built by hand instead of with `Start`, which would open Demo.dproj. The isolated
    // configuration and cache folders are the same.
    auto client = std::make_unique<TLspClient>(
        std::vector<std::string>{"XDG_CONFIG_HOME=" + (FRoot / "config").string(),
                                 "XDG_CACHE_HOME=" + (FRoot / "cache").string()});
    client->Initialize(dir.string(),
                       {{"project", QString::fromStdString((dir / "App.dpr").string())}});
    client->Request(5, "workspace/willRenameFiles",
                    {{"files", QJsonArray{QJsonObject{{"oldUri", Uri("editor/Money.pas")},
                                                      {"newUri", Uri("editor/Cash.pas")}}}}});
    const QJsonObject changes =
        client->Answer(5).value("result").toObject().value("changes").toObject();
    // QJsonObject returns its keys sorted, so the list can be compared in a fixed order. Main.pas
    // is among the edited files although one reference in it stays.
    EXPECT_EQ(changes.keys(), QStringList({Uri("editor/App.dpr"), Uri("editor/Main.pas"),
                                           Uri("editor/Money.pas")}));
    const QJsonObject shown = client->NextNotification("window/showMessage");
    EXPECT_EQ(shown.value("params").toObject().value("message").toString().toStdString(),
              (dir / "Main.pas").string() + ":9:3: still uses Money");
}

// The server must work from the text open in the editor, not from the disk. The open documents
// cover an entry it can correct, one it can merely report, and a file equal to its saved state.
TEST_F(TLspRenameTest, ReferencesOnlyInAnEditorsUnsavedTextAreCorrectedThereOrReported)
{
    // This client takes `documentChanges` but no file renames. That form carries a version with
    // each document, which the test needs to see which text an edit was made for.
    std::unique_ptr<TLspClient> client = Start(
        {{"workspace", QJsonObject{{"workspaceEdit", QJsonObject{{"documentChanges", true}}}}}});
    const auto open = [&](const char* name, int version, const std::string& text) {
        client->Open(Uri(name), QString::fromStdString(text), version);
    };
    // Replaces the first occurrence. `from` must be present: otherwise `find` gives npos and
    // `replace` throws, which shows at once that the Demo sources have changed.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    // A plain entry the disk does not have; one inside a conditional; a file open as saved.
    const std::string mainForm = ReadFile(FRoot / "editor/uMainForm.pas");
    const std::string customers = ReadFile(FRoot / "editor/uCustomers.pas");
    const std::string mainFormTyped =
        replaced(mainForm, "  Classes, SysUtils", "  uOrders, Classes, SysUtils");
    const std::string customersTyped =
        replaced(customers, "  Classes;", "  Classes{$IFDEF DEBUG}, uOrders{$ENDIF};");
    // The versions 7, 3 and 2 are chosen to differ, so an edit carrying another document's version
    // is caught below.
    open("editor/uMainForm.pas", 7, mainFormTyped);
    open("editor/uCustomers.pas", 3, customersTyped);
    open("editor/Demo.dpr", 2, ReadFile(FRoot / "editor/Demo.dpr"));
    client->Request(8, "workspace/willRenameFiles",
                    {{"files", QJsonArray{QJsonObject{{"oldUri", Uri("editor/uOrders.pas")},
                                                      {"newUri", Uri("editor/uSales.pas")}}}}});
    std::map<std::string, std::pair<QJsonValue, QJsonArray>> byUri; // version, edits
    for (const QJsonValue& v :
         client->Answer(8).value("result").toObject().value("documentChanges").toArray()) {
        const QJsonObject document = v.toObject().value("textDocument").toObject();
        byUri[document.value("uri").toString().toStdString()] = {
            document.value("version"), v.toObject().value("edits").toArray()};
    }
    struct TCase {
        const char* Name;
        QJsonValue Version; // the edit's; none: no edit of the file
    };
    // uOrders.pas was not opened, so its version is null. For uCustomers.pas, Undefined stands for
    // "no entry at all", since its one reference sits in a conditional and is left alone.
    for (const TCase& c : std::vector<TCase>{{"editor/uMainForm.pas", 7},
                                             {"editor/Demo.dpr", 2},
                                             {"editor/uOrders.pas", QJsonValue::Null},
                                             {"editor/uCustomers.pas", QJsonValue::Undefined}}) {
        SCOPED_TRACE(c.Name);
        const auto found = byUri.find(Uri(c.Name).toStdString());
        ASSERT_EQ(found != byUri.end(), !c.Version.isUndefined());
        if (found != byUri.end()) {
            EXPECT_EQ(found->second.first, c.Version);
        }
    }
    // The unsaved entry edited in the editor's text.
    const fs::path typed = FRoot / "typed.pas";
    // `ApplyEdits` works on files, so the unsaved text is put into one. The edit's positions fit
    // this text and not the saved uMainForm.pas, which lacks the added entry.
    std::ofstream(typed, std::ios::binary) << mainFormTyped;
    ApplyEdits(typed, byUri[Uri("editor/uMainForm.pas").toStdString()].second);
    EXPECT_EQ(ReadFile(typed),
              replaced(mainForm, "  Classes, SysUtils", "  uSales, Classes, SysUtils"));
    // The conditional one reported as the command line reports what it leaves.
    const size_t at = customersTyped.find("uOrders");
    // The place is computed from the unsaved text, as the server must do. `PositionOf` counts from
    // 0 and the message from 1, hence the two additions; columns are counted in UTF-8 bytes.
    const lsp::TPosition p =
        lsp::PositionOf(customersTyped, int32_t(at), lsp::TPositionEncoding::Utf8);
    EXPECT_EQ(ShownMessage(*client), (FRoot / "editor/uCustomers.pas").string() + ":" +
                                         std::to_string(p.Line + 1) + ":" +
                                         std::to_string(p.Character + 1) + ": still uses uOrders");
}

// A refusal must reach the user twice with the same wording: as the error of the request and as a
// shown message. The command line's prefix and its hint at --help make no sense in an editor and
// must be gone.
TEST_F(TLspRenameTest, ARefusedRenameIsToldToTheUserInTheirOwnTerms)
{
    std::unique_ptr<TLspClient> client = Start({});
    const struct {
        const char* newName;
        const char* reason;
    } rows[] = {
        // A new name that differs in case only: the command refuses it.
        {"editor/UORDERS.pas", "only in case"},
        // A name no unit can have: the command's usage error, without its hint at --help.
        {"editor/File.pas", "Pascal reserves the word"},
    };
    int id = 9;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.newName);
        client->Request(id, "workspace/willRenameFiles",
                        {{"files", QJsonArray{QJsonObject{{"oldUri", Uri("editor/uOrders.pas")},
                                                          {"newUri", Uri(row.newName)}}}}});
        // Reads the answer to the request just sent, then moves to the next id, so the two rows
        // use 9 and 10 on the same server.
        const QJsonObject answer = client->Answer(id++);
        const std::string refused =
            answer.value("error").toObject().value("message").toString().toStdString();
        EXPECT_NE(refused.find(row.reason), std::string::npos) << refused;
        EXPECT_EQ(refused.find("tessaly rename-unit:"), std::string::npos) << refused;
        EXPECT_EQ(refused.find("Try 'tessaly"), std::string::npos) << refused;
        EXPECT_EQ(ShownMessage(*client), refused);
    }
}

// What the editor moves that is no single unit: nothing is corrected, and the user is told so,
// since the editor moves the files whatever the answer.
TEST_F(TLspRenameTest, AFolderOfUnitsOrSeveralUnitsMovedAtOnceAreToldNotCorrected)
{
    // The unit lies two levels below the folder that is moved, so the server has to look through
    // subfolders to notice that units are affected.
    fs::create_directories(FRoot / "editor/shared/deep");
    std::ofstream(FRoot / "editor/shared/deep/uShared.pas")
        << "unit uShared;\ninterface\nimplementation\nend.\n";
    std::unique_ptr<TLspClient> client = Start({});
    const struct {
        const char* name;
        QJsonArray files;
        const char* told;
    } rows[] = {
        {"a folder holding units",
         {QJsonObject{{"oldUri", Uri("editor/shared")}, {"newUri", Uri("editor/common")}}},
         "a move of the folder "},
        {"two units",
         {QJsonObject{{"oldUri", Uri("editor/uOrders.pas")}, {"newUri", Uri("editor/uSales.pas")}},
          QJsonObject{{"oldUri", Uri("editor/uCustomers.pas")},
                      {"newUri", Uri("editor/uClients.pas")}}},
         "a rename of 2 files at once"},
    };
    int id = 5;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        client->Request(id, "workspace/willRenameFiles", {{"files", row.files}});
        const QJsonObject answer = client->Answer(id++);
        EXPECT_TRUE(answer.contains("result"));
        // The answer is a null result and not an error: there is simply no edit to apply.
        EXPECT_TRUE(answer.value("result").isNull());
        const QJsonObject told =
            client->NextNotification("window/showMessage").value("params").toObject();
        const std::string message = told.value("message").toString().toStdString();
        // `rfind` with position 0 tries a match at the start alone, so this tests for a prefix.
        // The rest of the message may contain paths.
        EXPECT_EQ(message.rfind(row.told, 0), 0u) << message;
        EXPECT_NE(message.find("the references to its units are not corrected"), std::string::npos)
            << message;
        // Type 2 is a warning in the protocol.
        EXPECT_EQ(told.value("type").toInt(), 2);
    }
}

// The cancel arrives while the server waits for the client's reply to `workspace/applyEdit`. The
// command must end without that reply, and the server must stay usable.
TEST_F(TLspRenameTest, ARenameCancelledWhileTheClientIsAskedChangesNothing)
{
    std::unique_ptr<TLspClient> client = StartRenamingClient();
    // Taken before the request. The test applies no edit itself, so a difference at the end would
    // mean that the server had written to the project.
    const std::map<std::string, std::string> before = Tree(FRoot / "editor");
    client->Request(3, "workspace/executeCommand",
                    {{"command", "tessaly.renameUnit"},
                     {"arguments", QJsonArray{Uri("editor/uOrders.pas"), "uSales"}}});
    const std::optional<QJsonObject> ask = client->NextAnswer();
    ASSERT_TRUE(ask);
    ASSERT_EQ(ask->value("method").toString(), "workspace/applyEdit");
    // The command waits for the client; the cancel is read meanwhile and ends it.
    client->Notify("$/cancelRequest", {{"id", 3}});
    // -32800 is the protocol's code for a cancelled request.
    EXPECT_EQ(client->Answer(3).value("error").toObject().value("code").toInt(), -32800);
    // An answer to a further request shows that the wait has really ended and that the server
    // still reads its input.
    client->Request(4, "shutdown");
    EXPECT_TRUE(client->Answer(4).contains("result"));
    EXPECT_EQ(Tree(FRoot / "editor"), before);
}

} // namespace

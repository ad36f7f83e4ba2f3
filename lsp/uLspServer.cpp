/*
 * Answers an editor's language server messages about Pascal sources: units, the uses clauses that
 * name them, declared identifiers, and the renaming of a unit. The calling thread reads and parses
 * the input, applies document edits and cancellations at once, and puts requests and configuration
 * changes in a queue. A single worker thread takes that queue in order, so a handler may ask the
 * client something and wait while reading goes on. A third thread publishes diagnostics once a
 * document has rested for a while. The queue, the client's answers, the due times and the output
 * have a lock each, and the workspace's background searches may still be running while requests
 * are answered.
 */
#include "uLspServer.h"

#include "uLspAddUnit.h"
#include "uLspConditionals.h"
#include "uLspFraming.h"
#include "uLspRename.h"
#include "uLspUri.h"
#include "uLspUsesFeatures.h"

#include "editing/uUsesSection.h"
#include "pascal/uUsesParser.h"
#include "platform/uSysUtils.h"

#include <QJsonArray>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace lsp {

namespace {

// The protocol's kinds as numbers.
constexpr int kSymbolFile = 1;
constexpr int kCompletionModule = 9;
constexpr int kSeverityWarning = 2;
// With this sync kind the client sends changed ranges, so the stored text is right only if the
// changes are applied in order and in the agreed position encoding.
constexpr int kSyncIncremental = 2;

// The most files one workspace/symbol answer lists.
constexpr size_t kSymbolLimit = 2000;
// The most identifiers of the index it lists.
constexpr size_t kIdentifierLimit = 50;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Both numbers go out as JSON doubles, which hold whole numbers exactly up to 2^53.
QJsonObject PositionJson(const TPosition& p)
{
    return {{"line", double(p.Line)}, {"character", double(p.Character)}};
}

// Throws on a missing or non-numeric member; a default of 0 would quietly turn a malformed
// position into the start of the file.
TPosition PositionFrom(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    if (!o.value("line").isDouble() || !o.value("character").isDouble())
        throw TRequestError(kInvalidParams, "a position needs a line and a character");
    return {o.value("line").toInteger(), o.value("character").toInteger()};
}

// Takes byte offsets into `text`. The text must be the one the client holds, or the line and
// column worked out from it point somewhere else.
QJsonObject RangeJson(const std::string& text, int32_t start, int32_t end, TPositionEncoding e)
{
    return {{"start", PositionJson(PositionOf(text, start, e))},
            {"end", PositionJson(PositionOf(text, end, e))}};
}

QJsonObject FileStartRange()
{
    return {{"start", PositionJson({})}, {"end", PositionJson({})}};
}

std::string DirOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

// The protocol's symbol kind for what the index says an identifier is.
int SymbolKindOf(identifiers::TDeclKind kind)
{
    using enum identifiers::TDeclKind;
    // There is no default label, so a compiler can warn when a kind is added to the enumeration
    // and forgotten here.
    switch (kind) {
    case dkClass:
    case dkObject:
    case dkHelper: return 5;
    case dkInterface: return 11;
    case dkRecord: return 23;
    case dkEnumeration: return 10;
    case dkEnumValue: return 22;
    case dkConstant:
    case dkResourceString: return 14;
    case dkVariable:
    case dkThreadVariable: return 13;
    case dkProcedure:
    case dkFunction: return 12;
    case dkType:
    case dkSet:
    case dkPointer:
    case dkProceduralType: break;
    }
    // Plain types, sets, pointers and procedural types break out of the switch to this shared
    // kind, and so would a value outside the enumeration.
    return 26;
}

// A declaration of a compiled unit whose source is nowhere has no place to show.
bool HasSource(const identifiers::TFoundDeclaration& d)
{
    // The index counts lines from 1, so 0 stands for no place.
    return d.Declaration.Line > 0;
}

// Where a declaration is written: its file (the unit's own, or an include file) and the place
// of its name. The index counts columns in bytes; with `exact` the line is read to count them as
// the client does. Lists go without: a declaration's name stands after blanks and ASCII words
// nearly always, and a list of hundreds must not read hundreds of files.
QJsonObject DeclarationLocation(const identifiers::TFoundDeclaration& d, TPositionEncoding e,
                                bool exact)
{
    // An empty file name means the declaration stands in the unit's own file; otherwise it names
    // the include file.
    const std::string file = d.Declaration.File.empty() ? d.UnitFile : d.Declaration.File;
    const int64_t line = std::max<int64_t>(d.Declaration.Line - 1, 0);
    int64_t character = std::max<int64_t>(d.Declaration.Column - 1, 0);
    // With UTF-8 positions the index's byte column is already the client's column, so the file
    // need not be read.
    if (e == TPositionEncoding::Utf16 && exact) {
        std::ifstream in(file, std::ios::binary);
        std::string text;
        for (int64_t l = 0; l <= line && std::getline(in, text); ++l) {
        }
        // The single line is treated as a text of its own, so the byte column serves as the offset
        // and only the resulting character is used. After a two-byte é and a blank, a name stands
        // at byte 3 but at UTF-16 character 2.
        character = PositionOf(text, int32_t(character), e).Character;
    }
    // Start and end are the same point: the client gets a place for the cursor, not the extent of
    // the name.
    const QJsonObject at = PositionJson({line, character});
    return {{"uri", Q(UriOfPath(file))}, {"range", QJsonObject{{"start", at}, {"end", at}}}};
}

// The one edit that turns `before` into `after`: what lies between their common start and end.
QJsonObject MinimalEdit(const std::string& before, const std::string& after, TPositionEncoding e)
{
    // Turning "uses A;" into "uses A, B;" shows the steps: the first 6 bytes agree, then the last
    // byte agrees, so the edit inserts ", B" at offset 6 and replaces nothing. Equal texts give an
    // empty edit at their end.
    size_t start = 0;
    while (start < before.size() && start < after.size() && before[start] == after[start])
        ++start;
    // The common end may not reach into the common start. For "aa" and "aaa" the start takes 2
    // bytes and leaves none for the end; counting them twice would make the length of the new text
    // below wrap round.
    size_t end = 0;
    while (end < before.size() - start && end < after.size() - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end])
        ++end;
    return {{"range", RangeJson(before, int32_t(start), int32_t(before.size() - end), e)},
            {"newText", Q(after.substr(start, after.size() - start - end))}};
}

bool IsIdentifierChar(char c)
{
    // Compares ASCII ranges directly, so the result does not depend on the locale and a byte of a
    // multi-byte character ends an identifier.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The identifier that holds `offset` (or ends there), or empty.
std::string IdentifierAt(const std::string& text, int32_t offset)
{
    // The clamp keeps a stale or wild offset inside the text. In "uses Foo;" offset 8, just behind
    // the name, walks back to 5 and yields "Foo", so a cursor at the end of a word still counts.
    size_t start = size_t(std::clamp<int32_t>(offset, 0, int32_t(text.size())));
    size_t end = start;
    while (start > 0 && IsIdentifierChar(text[start - 1]))
        --start;
    while (end < text.size() && IsIdentifierChar(text[end]))
        ++end;
    // A word that begins with a digit is a number, not an identifier.
    if (start == end || (text[start] >= '0' && text[start] <= '9'))
        return {};
    return text.substr(start, end - start);
}

// The identifier a compiler's message says is not declared ("Identifier not found", "Unknown
// identifier", "Forward type not resolved", the words fix-uses reads), or empty.
std::string IdentifierNotFound(const QString& message)
{
    for (const QString prefix :
         {"Identifier not found \"", "Unknown identifier \"", "Forward type not resolved \""}) {
        // The first prefix found decides, wherever it stands in the message, since a compiler may
        // put other words before it.
        const qsizetype at = message.indexOf(prefix);
        if (at < 0)
            continue;
        const qsizetype start = at + prefix.size();
        const qsizetype end = message.indexOf('"', start);
        // A missing closing quote gives -1 and an empty name gives `end == start`; both come back
        // as empty.
        return end > start ? message.mid(start, end - start).toStdString() : std::string();
    }
    return {};
}

std::string FileBytes(const std::string& path)
{
    // Binary mode keeps line ends as they are on disk, since callers compare these bytes with
    // editor text and count offsets in them. A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsPascalSource(const std::string& path)
{
    // The extension is compared in lower case, so "UNIT1.PAS" counts too. Include files do not:
    // they have no uses clause that stands by itself.
    const std::string ext = platform::LowerCase(std::filesystem::path(path).extension().string());
    return ext == ".pas" || ext == ".pp" || ext == ".dpr" || ext == ".lpr";
}

// Whether `path` lies in `folder` or below it.
bool IsUnder(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    // The closing slash keeps "/work/application" from counting as part of "/work/app". The folder
    // itself is not under itself.
    const std::string dir = folder.back() == '/' ? folder : folder + "/";
    return path.compare(0, dir.size(), dir) == 0;
}

// Whether the client's `context.only` lets actions of `kind` through: none given, or one of its
// kinds is `kind` or a kind above it ("" above all, "refactor" above "refactor.extract").
bool KindWanted(const QJsonObject& context, const QString& kind)
{
    if (!context.value("only").isArray())
        return true;
    // An empty list lets nothing through, unlike a missing one. The dot in the comparison makes
    // "refactor" cover "refactor.extract" but not a kind that merely begins with the same letters.
    for (const QJsonValue& v : context.value("only").toArray()) {
        const QString wanted = v.toString();
        if (wanted.isEmpty() || wanted == kind || kind.startsWith(wanted + "."))
            return true;
    }
    return false;
}

} // namespace

// --- Set-up and tear-down ---------------------------------------------------------------------

TLspServer::TLspServer(std::function<void(const std::string&)> write,
                       std::function<void(const std::string&)> log)
    : FWrite(std::move(write)), FLogLine(std::move(log)),
      FWorkspace(std::make_unique<TLspWorkspace>(
          [this](const std::string& l) { Log(l); }, [this] { ScheduleAllDiagnostics(); },
          [this](const std::string& summary) {
              // Clients show it in their log; the tests wait for it.
              Notify("window/logMessage", QJsonObject{{"type", 3}, {"message", Q(summary)}});
          })),
      FWorker([this] { Work(); }), FDiagnostics([this] { WorkOnDiagnostics(); })
{
}

// The order matters: the worker is joined first, because draining its queue still uses the
// diagnostics, the output and the workspace. Then the diagnostics thread ends, and the workspace
// goes last, since both threads read it and its callbacks call into this object.
TLspServer::~TLspServer()
{
    // A client may write its last requests and exit in one go: each of them is still answered
    // before the end, none is called cancelled.
    {
        // The flag is set under the lock that the worker holds while it tests its condition, so
        // the wake-up cannot fall between the test and the sleep and be lost.
        std::lock_guard lock(FQueueLock);
        FEnding = true;
    }
    FQueueSignal.notify_all();
    {
        // Nothing is changed here: passing through the lock makes sure a thread inside AskClient
        // is either asleep, and gets the signal, or has yet to test its condition and sees the
        // flag.
        std::lock_guard lock(FAnswersLock);
    }
    FAnswerSignal.notify_all();
    FWorker.join();
    // Set only after the worker is gone, so documents scheduled by its last jobs do not keep the
    // diagnostics thread from ending; what is still due then is dropped.
    FStopping = true;
    {
        std::lock_guard lock(FDueLock);
    }
    FDueSignal.notify_all();
    FDiagnostics.join();
    FWorkspace.reset();
}

void TLspServer::Send(const std::string& body)
{
    // The reading thread, the worker and the diagnostics thread all send. The lock keeps one
    // message whole before the next begins, for two mixed on the output would leave the client
    // unable to find the next header.
    std::lock_guard lock(FWriteLock);
    FWrite(body);
}

void TLspServer::Log(const std::string& line)
{
    // Shares the lock with Send, so the two functions given to the constructor do not run at the
    // same time.
    std::lock_guard lock(FWriteLock);
    FLogLine(line);
}

void TLspServer::Notify(const QString& method, const QJsonValue& params)
{
    Send(NotificationText(method, params));
}

// --- Reading ----------------------------------------------------------------------------------

const std::map<QString, TLspServer::THandler>& TLspServer::Requests()
{
    // ReceiveRequest looks methods up here on the reading thread and the worker calls the handler
    // later. A new request needs an entry here and, where the protocol asks for it, a capability
    // in Initialize.
    static const std::map<QString, THandler> requests{
        {"initialize", &TLspServer::Initialize},
        {"shutdown", &TLspServer::Shutdown},
        {"workspace/symbol", &TLspServer::WorkspaceSymbol},
        {"textDocument/completion", &TLspServer::Completion},
        {"textDocument/definition", &TLspServer::Definition},
        {"textDocument/documentLink", &TLspServer::DocumentLinks},
        {"textDocument/codeAction", &TLspServer::CodeActions},
        {"workspace/willRenameFiles", &TLspServer::WillRenameFiles},
        {"workspace/executeCommand", &TLspServer::ExecuteCommand},
    };
    return requests;
}

// Runs on the reading thread, so nothing it calls may wait for the client: the awaited answer
// would have to come through this same method.
void TLspServer::Receive(std::string_view body)
{
    const TIncoming m = ParseMessage(body);
    switch (m.Kind) {
    case TIncoming::TKind::Invalid:
        Log("refused a message: " + m.ErrorMessage.toStdString());
        // Sent at once, ahead of requests that are still queued; the protocol pairs answers by id
        // and not by order.
        Send(ErrorText(m.Id, m.ErrorCode, m.ErrorMessage));
        return;
    case TIncoming::TKind::Notification: ReceiveNotification(m); return;
    case TIncoming::TKind::Request: ReceiveRequest(m); return;
    case TIncoming::TKind::Response: ReceiveResponse(m); return;
    }
}

// No id could be read from a message with a broken header, so the error goes out with a null id,
// as JSON-RPC asks.
void TLspServer::ReceiveBadHeader(const std::string& why)
{
    Log("refused a message: " + why);
    Send(ErrorText(QJsonValue::Null, kParseError, "Parse error: " + Q(why)));
}

// The server's state is tested before the method and its parameters, so an unknown method before
// initialize is told "not initialized" and one after shutdown "shutting down". Refusals are sent
// from here; what passes is queued for the worker.
void TLspServer::ReceiveRequest(const TIncoming& m)
{
    const auto found = Requests().find(m.Method);
    if (FShutdown) {
        Send(ErrorText(m.Id, kInvalidRequest, "Invalid request: the server is shutting down"));
        return;
    }
    if (m.Method == "initialize" && FInitializeReceived) {
        Send(ErrorText(m.Id, kInvalidRequest, "Invalid request: initialize was already received"));
        return;
    }
    if (m.Method != "initialize" && !FInitializeReceived) {
        Send(ErrorText(m.Id, kServerNotInitialized,
                       "Server not initialized: " + m.Method + " before initialize"));
        return;
    }
    if (found == Requests().end()) {
        Send(ErrorText(m.Id, kMethodNotFound, "Method not found: " + m.Method));
        return;
    }
    // JSON-RPC also allows parameters by position, but the handlers read them by name. Missing
    // parameters pass and become an empty object.
    if (m.Params.isArray()) {
        Send(ErrorText(m.Id, kInvalidParams, "Invalid params: " + m.Method + " takes an object"));
        return;
    }
    // The two flags are set here and not in the handlers, because the next message may be read
    // before the worker has come to this one.
    if (m.Method == "initialize")
        FInitializeReceived = true;
    if (m.Method == "shutdown")
        FShutdown = true; // later requests are refused; this one waits for those before it
    TJob job;
    // The cancel flag is shared between the job and FPending, so a cancellation still reaches the
    // request after its job has left the queue and is running.
    job.Request = {m.Id, m.Method, m.Params.toObject(), std::make_shared<std::atomic<bool>>(false)};
    job.Handler = found->second;
    {
        std::lock_guard lock(FQueueLock);
        // Entered under the same lock as the queue, and before the job is moved from: once queued,
        // the request can be found by a cancellation, and the worker cannot erase the entry before
        // it exists.
        FPending[IdKey(m.Id)] = job.Request.Cancelled;
        FQueue.push_back(std::move(job));
    }
    FQueueSignal.notify_one();
}

// Document changes take effect here at once, while requests wait for the worker. What a handler
// must find settled, such as the configuration, goes through the queue instead.
void TLspServer::ReceiveNotification(const TIncoming& m)
{
    if (m.Method == "exit") {
        // The reading loop in RunLanguageServer tests this after each message and stops.
        FExited = true;
        return;
    }
    // Before initialize the protocol drops every notification but exit.
    if (!FInitializeReceived)
        return;
    const QJsonObject params = m.Params.toObject();
    if (m.Method == "$/cancelRequest") {
        std::lock_guard lock(FQueueLock);
        // A request already answered is no longer in the map, so a late cancellation does nothing.
        const auto found = FPending.find(IdKey(params.value("id")));
        if (found != FPending.end())
            *found->second = true;
        return;
    }
    if (m.Method == "textDocument/didOpen") {
        const QJsonObject d = params.value("textDocument").toObject();
        TDocument document;
        document.Uri = d.value("uri").toString().toStdString();
        // A URI that is no file, such as that of a document not yet saved, leaves the path empty.
        // NoticeFile then ignores it and CodeActions offers nothing.
        document.Path = PathOfUri(document.Uri).value_or("");
        document.LanguageId = d.value("languageId").toString().toStdString();
        document.Version = d.value("version").toInteger();
        document.Text = d.value("text").toString().toStdString();
        // Copied before the document is moved into the store, as NoticeFile needs it afterwards.
        const std::string path = document.Path;
        FDocuments.Open(std::move(document));
        ScheduleDiagnostics(d.value("uri").toString().toStdString());
        NoticeFile(path);
        return;
    }
    // A unit saved or created after the searches began is found from now on.
    if (m.Method == "textDocument/didSave") {
        NoticeFile(
            PathOfUri(params.value("textDocument").toObject().value("uri").toString().toStdString())
                .value_or(""));
        return;
    }
    if (m.Method == "workspace/didChangeWatchedFiles") {
        // A deletion is passed over: the searches are told here of files that appear or change.
        constexpr int kCreated = 1, kChanged = 2;
        for (const QJsonValue& v : params.value("changes").toArray()) {
            const int type = v.toObject().value("type").toInt();
            if (type == kCreated || type == kChanged)
                NoticeFile(
                    PathOfUri(v.toObject().value("uri").toString().toStdString()).value_or(""));
        }
        return;
    }
    if (m.Method == "textDocument/didChange") {
        const QJsonObject d = params.value("textDocument").toObject();
        const std::string uri = d.value("uri").toString().toStdString();
        // Kept in the order sent, because the protocol counts the range of a change in the text
        // that the changes before it have left.
        std::vector<TTextChange> changes;
        for (const QJsonValue& c : params.value("contentChanges").toArray()) {
            const QJsonObject change = c.toObject();
            TTextChange t;
            t.Text = change.value("text").toString().toStdString();
            // A change without a range replaces the whole text. One whose range cannot be read is
            // therefore dropped as a whole; letting it pass without its range would put a fragment
            // in place of the document.
            if (change.contains("range")) {
                const QJsonObject range = change.value("range").toObject();
                try {
                    t.Start = PositionFrom(range.value("start"));
                    t.End = PositionFrom(range.value("end"));
                } catch (const TRequestError& e) {
                    Log("a change of " + uri + " without a usable range: " + e.what());
                    continue;
                }
            }
            changes.push_back(std::move(t));
        }
        if (!FDocuments.Change(uri, d.value("version").toInteger(), changes, Encoding()))
            Log("a change of " + uri + ", which is not open");
        // Harmless for a document that is not open: PublishDiagnostics finds none and says
        // nothing.
        ScheduleDiagnostics(uri);
        return;
    }
    if (m.Method == "textDocument/didClose") {
        const std::string uri =
            params.value("textDocument").toObject().value("uri").toString().toStdString();
        FDocuments.Close(uri);
        {
            // A check still due is dropped along with the document, since there is no text left to
            // check.
            std::lock_guard lock(FDueLock);
            FDue.erase(uri);
        }
        // What was said about a closed document is taken back.
        Notify("textDocument/publishDiagnostics",
               QJsonObject{{"uri", Q(uri)}, {"diagnostics", QJsonArray()}});
        return;
    }
    if (m.Method == "initialized") {
        // Asked once initialize is answered (the worker's queue keeps the order): the client
        // then says when a unit is created or changed outside the editor.
        TJob job;
        // The task reads FWatchFiles, which Initialize sets on the worker; running behind it in
        // the queue gives it the final value without a lock.
        job.Task = [this] {
            if (!FWatchFiles)
                return;
            const QJsonObject watcher{{"globPattern", "**/*.{pas,pp,inc,dpr,lpr,dpk,lpk}"}};
            Send(RequestText(
                "tessaly-watch-files", "client/registerCapability",
                QJsonObject{
                    {"registrations",
                     QJsonArray{QJsonObject{
                         {"id", "tessaly-watch-files"},
                         {"method", "workspace/didChangeWatchedFiles"},
                         {"registerOptions", QJsonObject{{"watchers", QJsonArray{watcher}}}}}}}}));
        };
        {
            std::lock_guard lock(FQueueLock);
            FQueue.push_back(std::move(job));
        }
        FQueueSignal.notify_one();
        return;
    }
    if (m.Method == "workspace/didChangeConfiguration") {
        // Queued so that the worker alone changes FSettings, as it does in Initialize, and so that
        // requests sent earlier are answered under the old settings. With neither handler nor
        // task, Work takes the job for a configuration change.
        TJob job;
        job.Notification = params;
        {
            std::lock_guard lock(FQueueLock);
            FQueue.push_back(std::move(job));
        }
        FQueueSignal.notify_one();
        return;
    }
    // initialized, $/setTrace, didSave and the rest need nothing.
}

// Hands an answer from the reading thread to the worker waiting in AskClient.
void TLspServer::ReceiveResponse(const TIncoming& m)
{
    {
        std::lock_guard lock(FAnswersLock);
        // The whole message is kept and not just its result, so the caller can tell an error
        // answer from a result.
        FAnswers[IdKey(m.Id)] = m.Whole;
    }
    FAnswerSignal.notify_all();
}

// Sends a request to the client and blocks until its answer comes, the request being served is
// cancelled, or the server ends. It must run on the worker: on the reading thread the answer could
// not be read.
QJsonObject TLspServer::AskClient(const QString& method, const QJsonValue& params,
                                  const TRequest& request)
{
    const QString id = "tessaly-" + QString::number(FNextRequestId++);
    // Sent before the lock is taken. An answer that arrives at once is already in FAnswers when
    // the loop first looks, so it is not missed.
    Send(RequestText(id, method, params));
    std::unique_lock lock(FAnswersLock);
    // ReceiveResponse files answers under the same key function, so the id sent and the id that
    // comes back meet in one form.
    const QString key = IdKey(id);
    // The cancel flag is set by the reading thread without this lock: it is polled.
    while (FAnswers.count(key) == 0 && !StopWaiting(request))
        FAnswerSignal.wait_for(lock, std::chrono::milliseconds(10));
    // An answer that is there wins over a cancellation that came at the same moment. With no
    // answer, the cancel flag tells a cancelled request from the end of the input.
    const auto found = FAnswers.find(key);
    if (found == FAnswers.end() && !request.IsCancelled())
        throw TRequestError(kRequestFailed, "the editor went away before it answered " + method);
    if (found == FAnswers.end())
        throw TRequestError(kRequestCancelled, "Request cancelled");
    QJsonObject answer = found->second;
    // Taken out once read, so answers that were awaited do not pile up over a long session.
    FAnswers.erase(found);
    return answer;
}

// --- The worker -------------------------------------------------------------------------------

void TLspServer::Work()
{
    for (;;) {
        TJob job;
        {
            std::unique_lock lock(FQueueLock);
            // The thread ends when the queue is empty and FEnding is set, so jobs queued before
            // the end are still run.
            FQueueSignal.wait(lock, [&] { return FEnding || !FQueue.empty(); });
            if (FQueue.empty())
                return;
            job = std::move(FQueue.front());
            FQueue.pop_front();
        }
        // A job is one of three things, told apart by what it holds: a request with a handler, a
        // task, or else a configuration change.
        if (job.Handler) {
            RunRequest(job.Request, job.Handler);
            // Forgotten only after the answer is sent, so a cancellation can reach the request for
            // as long as it runs.
            std::lock_guard lock(FQueueLock);
            FPending.erase(IdKey(job.Request.Id));
        } else if (job.Task) {
            // Nothing here catches an exception from a task, and one that escaped would end the
            // process; a task has to handle its own.
            job.Task();
        } else {
            try {
                ChangeConfiguration(job.Notification);
            } catch (const std::exception& e) {
                Log(std::string("the configuration was not taken: ") + e.what());
            }
        }
    }
}

// Sends one answer for the request on each path: the handler's result, a cancellation, or an
// error. Handlers therefore return or throw and do not answer by themselves.
void TLspServer::RunRequest(const TRequest& request, THandler handler)
{
    // A request cancelled while it stood in the queue is not started. Shutdown is exempt, as the
    // client waits for its answer before it sends exit.
    if (request.IsCancelled() && request.Method != "shutdown") {
        Send(ErrorText(request.Id, kRequestCancelled, "Request cancelled"));
        return;
    }
    try {
        const QJsonValue result = (this->*handler)(request);
        // Tested again because a handler may notice the cancellation and return early with a
        // partial result, as CodeActions does; that result must not pass for a full one.
        if (request.IsCancelled() && request.Method != "shutdown")
            Send(ErrorText(request.Id, kRequestCancelled, "Request cancelled"));
        else
            Send(ResultText(request.Id, result));
    } catch (const TRequestError& e) {
        // Caught ahead of the general case, which would lose the code the handler chose. It is an
        // expected refusal and so is not logged.
        Send(ErrorText(request.Id, e.Code, Q(e.what())));
    } catch (const std::exception& e) {
        Log(request.Method.toStdString() + " failed: " + e.what());
        Send(ErrorText(request.Id, kRequestFailed, Q(e.what())));
    }
}

// --- Diagnostics ------------------------------------------------------------------------------

void TLspServer::ScheduleDiagnostics(const std::string& uri)
{
    {
        std::lock_guard lock(FDueLock);
        // A new change overwrites the earlier due time, so a document being typed in is checked
        // once, when the typing has paused for the whole delay.
        FDue[uri] = std::chrono::steady_clock::now() + kDiagnosticsDelay;
    }
    FDueSignal.notify_one();
}

// Tells both searches of a file that appeared or changed after they walked the folders. Either may
// be null when no search has been set up.
void TLspServer::NoticeFile(const std::string& path)
{
    if (path.empty())
        return;
    bool listed = false;
    for (const std::shared_ptr<TBackgroundSearch>& search :
         {FWorkspace->Units(), FWorkspace->Files()})
        if (search && search->Notice(path))
            listed = true;
    // Any open document may have been warned about this very unit, so they are all checked again
    // and not just the one that was saved.
    if (listed) {
        Log("listed " + path + ", which came after the search");
        ScheduleAllDiagnostics();
    }
}

void TLspServer::ScheduleAllDiagnostics()
{
    for (const TDocument& d : FDocuments.All())
        ScheduleDiagnostics(d.Uri);
}

// Takes the document that has been due longest, checks it without holding the lock, and begins
// again. The lock is held everywhere else in the loop except while waiting.
void TLspServer::WorkOnDiagnostics()
{
    std::unique_lock lock(FDueLock);
    for (;;) {
        if (FStopping)
            return;
        if (FDue.empty()) {
            // The limited wait brings the loop back to test FStopping from time to time, even with
            // nothing to do.
            FDueSignal.wait_for(lock, std::chrono::milliseconds(200));
            continue;
        }
        auto next = FDue.begin();
        for (auto i = FDue.begin(); i != FDue.end(); ++i)
            if (i->second < next->second)
                next = i;
        if (next->second > std::chrono::steady_clock::now()) {
            // A change scheduled meanwhile ends this wait early, and the earliest entry is then
            // picked afresh, since the one chosen may have been put off or erased.
            FDueSignal.wait_until(lock, next->second);
            continue;
        }
        const std::string uri = next->first;
        // Erased before the check starts: a change that arrives during it makes a new entry, and
        // the document is checked again with its new text.
        FDue.erase(next);
        // Released so that the reading thread can go on scheduling changes while a long text is
        // checked.
        lock.unlock();
        try {
            PublishDiagnostics(uri);
        } catch (const std::exception& e) {
            // One document that cannot be checked must not end the thread, or none of the others
            // would be checked again.
            Log("no diagnostics for " + uri + ": " + e.what());
        }
        lock.lock();
    }
}

void TLspServer::PublishDiagnostics(const std::string& uri)
{
    // Works on a copy of the document. The text and the version sent below belong together, so a
    // client can recognise warnings that refer to an older text.
    const std::optional<TDocument> d = FDocuments.Find(uri);
    const std::shared_ptr<TBackgroundSearch> units = FWorkspace->Units();
    // Until the walk has ended, a name not found yet may still be found: nothing is said.
    if (!d || !units || !units->Done())
        return;
    QJsonArray diagnostics;
    // Asks only whether the unit is found; the path is required by the call and then dropped.
    const auto known = [&](const std::string& name) {
        std::string path;
        return units->FindPath(name, path);
    };
    for (const TMissingUnit& m : MissingUnits(d->Text, known)) {
        diagnostics.append(QJsonObject{{"range", RangeJson(d->Text, m.Start, m.End, Encoding())},
                                       {"severity", kSeverityWarning},
                                       {"source", "tessaly"},
                                       {"message", Q(MissingUnitMessage(m.Name))}});
    }
    // Sent even when the list is empty, because that is what removes the warnings of an earlier
    // check once the clause is corrected.
    Notify("textDocument/publishDiagnostics", QJsonObject{{"uri", Q(uri)},
                                                          {"version", double(d->Version)},
                                                          {"diagnostics", diagnostics}});
}

// --- The requests -----------------------------------------------------------------------------

TDocument TLspServer::DocumentOf(const QJsonObject& params) const
{
    const QString uri = params.value("textDocument").toObject().value("uri").toString();
    // The handler gets its own copy, so an edit applied by the reading thread meanwhile does not
    // shift the offsets it is working with.
    std::optional<TDocument> d = FDocuments.Find(uri.toStdString());
    if (!d)
        throw TRequestError(kInvalidParams, "Invalid params: " + uri + " is not open");
    return std::move(*d);
}

// Fixes what the later answers depend on: the position encoding, which forms of edit the client
// accepts, the root folder and the settings. It is the first job in the queue, since
// ReceiveRequest refuses other requests before it.
QJsonValue TLspServer::Initialize(const TRequest& r)
{
    // UTF-8 columns when the client offers them, else the protocol's UTF-16.
    const QJsonArray encodings = r.Params.value("capabilities")
                                     .toObject()
                                     .value("general")
                                     .toObject()
                                     .value("positionEncodings")
                                     .toArray();
    // A capability missing anywhere along the chain reads as an empty object or list, so it ends
    // as false without a test at each step.
    FUtf8 = encodings.contains(QJsonValue("utf-8"));
    const QJsonObject edits = r.Params.value("capabilities")
                                  .toObject()
                                  .value("workspace")
                                  .toObject()
                                  .value("workspaceEdit")
                                  .toObject();
    FDocumentChanges = edits.value("documentChanges").toBool();
    FWatchFiles = r.Params.value("capabilities")
                      .toObject()
                      .value("workspace")
                      .toObject()
                      .value("didChangeWatchedFiles")
                      .toObject()
                      .value("dynamicRegistration")
                      .toBool();
    // Renaming a file is one of the operations in the `documentChanges` form, so without that form
    // the client cannot be sent one, whatever else it lists.
    FRenameOperations = FDocumentChanges &&
                        edits.value("resourceOperations").toArray().contains(QJsonValue("rename"));

    // The workspace's root: the first folder, else the root URI, else the root path.
    std::string root;
    const QJsonArray folders = r.Params.value("workspaceFolders").toArray();
    if (!folders.isEmpty())
        root = PathOfUri(folders.first().toObject().value("uri").toString().toStdString())
                   .value_or("");
    // The protocol allows null here, which is not a string and leaves the root to the next choice.
    if (root.empty() && r.Params.value("rootUri").isString())
        root = PathOfUri(r.Params.value("rootUri").toString().toStdString()).value_or("");
    // This older member is a plain path and not a URI, so it is taken as it stands.
    if (root.empty() && r.Params.value("rootPath").isString())
        root = r.Params.value("rootPath").toString().toStdString();
    FRoot = root;
    Log("workspace: " + (root.empty() ? std::string("none") : root) + "; positions in " +
        (FUtf8 ? "UTF-8" : "UTF-16") + " columns");
    TellSettingsProblems(r.Params.value("initializationOptions").toObject());
    ReadSettings(r.Params.value("initializationOptions").toObject(), FSettings);
    FWorkspace->Configure(FRoot, FSettings);

    // What is promised here has to match the code: the encoding that Encoding() gives, the ranges
    // that didChange reads, the one command ExecuteCommand knows. The dot triggers completion
    // because unit names can be dotted.
    const QJsonObject capabilities{
        {"positionEncoding", FUtf8 ? "utf-8" : "utf-16"},
        {"textDocumentSync", QJsonObject{{"openClose", true},
                                         {"change", kSyncIncremental},
                                         {"save", QJsonObject{{"includeText", false}}}}},
        {"workspaceSymbolProvider", true},
        {"completionProvider", QJsonObject{{"triggerCharacters", QJsonArray{"."}}}},
        {"definitionProvider", true},
        {"documentLinkProvider", QJsonObject{{"resolveProvider", false}}},
        {"codeActionProvider", QJsonObject{{"codeActionKinds", QJsonArray{"quickfix"}}}},
        {"executeCommandProvider", QJsonObject{{"commands", QJsonArray{"tessaly.renameUnit"}}}},
        {"workspace",
         QJsonObject{
             {"workspaceFolders", QJsonObject{{"supported", true}}},
             {"fileOperations",
              QJsonObject{
                  {"willRename",
                   QJsonObject{
                       {"filters",
                        QJsonArray{QJsonObject{
                            {"scheme", "file"},
                            {"pattern",
                             QJsonObject{{"glob", "**/*.{pas,pp}"},
                                         {"options", QJsonObject{{"ignoreCase", true}}}}}}}}}}}}}},
    };
    return QJsonObject{{"capabilities", capabilities},
                       {"serverInfo", QJsonObject{{"name", "tessaly"}, {"version", "1.1"}}}};
}

// The work is done in ReceiveRequest, which refuses later requests. Being queued like any other,
// this answer goes out after those of the requests before it.
QJsonValue TLspServer::Shutdown(const TRequest&)
{
    Log("shutdown");
    return QJsonValue::Null;
}

// Only tells: the callers go on to read the settings whether or not something was wrong with them.
void TLspServer::TellSettingsProblems(const QJsonObject& options)
{
    for (const std::string& problem : SettingsProblems(options)) {
        Log(problem);
        Notify("window/showMessage", QJsonObject{{"type", 2}, {"message", Q(problem)}});
    }
}

void TLspServer::ChangeConfiguration(const QJsonObject& params)
{
    // The new settings are read into a copy, so an exception on the way leaves the current ones
    // untouched; Work catches and logs it.
    TLspSettings settings = FSettings;
    TellSettingsProblems(params.value("settings").toObject());
    ReadSettings(params.value("settings").toObject(), settings);
    FSettings = settings;
    Log("configuration changed");
    FWorkspace->Configure(FRoot, FSettings);
    // Other search settings can make a missing unit known or a known one missing, so the open
    // documents are checked again.
    ScheduleAllDiagnostics();
}

// Answers with files and indexed identifiers that match the query. How it answers depends on the
// file walk: a finished one gives the full list, an unfinished one gives what is there, or, for a
// client that takes partial results, a first part now and the rest later.
QJsonValue TLspServer::WorkspaceSymbol(const TRequest& r)
{
    const std::string query = r.Params.value("query").toString().toStdString();
    const std::shared_ptr<TBackgroundSearch> files = FWorkspace->Files();
    QJsonArray symbols;
    if (!files || query.empty())
        return symbols;
    const auto symbol = [](const TFoundFile& f) {
        return QJsonObject{
            {"name", Q(f.Name)},
            {"kind", kSymbolFile},
            {"location", QJsonObject{{"uri", Q(UriOfPath(f.Path))}, {"range", FileStartRange()}}}};
    };
    // The identifiers of the index that begin with the query, with their unit as container.
    QJsonArray declared;
    // There may be no index; the answer then holds files alone.
    if (const std::shared_ptr<TLspIndex> index = FWorkspace->Index()) {
        for (const identifiers::TIdentifierDeclarations& identifier :
             index->WithPrefix(query, kIdentifierLimit)) {
            if (r.IsCancelled())
                throw TRequestError(kRequestCancelled, "Request cancelled");
            for (const identifiers::TFoundDeclaration& d : identifier.Declarations) {
                if (!HasSource(d))
                    continue;
                declared.append(
                    QJsonObject{{"name", Q(d.Declaration.Name)},
                                {"kind", SymbolKindOf(d.Declaration.Kind)},
                                {"containerName", Q(d.UnitName)},
                                {"location", DeclarationLocation(d, Encoding(), false)}});
            }
        }
    }
    // Read before the matches are taken. Were the walk to end between the two lines in the other
    // order, a list made too early would pass for a complete one.
    const bool done = files->Done();
    std::vector<TFoundFile> found = files->Matching(query, kSymbolLimit);
    const QJsonValue token = r.Params.value("partialResultToken");
    // Without a token there is no way to send more later, and waiting would hold up the requests
    // behind this one.
    if (done || token.isUndefined()) {
        if (!done)
            Log("workspace/symbol \"" + query + "\": answered from the " +
                std::to_string(found.size()) + " matches found so far; the walk goes on");
        for (const TFoundFile& f : found)
            symbols.append(symbol(f));
        for (const QJsonValue& d : declared)
            symbols.append(d);
        return symbols;
    }
    // With a token for partial results: what there is now at once, the rest once the walk ends.
    QJsonArray first = declared;
    // The paths already sent, because the second search below returns the earlier matches again
    // and the client adds the parts together.
    std::set<std::string> sent;
    for (const TFoundFile& f : found) {
        first.append(symbol(f));
        sent.insert(f.Path);
    }
    Notify("$/progress", QJsonObject{{"token", token}, {"value", first}});
    // At the end of the input the rest is what has been found by then.
    if (!files->WaitDone([&] { return StopWaiting(r); }) && r.IsCancelled())
        throw TRequestError(kRequestCancelled, "Request cancelled");
    for (const TFoundFile& f : files->Matching(query, kSymbolLimit))
        if (sent.count(f.Path) == 0 && sent.size() + size_t(symbols.size()) < kSymbolLimit)
            symbols.append(symbol(f));
    return symbols;
}

// Offers unit names where the text before the cursor is one being typed in a place for unit names;
// anywhere else the list is empty and marked complete, so the client does not ask again.
QJsonValue TLspServer::Completion(const TRequest& r)
{
    const TDocument d = DocumentOf(r.Params);
    const int32_t offset = OffsetOf(d.Text, PositionFrom(r.Params.value("position")), Encoding());
    const std::optional<TTypedName> typed = TypedUnitNameAt(d.Text, offset);
    const std::shared_ptr<TBackgroundSearch> units = FWorkspace->Units();
    QJsonArray items;
    if (!typed || !units)
        return QJsonObject{{"isIncomplete", false}, {"items", items}};
    // Taken before the names are read, so a walk that ends in between marks the list incomplete,
    // which costs one more question, and not the other way round.
    const bool done = units->Done();
    // The edit replaces the whole name, the part after the cursor too: accepting a name in
    // the middle of one typed before must not leave its tail behind.
    size_t nameEnd = size_t(offset);
    // With the cursor behind "Sys" in "SysUtils", this moves on to the end of the word, and
    // accepting a name replaces "SysUtils" as a whole. Dots belong to the name.
    while (nameEnd < d.Text.size() && (IsIdentifierChar(d.Text[nameEnd]) || d.Text[nameEnd] == '.'))
        ++nameEnd;
    const QJsonObject range = RangeJson(d.Text, typed->Start, int32_t(nameEnd), Encoding());
    const auto item = [&](const std::string& name) {
        items.append(
            QJsonObject{{"label", Q(name)},
                        {"kind", kCompletionModule},
                        {"textEdit", QJsonObject{{"range", range}, {"newText", Q(name)}}}});
    };
    // With nothing typed yet there is no prefix to match, so the whole list of units is offered.
    if (typed->Prefix.empty()) {
        for (const std::string& name : units->Names())
            item(name);
    } else {
        for (const TFoundFile& f : units->Matching(typed->Prefix, SIZE_MAX))
            item(f.Name);
    }
    // While the walk goes on the list is marked incomplete, which makes the client ask again as
    // the user types on.
    return QJsonObject{{"isIncomplete", !done}, {"items", items}};
}

// Goes two ways: on an entry of a uses clause it leads to the unit's file, and on any other
// identifier to its declarations in the index.
QJsonValue TLspServer::Definition(const TRequest& r)
{
    const TDocument d = DocumentOf(r.Params);
    const int32_t offset = OffsetOf(d.Text, PositionFrom(r.Params.value("position")), Encoding());
    const std::optional<TUsesEntryFound> entry = UsesEntryAt(d.Text, offset);
    const std::shared_ptr<TBackgroundSearch> units = FWorkspace->Units();
    if (!entry) {
        // An identifier: its declaration from the index, the best first.
        const std::string identifier = IdentifierAt(d.Text, offset);
        const std::shared_ptr<TLspIndex> index = FWorkspace->Index();
        if (identifier.empty() || !index)
            return QJsonValue::Null;
        QJsonArray locations;
        // Columns are worked out exactly here, even at the price of reading files, because the
        // user lands on the place itself.
        for (const identifiers::TFoundDeclaration& found : index->Find(identifier))
            if (HasSource(found))
                locations.append(DeclarationLocation(found, Encoding(), true));
        return locations.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(locations);
    }
    if (!units)
        return QJsonValue::Null;
    // A name not found yet may be found before the walk ends.
    if (!entry->InFile)
        units->WaitDone([&] { return StopWaiting(r); });
    const std::string target =
        EntryTarget(*entry, DirOf(d.Path), [&](const std::string& name, std::string& path) {
            return units->FindPath(name, path);
        });
    if (target.empty())
        return QJsonValue::Null;
    // The range is the start of the file, as the entry means the unit and not a place in it.
    return QJsonObject{{"uri", Q(UriOfPath(target))}, {"range", FileStartRange()}};
}

// Gives a link for each entry whose file is known by now. Unlike Definition it does not wait for
// the walk, so units found later show up when the client asks again.
QJsonValue TLspServer::DocumentLinks(const TRequest& r)
{
    const TDocument d = DocumentOf(r.Params);
    const std::shared_ptr<TBackgroundSearch> units = FWorkspace->Units();
    QJsonArray links;
    if (!units)
        return links;
    for (const TUsesEntryFound& e : UsesEntries(d.Text)) {
        // A requires list names packages, not units, so the search for units does not apply to it.
        if (e.List == pascal::lkRequires)
            continue;
        const std::string target =
            EntryTarget(e, DirOf(d.Path), [&](const std::string& name, std::string& path) {
                return units->FindPath(name, path);
            });
        if (target.empty())
            continue;
        links.append(
            QJsonObject{{"range", RangeJson(d.Text, e.Entry.Start, e.Entry.End, Encoding())},
                        {"target", Q(UriOfPath(target))}});
    }
    return links;
}

// Offers to add, or to move to the interface, a unit that declares an unknown identifier. For each
// identifier and each declaring unit the change is made on a copy of the text, and the difference
// becomes the edit.
QJsonValue TLspServer::CodeActions(const TRequest& r)
{
    const TDocument d = DocumentOf(r.Params);
    const QJsonObject range = r.Params.value("range").toObject();
    // Only the start of the range is used; a selection is treated like a cursor at its beginning.
    const int32_t offset = OffsetOf(d.Text, PositionFrom(range.value("start")), Encoding());
    const QJsonObject context = r.Params.value("context").toObject();
    QJsonArray actions;
    if (d.Path.empty() || !KindWanted(context, "quickfix"))
        return actions;

    // The identifiers asked about: those of the compiler's diagnostics in the context, each
    // with its diagnostic and its own place (which decides the clause), then the one at the
    // range.
    struct TAsked {
        std::string Identifier;
        QJsonObject Diagnostic;
        int32_t Offset;
    };
    std::vector<TAsked> asked;
    for (const QJsonValue& v : context.value("diagnostics").toArray()) {
        const QJsonObject diagnostic = v.toObject();
        const std::string name = IdentifierNotFound(diagnostic.value("message").toString());
        if (name.empty())
            continue;
        int32_t at = offset;
        try {
            at = OffsetOf(d.Text, PositionFrom(diagnostic.value("range").toObject().value("start")),
                          Encoding());
        } catch (const TRequestError&) {
            // A diagnostic without a usable range is taken where the request is.
        }
        asked.push_back({name, diagnostic, at});
    }
    // Added last, so that the units for reported errors come first in the list and the identifier
    // under the cursor follows.
    if (const std::string name = IdentifierAt(d.Text, offset); !name.empty())
        asked.push_back({name, QJsonObject(), offset});

    // A unit of the file's own name is the file itself: an identifier it declares needs no
    // unit, and it cannot use itself.
    const std::string ownName = std::filesystem::path(d.Path).stem().string();
    // An identifier that is both reported and under the cursor would yield each title twice. The
    // first one is kept, which is the one tied to its diagnostic.
    std::set<std::string> offered;
    for (const TAsked& a : asked) {
        const std::vector<std::string> units = FWorkspace->DeclaringUnits(a.Identifier);
        // Pascal does not tell upper from lower case in names, so the file "foo.pas" is the unit
        // "Foo".
        if (std::any_of(units.begin(), units.end(),
                        [&](const std::string& u) { return platform::SameText(u, ownName); }))
            continue;
        for (const std::string& unit : units) {
            // The list may be cut short here; RunRequest sees the same flag and answers that the
            // request was cancelled.
            if (r.IsCancelled())
                return actions;
            // The clause Add Unit chooses for the place, as in the IDE.
            lokset::TUsesSection section = lokset::usInterface;
            // The call reports the clause it chose through `section`, which the title then names.
            // It works on the editor's text and not on the file, so the edit fits what the user
            // sees.
            const TAddUnitResult added = AddUnitAtCursor(d.Path, d.Text, unit, a.Offset, section);
            const std::string title =
                added.Outcome == TAddUnitResult::TOutcome::Moved
                    ? "Move unit " + unit + " to the interface"
                    : "Add unit " + unit + " (" + lokset::UsesSectionName(section) + ")";
            // With any other outcome there is no change to offer, for instance nothing to add.
            if (added.Outcome != TAddUnitResult::TOutcome::Added &&
                added.Outcome != TAddUnitResult::TOutcome::Moved)
                continue;
            if (!offered.insert(title).second)
                continue;
            QJsonObject action{
                {"title", Q(title)},
                {"kind", "quickfix"},
                {"edit",
                 QJsonObject{
                     {"changes", QJsonObject{{Q(d.Uri), QJsonArray{MinimalEdit(d.Text, added.Bytes,
                                                                               Encoding())}}}}}}};
            if (!a.Diagnostic.isEmpty())
                action["diagnostics"] = QJsonArray{a.Diagnostic};
            // Marks the first action offered, so the client has a single one to apply by default.
            if (actions.isEmpty())
                action["isPreferred"] = true;
            actions.append(action);
        }
    }
    return actions;
}

void TLspServer::TellRenamesLeft(const std::vector<std::pair<std::string, std::string>>& renames)
{
    // The client cannot rename files for the server: the user is told which to rename.
    std::string text;
    for (const auto& [from, to] : renames)
        text += (text.empty() ? "" : "\n") + ("rename " + from + " to " + to + " as well");
    // With nothing left to rename, no empty message is shown.
    if (text.empty())
        return;
    Log(text);
    Notify("window/showMessage", QJsonObject{{"type", 2}, {"message", Q(text)}});
}

// Builds the edit that renames a unit and corrects the references to it, without touching a file
// itself. With `renameFile` the edit must also rename the unit's file; without it the editor is
// doing that already and needs just the text edits and the files beside the unit.
QJsonObject TLspServer::RenameEdit(const std::string& oldPath, const std::string& newPath,
                                   bool renameFile)
{
    const std::string project = FWorkspace->Project();
    if (project.empty())
        throw TRequestError(kRequestFailed,
                            "Rename Unit needs a project: set the \"project\" option");
    const TRenamePlan plan = PlanRename(ThisProgram(), project, oldPath, newPath);
    if (!plan.Error.empty())
        throw TRequestError(kRequestFailed, "cannot rename " + Q(oldPath) + ": " + Q(plan.Error));
    // References the plan could not correct do not stop the rename; they are logged and shown to
    // the user as one message.
    for (const std::string& line : plan.Leftovers)
        Log(line);
    if (!plan.Leftovers.empty()) {
        std::string text;
        for (const std::string& line : plan.Leftovers)
            text += (text.empty() ? "" : "\n") + line;
        Notify("window/showMessage", QJsonObject{{"type", 2}, {"message", Q(text)}});
    }

    // Each file's edit is worked out on its bytes; a document open with other text than the
    // file's would get an edit that does not fit it.
    std::vector<std::pair<std::string, QJsonObject>> edits; // by path
    // Refuses the whole rename when a file is open with unsaved changes: offsets counted in the
    // bytes on disk would hit other places in the editor's text.
    const auto editOf = [&](const std::string& path, const std::string& before,
                            const std::string& after) {
        if (const std::optional<TDocument> open = OpenDocumentOf(path);
            open && open->Text != before)
            throw TRequestError(kRequestFailed,
                                Q(path) + " has changes that are not saved: save it first");
        edits.emplace_back(path, MinimalEdit(before, after, Encoding()));
    };
    std::vector<std::pair<std::string, std::string>> renames; // old, new: the forms beside it
    for (const TRenamePlan::TFile& f : plan.Created) {
        // The plan counts the renamed unit as a new file. Here it becomes an edit of the old file,
        // which is renamed afterwards, so the editor keeps its document and history.
        if (f.Path == newPath) {
            editOf(oldPath, FileBytes(oldPath), f.After);
            continue;
        }
        // A form or compiled unit under the new name: the old one of that kind is renamed.
        const std::string ext = std::filesystem::path(f.Path).extension().string();
        // Pairs files by extension: renaming Foo to Bar with "Foo.lfm" deleted and "Bar.lfm"
        // created gives the rename of the first to the second.
        for (const std::string& gone : plan.Deleted)
            if (std::filesystem::path(gone).extension() == ext && gone != oldPath)
                renames.emplace_back(gone, f.Path);
    }
    for (const TRenamePlan::TFile& f : plan.Changed)
        editOf(f.Path, f.Before, f.After);

    // The plan read the files on disk: a reference that only an editor's unsaved text holds is
    // corrected there, where it stands in a plain uses entry, and else left and reported as the
    // plan's own leftovers are.
    std::set<std::string> skip{oldPath};
    for (const auto& [path, edit] : edits)
        skip.insert(path);
    const std::string oldName = std::filesystem::path(oldPath).stem().string();
    const std::string newName = std::filesystem::path(newPath).stem().string();
    std::vector<std::string> leftovers;
    for (const TDocument& d : UnsavedProjectDocuments(skip)) {
        const TConditionalMap conditionals(d.Text);
        for (const TUsesEntryFound& e : UsesEntries(d.Text)) {
            if (e.List == pascal::lkRequires || !platform::SameText(e.Entry.Name, oldName))
                continue;
            // The edit replaces the entry with the bare new name, which is right only for one
            // without a file of its own and in a branch that is surely compiled. Other entries are
            // reported for the user to decide.
            if (!e.InFile && conditionals.StateAt(e.Entry.Start) == TBranchState::Active) {
                edits.emplace_back(
                    d.Path, QJsonObject{{"range",
                                         RangeJson(d.Text, e.Entry.Start, e.Entry.End, Encoding())},
                                        {"newText", Q(newName)}});
                continue;
            }
            const TPosition at = PositionOf(d.Text, e.Entry.Start, TPositionEncoding::Utf8);
            leftovers.push_back(d.Path + ":" + std::to_string(at.Line + 1) + ":" +
                                std::to_string(at.Character + 1) + ": still uses " + oldName);
        }
    }
    if (!leftovers.empty()) {
        std::string text;
        for (const std::string& line : leftovers) {
            Log(line);
            text += (text.empty() ? "" : "\n") + line;
        }
        Notify("window/showMessage", QJsonObject{{"type", 2}, {"message", Q(text)}});
    }

    // The simpler form of edit, for a client that did not announce the other. It cannot rename
    // files, so it serves only when the unit's own file is not to be renamed here.
    if (!FDocumentChanges && !renameFile) {
        QJsonObject changes;
        for (const auto& [path, edit] : edits) {
            const std::optional<TDocument> open = OpenDocumentOf(path);
            // An open document is addressed by the URI the client used; the same path can be
            // written in more than one way, and the client may not recognise another.
            const QString uri = Q(open ? open->Uri : UriOfPath(path));
            // Several edits can belong to one document, so the new one is added to the list
            // already under its URI.
            QJsonArray list = changes.value(uri).toArray();
            list.append(edit);
            changes[uri] = list;
        }
        TellRenamesLeft(renames);
        return QJsonObject{{"changes", changes}};
    }
    // One text document edit a file, carrying the version of the editor's document when it is
    // open (its URI as the editor wrote it).
    QJsonArray documentChanges;
    std::map<std::string, qsizetype> changeOf; // path: its place in documentChanges
    for (const auto& [path, edit] : edits) {
        if (const auto known = changeOf.find(path); known != changeOf.end()) {
            // The JSON array hands out a copy, so the extended entry has to be put back in its
            // place.
            QJsonObject change = documentChanges.at(known->second).toObject();
            QJsonArray list = change.value("edits").toArray();
            list.append(edit);
            change["edits"] = list;
            documentChanges.replace(known->second, change);
            continue;
        }
        const std::optional<TDocument> open = OpenDocumentOf(path);
        changeOf[path] = documentChanges.size();
        // The version lets the client refuse an edit made for an older text. For a file that is
        // not open it is null.
        documentChanges.append(QJsonObject{
            {"textDocument",
             QJsonObject{{"uri", Q(open ? open->Uri : UriOfPath(path))},
                         {"version", open ? QJsonValue(double(open->Version)) : QJsonValue()}}},
            {"edits", QJsonArray{edit}}});
    }
    if (renameFile)
        renames.emplace_back(oldPath, newPath);
    // A client without `documentChanges` that should rename the file ends here too, because
    // FRenameOperations includes that capability. Without file operations the unit's own rename
    // fails as a whole, while the files beside it are merely named to the user.
    if (!FRenameOperations && !renames.empty()) {
        if (renameFile)
            throw TRequestError(kRequestFailed,
                                "the editor cannot rename files through the server");
        TellRenamesLeft(renames);
        renames.clear();
    }
    // The renames stand behind the text edits because the client works through the list in order,
    // and the edits address the files by their old names.
    for (const auto& [from, to] : renames)
        documentChanges.append(QJsonObject{
            {"kind", "rename"}, {"oldUri", Q(UriOfPath(from))}, {"newUri", Q(UriOfPath(to))}});
    return QJsonObject{{"documentChanges", documentChanges}};
}

// Looks first under the URI this server would write, then compares paths, as the client may have
// escaped the same path differently.
std::optional<TDocument> TLspServer::OpenDocumentOf(const std::string& path) const
{
    if (std::optional<TDocument> d = FDocuments.Find(UriOfPath(path)))
        return d;
    for (TDocument& d : FDocuments.All())
        if (d.Path == path)
            return std::move(d);
    return std::nullopt;
}

// Finds open documents whose references the rename plan could not see, since it reads the disk.
// `skip` holds the files that already have edits.
std::vector<TDocument> TLspServer::UnsavedProjectDocuments(const std::set<std::string>& skip)
{
    // The project's files: those in the project's folder or the workspace, and the units the
    // search paths give under their names.
    const std::string projectDir = DirOf(FWorkspace->Project());
    const std::shared_ptr<TBackgroundSearch> units = FWorkspace->Units();
    std::vector<TDocument> found;
    for (TDocument& d : FDocuments.All()) {
        if (d.Path.empty() || skip.count(d.Path) != 0 || !IsPascalSource(d.Path))
            continue;
        std::string unitPath;
        // The last test asks that the search lead to this very file; another file that merely
        // shares the unit's name is not part of the project.
        const bool inProject =
            IsUnder(d.Path, projectDir) || IsUnder(d.Path, FRoot) ||
            (units && units->FindPath(std::filesystem::path(d.Path).stem().string(), unitPath) &&
             unitPath == d.Path);
        // A document equal to its file was covered by the plan. One whose file cannot be read
        // compares with empty text and so counts as unsaved.
        if (inProject && d.Text != FileBytes(d.Path))
            found.push_back(std::move(d));
    }
    return found;
}

namespace {

// Whether a folder holds a Pascal unit, in it or below it (a link is not followed).
bool HoldsUnits(const std::string& folder)
{
    std::error_code ec;
    // Looking at the link itself and not its target makes a linked folder answer false, as do a
    // plain file and a missing path.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec)))
        return false;
    // Returns at the first unit, but a tree without one is walked to its end. Folders without
    // permission are passed over; any other error ends the search with false.
    for (auto it = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string ext = platform::LowerCase(it->path().extension().string());
        if ((ext == ".pas" || ext == ".pp") && it->is_regular_file(ec))
            return true;
    }
    return false;
}

} // namespace

// Called before the editor renames files, and answers with the edits for the references. Only the
// rename of a single unit is worked out; several units at once, or a folder with units, bring a
// message to the user and a null answer.
QJsonValue TLspServer::WillRenameFiles(const TRequest& r)
{
    const QJsonArray files = r.Params.value("files").toArray();
    const auto isUnit = [](const std::string& path) {
        const std::string ext =
            platform::LowerCase(std::filesystem::path(path).extension().string());
        return ext == ".pas" || ext == ".pp";
    };
    // What the editor moves without the references being corrected: the user is told, since the
    // editor renames the files whatever the answer.
    const auto notCorrected = [&](const std::string& what) {
        Notify(
            "window/showMessage",
            QJsonObject{{"type", 2},
                        {"message", Q(what + ": the references to its units are not corrected; "
                                             "rename the units one at a time to correct them")}});
        return QJsonValue::Null;
    };
    std::vector<std::string> oldPaths;
    for (const QJsonValue& v : files)
        if (std::optional<std::string> p =
                PathOfUri(v.toObject().value("oldUri").toString().toStdString()))
            oldPaths.push_back(*p);
    // An empty list comes here as well and gets null without a message, as it names no unit.
    if (files.size() != 1) { // a unit at a time, as Rename Unit renames them
        if (std::any_of(oldPaths.begin(), oldPaths.end(), isUnit))
            return notCorrected("a rename of " + std::to_string(files.size()) + " files at once");
        return QJsonValue::Null;
    }
    const QJsonObject f = files.first().toObject();
    const std::optional<std::string> oldPath =
        PathOfUri(f.value("oldUri").toString().toStdString());
    const std::optional<std::string> newPath =
        PathOfUri(f.value("newUri").toString().toStdString());
    if (!oldPath || !newPath)
        return QJsonValue::Null;
    // Something other than a unit may be a folder, whose units would move with it, or a file
    // without bearing on uses clauses, for which nothing is said.
    if (!isUnit(*oldPath)) {
        if (HoldsUnits(*oldPath))
            return notCorrected("a move of the folder " + *oldPath);
        return QJsonValue::Null;
    }
    try {
        // The editor renames the unit's file by itself, so the edit must not do it a second time.
        return RenameEdit(*oldPath, *newPath, false);
    } catch (const TRequestError& e) {
        // The editor renames the file whatever the answer: the user is told what was not done.
        Notify("window/showMessage", QJsonObject{{"type", 1}, {"message", Q(e.what())}});
        // Thrown on so that RunRequest sends the error as the answer to the request, besides the
        // message shown.
        throw;
    }
}

// Renames a unit on command. Unlike WillRenameFiles, the server starts the change itself: it sends
// the finished edit to the client and reports success only when the client says it was applied.
QJsonValue TLspServer::ExecuteCommand(const TRequest& r)
{
    if (r.Params.value("command").toString() != "tessaly.renameUnit")
        throw TRequestError(kInvalidParams, "Invalid params: unknown command " +
                                                r.Params.value("command").toString());
    // Arguments: the unit (a URI) and the new name (a unit name, or a path).
    const QJsonArray args = r.Params.value("arguments").toArray();
    // A missing argument reads as an undefined value and so as empty text, which the test of the
    // name below refuses.
    const std::optional<std::string> oldPath = PathOfUri(args.at(0).toString().toStdString());
    const std::string name = args.at(1).toString().toStdString();
    if (!oldPath || name.empty())
        throw TRequestError(
            kInvalidParams,
            "Invalid params: tessaly.renameUnit takes the unit's URI and a new name");
    // A name ending in .pas or .pp is a path (from the unit's folder); any other is the unit's
    // new name, the file keeping its folder and extension.
    const std::filesystem::path old(*oldPath);
    const std::string ext = platform::LowerCase(std::filesystem::path(name).extension().string());
    // From "/src/Foo.pas", "Bar" gives "/src/Bar.pas" and "../lib/Bar.pp" gives "/lib/Bar.pp"
    // after normalising. A dotted name such as "My.Data" ends in no unit extension, so it becomes
    // "/src/My.Data.pas". An absolute path replaces the folder.
    std::filesystem::path newPath = ext == ".pas" || ext == ".pp"
                                        ? old.parent_path() / name
                                        : old.parent_path() / (name + old.extension().string());
    const QJsonObject edit = RenameEdit(*oldPath, newPath.lexically_normal().string(), true);
    // Holds the worker until the client has answered, so later requests wait and then see the
    // documents after the edit.
    const QJsonObject answer =
        AskClient("workspace/applyEdit", QJsonObject{{"label", "Rename Unit"}, {"edit", edit}}, r);
    const QJsonObject result = answer.value("result").toObject();
    // An error answer has no result, which reads as not applied, so it ends here as well.
    if (!result.value("applied").toBool())
        throw TRequestError(kRequestFailed,
                            "the editor did not apply the rename" +
                                (result.contains("failureReason")
                                     ? ": " + result.value("failureReason").toString()
                                     : QString()));
    return QJsonValue::Null;
}

// --- Running on a pair of file descriptors ------------------------------------------------------

namespace {

// A pipe or socket may take only part of the bytes, so the rest is written again until nothing is
// left. With SIGPIPE ignored, a client that has gone shows up here as an error and gives false.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A signal that interrupted the call before anything was written is no failure; the same
        // bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

} // namespace

// Reads on the calling thread until the client sends exit or the input ends. The descriptors and
// the log belong to the caller and must stay open until the return, since the server's threads
// write to them up to then.
int RunLanguageServer(int input, int output, std::FILE* log)
{
    // A client that goes away must not end the server by a signal in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);
    const auto logLine = [log](const std::string& line) {
        std::fprintf(log, "tessaly lsp: %s\n", line.c_str());
        std::fflush(log);
    };
    // Declared outside the block so that the server is destroyed, with its threads joined and its
    // last answers written, before the status is returned.
    int status = 1;
    {
        TLspServer server(
            [output](const std::string& body) { WriteAll(output, FrameMessage(body)); }, logLine);
        TFrameReader reader;
        std::string body, error;
        char buffer[65536];
        while (!server.Exited()) {
            const ssize_t n = ::read(input, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // 0 is the end of the input and a negative value an error; both end the loop, and just
            // the error is logged with its reason.
            if (n <= 0) {
                if (n < 0)
                    logLine(std::string("reading the input: ") + std::strerror(errno));
                if (reader.Pending() > 0)
                    logLine("the input ended inside a message");
                logLine("the input ended");
                break;
            }
            reader.Feed(std::string_view(buffer, size_t(n)));
            // One read may bring several messages, or only a part of one: the loop hands on what
            // is complete, and the reader keeps the rest for the next read.
            for (;;) {
                const TFrameReader::TResult result = reader.Next(body, error);
                if (result == TFrameReader::TResult::NeedMore)
                    break;
                if (result == TFrameReader::TResult::BadHeader)
                    server.ReceiveBadHeader(error);
                else
                    server.Receive(body);
                error.clear();
                // Messages that follow exit in the same buffer are not looked at.
                if (server.Exited())
                    break;
            }
        }
        // Read while the server still exists, after the last message has been taken in.
        status = server.ExitCode();
    }
    return status;
}

} // namespace lsp

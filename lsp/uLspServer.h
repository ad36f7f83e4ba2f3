#pragma once
// The server glue: each method mapped to one call, the open documents kept, the protocol's rules
// of conduct (initialize first, shutdown then exit, errors for what cannot be read). Messages are
// received on the reading thread; requests run in order on one worker thread (the only one that
// uses a workbench core), so that `$/cancelRequest` and document changes are read while a request
// runs; diagnostics are worked out on a thread of their own a moment after the last change.

#include "uLspDocuments.h"
#include "uLspMessage.h"
#include "uLspWorkspace.h"

#include <QJsonObject>
#include <QJsonValue>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lsp {

/// An error answer to a request.
class TRequestError : public std::runtime_error {
public:
    TRequestError(int code, const QString& message)
        : std::runtime_error(message.toStdString()), Code(code)
    {
    }
    int Code;
};

/// A request being worked on.
struct TRequest {
    QJsonValue Id;
    QString Method;
    QJsonObject Params;
    std::shared_ptr<std::atomic<bool>> Cancelled;
    bool IsCancelled() const { return Cancelled && Cancelled->load(); }
};

class TLspServer {
public:
    /// `write` sends one message body (the caller frames it); called from any thread, one call
    /// at a time. `log` gets one line for stderr.
    TLspServer(std::function<void(const std::string&)> write,
               std::function<void(const std::string&)> log);
    /// Answers every request read so far (in order, each in full; a wait for the client or for
    /// a search is cut short, the answer then given from what there is), then stops the
    /// diagnostics and the searches.
    ~TLspServer();
    TLspServer(const TLspServer&) = delete;
    TLspServer& operator=(const TLspServer&) = delete;

    /// One message body as read. Reading thread.
    void Receive(std::string_view body);
    /// A header block that gave no message. Reading thread.
    void ReceiveBadHeader(const std::string& why);

    /// True once `exit` was received.
    bool Exited() const { return FExited; }
    /// The exit status: 0 when `shutdown` was answered before the end, else 1.
    int ExitCode() const { return FShutdown ? 0 : 1; }

    /// How long after the last change of a document its diagnostics are published.
    static constexpr std::chrono::milliseconds kDiagnosticsDelay{30};

private:
    using THandler = QJsonValue (TLspServer::*)(const TRequest&);
    static const std::map<QString, THandler>& Requests();

    void ReceiveNotification(const TIncoming& m);
    void ReceiveRequest(const TIncoming& m);
    void ReceiveResponse(const TIncoming& m);
    void Work();
    void RunRequest(const TRequest& request, THandler handler);
    void WorkOnDiagnostics();
    void ScheduleDiagnostics(const std::string& uri);
    void ScheduleAllDiagnostics();
    /// Lists a file that appeared after the searches read its folder; the diagnostics of every
    /// open document are worked out again when a search lists it now.
    void NoticeFile(const std::string& path);
    void PublishDiagnostics(const std::string& uri);
    void Send(const std::string& body);
    void Log(const std::string& line);
    void Notify(const QString& method, const QJsonValue& params);
    /// Sends a request to the client and waits for its answer, for the end of the server or for
    /// `request` to be cancelled (then a TRequestError); worker thread.
    QJsonObject AskClient(const QString& method, const QJsonValue& params, const TRequest& request);

    // The requests.
    QJsonValue Initialize(const TRequest& r);
    QJsonValue Shutdown(const TRequest& r);
    QJsonValue WorkspaceSymbol(const TRequest& r);
    QJsonValue Completion(const TRequest& r);
    QJsonValue Definition(const TRequest& r);
    QJsonValue DocumentLinks(const TRequest& r);
    QJsonValue CodeActions(const TRequest& r);
    QJsonValue WillRenameFiles(const TRequest& r);
    QJsonValue ExecuteCommand(const TRequest& r);
    /// The workspace edit of renaming the unit `oldPath` to `newPath`; with `renameFile` the
    /// edit renames the file too. Leftovers are shown to the user.
    QJsonObject RenameEdit(const std::string& oldPath, const std::string& newPath, bool renameFile);
    /// The open document of the file `path`, or none.
    std::optional<TDocument> OpenDocumentOf(const std::string& path) const;
    /// The open documents of the project's files whose text is not the file's on disk, but
    /// `skip` (the files the rename edits already, and the renamed unit).
    std::vector<TDocument> UnsavedProjectDocuments(const std::set<std::string>& skip);
    /// Tells the user of the files (a form beside the unit) that the edit could not rename.
    void TellRenamesLeft(const std::vector<std::pair<std::string, std::string>>& renames);
    /// Says in the log and to the user which options are not taken, and why.
    void TellSettingsProblems(const QJsonObject& options);
    // The notifications that need the worker.
    void ChangeConfiguration(const QJsonObject& params);

    /// The open document of a request's `textDocument`, or a TRequestError.
    TDocument DocumentOf(const QJsonObject& params) const;
    /// True when `r` is cancelled, or when the input has ended and its answer is due now.
    bool StopWaiting(const TRequest& r) const { return r.IsCancelled() || FEnding; }
    TPositionEncoding Encoding() const
    {
        return FUtf8 ? TPositionEncoding::Utf8 : TPositionEncoding::Utf16;
    }

    std::function<void(const std::string&)> FWrite, FLogLine;
    std::mutex FWriteLock;

    // Conduct, set on the reading thread.
    std::atomic<bool> FInitializeReceived{false};
    std::atomic<bool> FShutdown{false};
    std::atomic<bool> FExited{false};
    std::atomic<bool> FUtf8{false};
    // What the client's workspace edits can hold (set by initialize).
    bool FDocumentChanges = false, FRenameOperations = false;
    // Whether the client watches files for the server when asked (set by initialize).
    bool FWatchFiles = false;

    TDocumentStore FDocuments;
    std::unique_ptr<TLspWorkspace> FWorkspace;
    std::string FRoot;
    TLspSettings FSettings; // as the client last set them (worker thread)

    // The worker's queue, and the cancel flags of the requests not yet answered.
    struct TJob {
        TRequest Request;
        THandler Handler = nullptr;
        QJsonObject Notification;   // a configuration change, when Handler and Task are none
        std::function<void()> Task; // work that must come after the requests before it
    };
    std::mutex FQueueLock;
    std::condition_variable FQueueSignal;
    std::deque<TJob> FQueue;
    std::map<QString, std::shared_ptr<std::atomic<bool>>> FPending;
    std::atomic<bool> FStopping{false};
    // Set once nothing more is read: the worker ends when its queue is empty, and no wait of a
    // request may outlast the client.
    std::atomic<bool> FEnding{false};

    // The answers to the server's own requests to the client.
    std::mutex FAnswersLock;
    std::condition_variable FAnswerSignal;
    std::map<QString, QJsonObject> FAnswers;
    int FNextRequestId = 1;

    // The documents whose diagnostics are due, and when.
    std::mutex FDueLock;
    std::condition_variable FDueSignal;
    std::map<std::string, std::chrono::steady_clock::time_point> FDue;

    std::thread FWorker, FDiagnostics; // last: they start once everything else is there
};

/// Runs the server on a pair of file descriptors until `exit` or the end of the input; the
/// exit status. Logs go to `log`.
int RunLanguageServer(int input, int output, std::FILE* log);

} // namespace lsp

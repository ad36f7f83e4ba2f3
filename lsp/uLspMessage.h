#pragma once
// JSON-RPC 2.0 messages as the protocol uses them: a body turned into a request, a notification
// or a response (or the error answer it deserves), and the texts of the messages the server
// sends. A malformed message is rejected here, in one place. JSON through QtCore.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <string>
#include <string_view>

namespace lsp {

// The protocol's error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kServerNotInitialized = -32002;
inline constexpr int kRequestFailed = -32803;
inline constexpr int kRequestCancelled = -32800;

struct TIncoming {
    enum class TKind { Request, Notification, Response, Invalid };
    TKind Kind = TKind::Invalid;
    QJsonValue Id; ///< a request's or response's id (a number or a string); null when unknown
    QString Method;
    QJsonValue Params; ///< an object, an array or undefined
    QJsonObject Whole; ///< the message itself (a response's result or error)
    /// For an invalid message: the answer's code (kParseError, kInvalidRequest) and why.
    int ErrorCode = 0;
    QString ErrorMessage;
};

/// Reads one message body.
TIncoming ParseMessage(std::string_view body);

/// The bodies of what the server sends.
std::string ResultText(const QJsonValue& id, const QJsonValue& result);
std::string ErrorText(const QJsonValue& id, int code, const QString& message);
std::string NotificationText(const QString& method, const QJsonValue& params);
std::string RequestText(const QJsonValue& id, const QString& method, const QJsonValue& params);

/// A request id as text for logs and lookups ("7", "\"abc\"").
QString IdKey(const QJsonValue& id);

} // namespace lsp

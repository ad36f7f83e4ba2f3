/*
 * Turns JSON-RPC bodies into TIncoming values and builds the bodies sent back. ParseMessage checks
 * the envelope step by step and returns at the first fault, with the code and text for ErrorText
 * and the sender's id if it was usable. The functions hold no state.
 */
#include "uLspMessage.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace lsp {

namespace {

std::string Compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

TIncoming Invalid(int code, const QString& message, const QJsonValue& id = QJsonValue::Null)
{
    // Kind keeps its default, Invalid.
    TIncoming m;
    m.ErrorCode = code;
    m.ErrorMessage = message;
    m.Id = id;
    return m;
}

bool IsId(const QJsonValue& id)
{
    // Ids are integers or strings; a fraction is none.
    return id.isString() || (id.isDouble() && id.toDouble() == double(id.toInteger()));
}

} // namespace

TIncoming ParseMessage(std::string_view body)
{
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(body.data(), qsizetype(body.size())), &error);
    if (error.error != QJsonParseError::NoError)
        return Invalid(kParseError, "Parse error: " + error.errorString() + " at offset " +
                                        QString::number(error.offset));
    if (!document.isObject())
        return Invalid(kInvalidRequest, "Invalid request: a message is a JSON object");

    const QJsonObject object = document.object();
    const QJsonValue id = object.value("id");
    const bool hasId = object.contains("id");
    // Worked out before the other checks so that their error answers can carry the id. An unusable
    // id becomes null.
    const QJsonValue idOrNull = hasId && IsId(id) ? id : QJsonValue(QJsonValue::Null);
    if (object.value("jsonrpc") != QJsonValue("2.0"))
        return Invalid(kInvalidRequest, "Invalid request: \"jsonrpc\" must be \"2.0\"", idOrNull);
    // A null id passes here: with a method the message counts as a notification, without one it
    // can still be a response.
    if (hasId && !IsId(id) && !id.isNull())
        return Invalid(kInvalidRequest, "Invalid request: an id is a number or a string");

    TIncoming m;
    m.Whole = object;
    m.Id = idOrNull;
    if (!object.contains("method")) {
        // A response needs an id member and a result or an error; which of the two it is, the
        // caller reads from Whole.
        if (!hasId || !(object.contains("result") || object.contains("error")))
            return Invalid(kInvalidRequest, "Invalid request: no method", idOrNull);
        m.Kind = TIncoming::TKind::Response;
        return m;
    }
    const QJsonValue method = object.value("method");
    if (!method.isString())
        return Invalid(kInvalidRequest, "Invalid request: the method is not a string", idOrNull);
    const QJsonValue params = object.value("params");
    // Some clients send `"params": null` where they have none: taken as none.
    if (object.contains("params") && !params.isObject() && !params.isArray() && !params.isNull())
        return Invalid(kInvalidRequest, "Invalid request: params must be an object or an array",
                       idOrNull);
    m.Method = method.toString();
    // Null and absent params both end as undefined, so callers test for one case only.
    m.Params = params.isNull() ? QJsonValue(QJsonValue::Undefined) : params;
    m.Kind = hasId && !id.isNull() ? TIncoming::TKind::Request : TIncoming::TKind::Notification;
    return m;
}

std::string ResultText(const QJsonValue& id, const QJsonValue& result)
{
    // A null result is written as null, but an undefined one would drop the member, as QJsonObject
    // removes keys given undefined values.
    return Compact({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

std::string ErrorText(const QJsonValue& id, int code, const QString& message)
{
    return Compact({{"jsonrpc", "2.0"},
                    {"id", id},
                    {"error", QJsonObject{{"code", code}, {"message", message}}}});
}

std::string NotificationText(const QString& method, const QJsonValue& params)
{
    // Undefined params leave the member out of the text.
    return Compact({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

std::string RequestText(const QJsonValue& id, const QString& method, const QJsonValue& params)
{
    return Compact({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
}

QString IdKey(const QJsonValue& id)
{
    // The quotes keep the string "7" and the number 7 apart as lookup keys.
    if (id.isString())
        return "\"" + id.toString() + "\"";
    if (id.isDouble())
        return QString::number(id.toInteger());
    return "null";
}

} // namespace lsp

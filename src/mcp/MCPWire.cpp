/*
 * Builds the JSON-RPC messages the client sends and parses and checks what comes back, without
 * touching the network itself. A call takes an id from newRequestId(), wraps it with request() and
 * turns it into bytes with encode(); received bytes go through parse(), which hands back syntax
 * errors as data instead of throwing. The state kept between calls is the list of queued ids and
 * the worker pool.
 */
#include "mcp/MCPWire.h"

#include "base/Json.h"
#include "base/KeptPool.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QJsonDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace mcpwire {

// The version offered by initializeParams() is in the list, but the server may settle on another:
// an answer of "2025-03-26" is accepted too.
const QStringList& supportedVersions()
{
    static const QStringList versions{QStringLiteral("2025-11-25"), QStringLiteral("2025-06-18"),
                                      QStringLiteral("2025-03-26")};
    return versions;
}

namespace {
QStringList& queuedIds()
{
    static QStringList ids;
    return ids;
}
}  // namespace

QString newRequestId()
{
    // Queued ids go out first: after queueing "a" and "b", the calls give "a", "b" and then UUIDs.
    if (!queuedIds().isEmpty())
        return queuedIds().takeFirst();
    return json::idString(QUuid::createUuid());
}

// Replaces whatever is still queued instead of adding to it.
void queueRequestIdsForTesting(const QStringList& ids) { queuedIds() = ids; }

QJsonObject request(const QString& id, const QString& method, const QJsonObject& params)
{
    return QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("method"), method},
                       {QStringLiteral("params"), params}};
}

QJsonObject initializedNotification()
{
    return QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                       {QStringLiteral("method"), QStringLiteral("notifications/initialized")}};
}

QJsonObject replyTo(const QJsonObject& serverRequest)
{
    // The id is copied with its JSON type, because the server matches the reply on it: 7 must not
    // come back as "7".
    QJsonObject reply{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                      {QStringLiteral("id"), serverRequest.value(QStringLiteral("id"))}};
    if (serverRequest.value(QStringLiteral("method")).toString() == QLatin1String("ping"))
        reply.insert(QStringLiteral("result"), QJsonObject());
    else
        reply.insert(QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), -32601},
                                                          {QStringLiteral("message"), QStringLiteral("Method not supported")}});
    return reply;
}

QJsonObject initializeParams()
{
    // Qt gives an empty string when the application has set no version, hence the fallback.
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral("0.2");
    return QJsonObject{{QStringLiteral("protocolVersion"), protocolVersion},
                       {QStringLiteral("capabilities"), QJsonObject()},
                       {QStringLiteral("clientInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("halvex")},
                                                                  {QStringLiteral("title"), QStringLiteral("Tamsel")},
                                                                  {QStringLiteral("version"), version}}}};
}

QByteArray encode(const QJsonObject& message) { return QJsonDocument(message).toJson(QJsonDocument::Compact); }

bool supportedVersion(const QJsonObject& result)
{
    const QJsonValue version = result.value(QStringLiteral("protocolVersion"));
    // A missing version reads as undefined, which is not a string, and so counts as unsupported.
    return version.isString() && supportedVersions().contains(version.toString());
}

bool declaresTools(const QJsonObject& result)
{
    const QJsonValue capabilities = result.value(QStringLiteral("capabilities"));
    // An empty object is enough: "tools": {} passes, while "tools": true does not.
    return capabilities.isObject() && capabilities.toObject().value(QStringLiteral("tools")).isObject();
}

QThreadPool& workers()
{
    static QThreadPool* pool = keptpool::make(2);
    return *pool;
}

QCoro::Task<Parsed> parse(QByteArray bytes)
{
    // Captures nothing, and the bytes are moved into the task, so a worker thread touches nothing
    // in this coroutine's frame.
    const auto read = [](const QByteArray& bytes) {
        Parsed parsed;
        parsed.document = QJsonDocument::fromJson(bytes, &parsed.error);
        return parsed;
    };
    // 65,535 bytes are parsed right here without suspending; 65,536 go to the pool.
    if (bytes.size() < 65'536)
        co_return read(bytes);
    co_return co_await QtConcurrent::run(&workers(), read, std::move(bytes));
}

}  // namespace mcpwire

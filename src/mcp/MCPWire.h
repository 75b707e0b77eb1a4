#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

class QThreadPool;

// JSON-RPC 2.0 message shapes shared by both transports.
namespace mcpwire {

inline const QString protocolVersion = QStringLiteral("2025-11-25");
// Versions accepted in an initialize result.
const QStringList& supportedVersions();

// A fresh request id: an upper-case UUID.
QString newRequestId();
// For scripted test servers: the next ids handed out, in order.
void queueRequestIdsForTesting(const QStringList& ids);
QJsonObject request(const QString& id, const QString& method, const QJsonObject& params);
QJsonObject initializedNotification();
// The answer to a request from the server: ping gets {}, anything else -32601.
QJsonObject replyTo(const QJsonObject& serverRequest);
QJsonObject initializeParams();
QByteArray encode(const QJsonObject& message);

// A received message read as JSON; one of 64 KiB or more is read on a worker
// thread (a server's 2 MiB may hold a million values), the rest at once.
struct Parsed {
    QJsonDocument document;
    QJsonParseError error{};
};
QCoro::Task<Parsed> parse(QByteArray bytes);
// The threads that read what a server sent, kept for the whole process.
QThreadPool& workers();

// Whether an initialize result names a supported version and a tools capability object.
bool supportedVersion(const QJsonObject& result);
bool declaresTools(const QJsonObject& result);

}  // namespace mcpwire

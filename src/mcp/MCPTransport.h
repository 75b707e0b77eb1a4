#pragma once

#include "base/CancellationToken.h"
#include "mcp/MCPClient.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

// A remote MCP server over Streamable HTTP: every message is a POST to the
// endpoint, answered with one JSON body or an event stream (2 MiB at most).
// Redirects are refused; 401/403 become MCPAuthorizationError.
class MCPTransport : public MCPClient {
public:
    static constexpr qsizetype responseLimit = 2'097'152;
    // A request waits at most this long for more data, and lasts at most
    // resourceTimeoutMs in all; the DELETE that ends the session closeTimeoutMs.
    static constexpr int requestTimeoutMs = 60'000;
    static constexpr int resourceTimeoutMs = 90'000;
    static constexpr int closeTimeoutMs = 2'000;

    MCPTransport(QUrl endpoint, QString token, CancellationToken cancellation = CancellationToken::none());
    ~MCPTransport() override;

    QCoro::Task<> start() override;
    QCoro::Task<QJsonObject> call(QString method, QJsonObject params) override;
    QCoro::Task<> stop() override;

    const std::optional<QString>& version() const { return m_version; }
    const std::optional<QByteArray>& sessionId() const { return m_sessionId; }

private:
    QNetworkRequest makeRequest() const;
    // Handles one received message: the result when it answers id, nothing otherwise.
    QCoro::Task<std::optional<QJsonObject>> decode(QByteArray data, QString id);
    // POSTs a message whose answer must be 202 Accepted.
    QCoro::Task<> postAccepted(QJsonObject message);

    QUrl m_endpoint;
    QString m_token;
    CancellationToken m_cancellation;
    QNetworkAccessManager* m_manager = nullptr;
    std::optional<QString> m_version;
    std::optional<QByteArray> m_sessionId;
};

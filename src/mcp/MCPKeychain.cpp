#include "mcp/MCPKeychain.h"

#include "base/Errors.h"
#include "base/Json.h"
#include "platform/KeychainStatus.h"

#include <QStringDecoder>

QString MCPKeychain::read(const QUuid& id) const
{
    std::optional<QByteArray> data;
    try {
        data = m_keychain.read(service, json::idString(id));
    } catch (const KeychainFailure& failure) {
        throw WorkspaceError(QStringLiteral("未能从钥匙串读取 MCP 令牌（%1）。").arg(failure.status()));
    }
    if (!data)
        throw WorkspaceError(QStringLiteral("未能从钥匙串读取 MCP 令牌（%1）。").arg(keychainstatus::itemNotFound));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*data);
    if (decoder.hasError())
        throw WorkspaceError(QStringLiteral("未能从钥匙串读取 MCP 令牌（0）。"));
    return text;
}

void MCPKeychain::store(const QString& value, const QUuid& id) const
{
    try {
        m_keychain.write(service, json::idString(id), value.toUtf8());
    } catch (const KeychainFailure& failure) {
        throw WorkspaceError(QStringLiteral("未能更新钥匙串中的 MCP 令牌（%1）。").arg(failure.status()));
    }
}

void MCPKeychain::remove(const QUuid& id) const
{
    try {
        m_keychain.remove(service, json::idString(id));
    } catch (const KeychainFailure& failure) {
        if (failure.status() != keychainstatus::itemNotFound)
            throw WorkspaceError(QStringLiteral("未能移除 MCP 令牌（%1）。").arg(failure.status()));
    }
}

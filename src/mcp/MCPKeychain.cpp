/*
 * Stores one MCP secret per server id in the system keychain and turns keychain failures into
 * messages for the user. Reads and writes convert between QString and UTF-8 bytes; store() and
 * remove() also advance the per-id counter that changes() reports.
 */
#include "mcp/MCPKeychain.h"

#include "base/Errors.h"
#include "base/Json.h"
#include "platform/KeychainAdvice.h"
#include "platform/KeychainStatus.h"
#include "platform/KeychainThread.h"

#include <QStringDecoder>

QCoro::Task<QString> MCPKeychain::read(QUuid id) const
{
    std::optional<QByteArray> data;
    try {
        data = co_await keychainthread::read(m_keychain, service, json::idString(id));
    } catch (const KeychainFailure& failure) {
        throw WorkspaceError(QStringLiteral("未能从钥匙串读取 MCP 令牌。") + keychainadvice::of(failure.status()));
    }
    if (!data)
        throw WorkspaceError(QStringLiteral("钥匙串中没有此服务的 MCP 令牌，请重新填写令牌或重新连接。"));
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*data);
    if (decoder.hasError())
        throw WorkspaceError(QStringLiteral("钥匙串中的 MCP 令牌不是有效的文本，请重新填写令牌。"));
    co_return text;
}

QCoro::Task<> MCPKeychain::store(QString value, QUuid id)
{
    // Counted before the first suspension, so the count stays raised even when the write then
    // fails.
    ++m_changes[id];
    try {
        co_await keychainthread::write(m_keychain, service, json::idString(id), value.toUtf8());
    } catch (const KeychainFailure& failure) {
        throw WorkspaceError(QStringLiteral("无法把 MCP 令牌保存到钥匙串，此服务的更改未保存。") +
                             keychainadvice::of(failure.status()));
    }
}

QCoro::Task<> MCPKeychain::remove(QUuid id)
{
    ++m_changes[id];
    try {
        co_await keychainthread::remove(m_keychain, service, json::idString(id));
    } catch (const KeychainFailure& failure) {
        // An item that is already gone is the wanted result, so this status ends the call
        // normally.
        if (failure.status() != keychainstatus::itemNotFound)
            throw WorkspaceError(QStringLiteral("未能从钥匙串移除 MCP 令牌。") + keychainadvice::of(failure.status()));
    }
}

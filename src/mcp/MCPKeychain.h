#pragma once

#include "platform/Keychain.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QUuid>

// The keychain items of MCP server secrets: service "com.halvex.desktop.mcp",
// account = the server id in upper-case form. Every call runs on the
// keychain's thread and is awaited. Failures are WorkspaceErrors that say what
// went wrong and what to do (keychainadvice). Main thread only.
class MCPKeychain {
public:
    static inline const QString service = QStringLiteral("com.halvex.desktop.mcp");

    explicit MCPKeychain(Keychain& keychain) : m_keychain(keychain) {}

    // Throws when the item is missing, denied or not UTF-8.
    QCoro::Task<QString> read(QUuid id) const;
    // Throws "无法把 MCP 令牌保存到钥匙串，此服务的更改未保存。" and the advice.
    QCoro::Task<> store(QString value, QUuid id);
    // A missing item is fine; otherwise throws "未能从钥匙串移除 MCP 令牌。" and the advice.
    QCoro::Task<> remove(QUuid id);

    // Counts the writes and removals of id's item made so far, counted when
    // they are queued: a write prepared from an older count is stale, since
    // a later change is queued behind it or already done.
    quint64 changes(const QUuid& id) const { return m_changes.value(id); }

private:
    Keychain& m_keychain;
    QHash<QUuid, quint64> m_changes;
};

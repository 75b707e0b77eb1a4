#pragma once

#include "platform/Keychain.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>

// The keychain items of MCP server secrets: service "com.halvex.desktop.mcp",
// account = the server id in upper-case form. Failures are WorkspaceErrors
// that say what went wrong and what to do (keychainadvice).
class MCPKeychain {
public:
    static inline const QString service = QStringLiteral("com.halvex.desktop.mcp");

    explicit MCPKeychain(Keychain& keychain) : m_keychain(keychain) {}

    // Read on the keychain's thread. Throws when the item is missing, denied or not UTF-8.
    QCoro::Task<QString> read(QUuid id) const;
    // Throws "未能更新钥匙串中的 MCP 令牌。" and the advice.
    void store(const QString& value, const QUuid& id) const;
    // A missing item is fine; otherwise throws "未能从钥匙串移除 MCP 令牌。" and the advice.
    void remove(const QUuid& id) const;

private:
    Keychain& m_keychain;
};

#pragma once

#include "drive/DriveGrant.h"
#include "mcp/MCPServer.h"
#include "mcp/MCPTools.h"

#include <QCoroTask>
#include <QHash>
#include <QUuid>
#include <memory>

class MCPKeychain;

// The bearer value of a server signed in through the browser: the grant's
// access token, refreshed first (once for all callers) when it is due within
// MCPTools::grantMarginSeconds. A rotated grant is written back to the keychain.
class MCPGrantRefresh {
public:
    // hooks.refresh, when set, replaces PluginOAuth::refreshed.
    MCPGrantRefresh(MCPTools& tools, MCPKeychain& keychain, const MCPTools::PluginHooks& hooks);
    ~MCPGrantRefresh();

    // item is the server's stored keychain value, an encoded grant, read when
    // the keychain's count of the item's changes was changes.
    QCoro::Task<QString> credential(MCPServer server, QString item, quint64 changes);

private:
    struct Running;
    QCoro::Task<> run(std::shared_ptr<Running> refresh, MCPServer server, DriveGrant grant, quint64 changes);

    MCPTools& m_tools;
    MCPKeychain& m_keychain;
    const MCPTools::PluginHooks& m_hooks;
    QHash<QUuid, std::shared_ptr<Running>> m_running;
    // The grant each server's last refresh wrote back, with the entry's revision then: a caller that read
    // the stored grant before that refresh ended must not spend its rotated refresh token again.
    struct Renewed {
        QUuid revision;
        DriveGrant grant;
    };
    QHash<QUuid, Renewed> m_renewed;
};

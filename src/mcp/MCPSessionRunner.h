#pragma once

#include "base/CancellationToken.h"
#include "mcp/MCPServer.h"

#include <QCoroTask>
#include <QMultiHash>
#include <QUuid>
#include <functional>

class MCPClient;
class MCPGrantRefresh;
class MCPKeychain;
class MCPTools;

// One session with a server: the transport built for the record (a local
// program or the HTTP endpoint with its bearer), started, handed to a body and
// stopped on every path.
class MCPSessionRunner {
public:
    MCPSessionRunner(MCPTools& tools, MCPKeychain& keychain, MCPGrantRefresh& grants);

    QCoro::Task<> run(MCPServer server, std::function<QCoro::Task<>(MCPClient&)> body, CancellationToken token);
    // Ends every session with the server at once; each fails with "服务已删除。".
    void endSessions(const QUuid& server);
    // The bearer value of a remote server with a stored secret: the plain
    // token, or the access token of its sign-in grant.
    QCoro::Task<QString> credential(MCPServer server);

private:
    QCoro::Task<> session(MCPServer server, std::function<QCoro::Task<>(MCPClient&)> body, CancellationToken token);

    MCPTools& m_tools;
    MCPKeychain& m_keychain;
    MCPGrantRefresh& m_grants;
    // The token of each session under way, by server.
    QMultiHash<QUuid, CancellationToken> m_live;
};

#pragma once

#include "base/CancellationToken.h"
#include "mcp/MCPServer.h"

#include <QCoroTask>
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
    // The bearer value of a remote server with a stored secret: the plain
    // token, or the access token of its sign-in grant.
    QCoro::Task<QString> credential(MCPServer server);

private:
    MCPTools& m_tools;
    MCPKeychain& m_keychain;
    MCPGrantRefresh& m_grants;
};

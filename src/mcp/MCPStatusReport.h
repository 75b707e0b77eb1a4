#pragma once

#include "base/CancellationToken.h"
#include "mcp/MCPServer.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class MCPTools;

// The reports of the registry: the stored configuration, and every enabled
// server checked live. A live check records the tools it holds back.
class MCPStatusReport {
public:
    explicit MCPStatusReport(MCPTools& tools);

    static QString configuration(const QList<MCPServer>& servers);
    // Throws only Cancelled.
    QCoro::Task<QString> connection(CancellationToken token);

private:
    QCoro::Task<QString> checkLine(MCPServer server, CancellationToken token);

    MCPTools& m_tools;
};

#pragma once

#include "base/Access.h"
#include "base/CancellationToken.h"
#include "base/ToolCallbacks.h"
#include "mcp/MCPFunction.h"
#include "mcp/MCPServer.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

class MCPTools;

// The enabled servers' available tools as the model sees them: function
// names, definitions, relevance to a message, and the approved call.
class MCPModelBridge {
public:
    explicit MCPModelBridge(MCPTools& tools);

    // "mcp_" + sanitised name + "_" + 20 hex digits of SHA-256("<ID>:<name>").
    static QString functionName(const QUuid& server, const QString& tool);

    QJsonArray definitions() const;
    bool handles(const QString& name) const;
    bool relevant(const QString& text) const;
    // Calls one exposed tool after approval (not in full access) and returns its bounded text.
    QCoro::Task<QString> perform(QString name, QJsonObject arguments, Access mode, ApproveCallback approve,
                                 CancellationToken token);

private:
    struct Exposed {
        QString name;
        MCPServer server;
        MCPFunction function;
    };
    QList<Exposed> exposed() const;

    MCPTools& m_tools;
};

#pragma once

#include "base/Access.h"
#include "base/CancellationToken.h"
#include "base/ToolCallbacks.h"
#include "mcp/MCPDefinitionCache.h"
#include "mcp/MCPFunction.h"
#include "mcp/MCPServer.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <optional>

class MCPTools;

// The enabled servers' available tools as the model sees them: function
// names, definitions, relevance to a message, and the approved call.
class MCPModelBridge {
public:
    explicit MCPModelBridge(MCPTools& tools);

    // "mcp_" + sanitised name + "_" + 20 hex digits of SHA-256("<ID>:<name>").
    static QString functionName(const QUuid& server, const QString& tool);

    QJsonArray definitions() const;
    // The function names of the available tools, whether or not their schema is offered.
    QSet<QString> exposedNames() const;
    // The gateway form of one of definitions(); none for any other definition.
    std::optional<QJsonObject> gatewayForm(const QJsonObject& definition) const;
    bool handles(const QString& name) const;
    bool relevant(const QString& text) const;
    // Starts making the converted listings of the registry as it stands now.
    void prepare();
    // Calls one exposed tool after approval (not in full access) and returns its bounded text.
    QCoro::Task<QString> perform(QString name, QJsonObject arguments, Access mode, ApproveCallback approve,
                                 CancellationToken token);

private:
    // One available tool of an enabled server: its stored server (valid until
    // the registry next changes) and its place in the converted listing.
    struct Exposed {
        const MCPServer* server;
        std::shared_ptr<const MCPDefinitionCache::Listing> listing;
        qsizetype index;

        const MCPFunction& function() const { return listing->tools.at(index); }
        const MCPDefinitionCache::Tool& converted() const { return listing->converted.at(index); }
    };
    QList<Exposed> exposed() const;
    // The available tool of that function name.
    std::optional<Exposed> exposedAs(const QString& function) const;

    MCPTools& m_tools;
    mutable MCPDefinitionCache m_cache;
};

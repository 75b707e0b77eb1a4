#pragma once

#include "mcp/MCPServer.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

// The model-facing form of every tool of each server's last listing, made once
// a listing (rather than at every request): made on a pool thread when a
// listing arrives or changes, on the caller when asked for before that, and
// dropped when its server is removed or switched off. Main thread only.
class MCPDefinitionCache {
public:
    struct Tool {
        QString function;   // the model-facing name
        QString lowerName;  // the tool's own name, lower-cased
        // None when the schema is not a JSON object.
        std::optional<QJsonObject> definition;
        // The definition as a Gemini model behind a gateway gets it.
        std::optional<QJsonObject> gateway;
    };
    struct Listing {
        QUuid id;
        QString name;
        QList<MCPFunction> tools;
        QString lowerName;
        QList<Tool> converted;  // one per tool, in the same order
        QHash<QString, qsizetype> byFunction;  // a function name's place in converted
    };

    // The kept form of server's listing, made here when none matches it.
    std::shared_ptr<const Listing> of(const MCPServer& server);
    // Starts making the listings of the enabled servers not kept yet, and
    // drops those of servers gone or switched off. owner guards the cache
    // from the pool's answer.
    void prepare(const QList<MCPServer>& servers, QPointer<QObject> owner);

private:
    static bool matches(const Listing& listing, const MCPServer& server);
    static std::shared_ptr<const Listing> convert(QUuid id, QString name, QList<MCPFunction> tools);
    QCoro::Task<> make(QPointer<QObject> owner, QUuid id, QString name, QList<MCPFunction> tools);

    QHash<QUuid, std::shared_ptr<const Listing>> m_kept;
    // What is being made on the pool, by server: its name and tools.
    QHash<QUuid, std::pair<QString, QList<MCPFunction>>> m_making;
};

/*
 * Converts each server's tools into the JSON definitions a model is given and keeps the result by
 * server id. prepare compares the enabled servers with what is kept and starts pool conversions
 * for changed listings; make stores each answer if it is still wanted. of returns the kept form or
 * converts at once on the caller. m_making records which name and tools are expected for a server,
 * and that record decides whether a late answer is stored or dropped.
 */
#include "mcp/MCPDefinitionCache.h"

#include "base/Async.h"
#include "mcp/MCPModelBridge.h"
#include "mcp/MCPParameterSchema.h"
#include "trace/GatewayFileRecovery.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Gives nothing for broken JSON and for valid JSON that is not an object, such as an array. The
// tool then stays in the listing without a definition.
std::optional<QJsonObject> parsedSchema(const QByteArray& schema)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(schema, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

}  // namespace

bool MCPDefinitionCache::matches(const Listing& listing, const MCPServer& server)
{
    // The id is not compared, since callers look the listing up by it. Lists that share their data
    // compare equal without a look at their elements.
    return listing.name == server.name && listing.tools == server.tools;
}

std::shared_ptr<const MCPDefinitionCache::Listing> MCPDefinitionCache::convert(QUuid id, QString name,
                                                                               QList<MCPFunction> tools)
{
    auto listing = std::make_shared<Listing>();
    listing->id = id;
    listing->name = name;
    listing->lowerName = name.toLower();
    listing->converted.reserve(tools.size());
    // Read only: the list stays shared with the registry's, so later looks compare no schemas.
    for (const MCPFunction& tool : std::as_const(tools)) {
        Tool out;
        out.function = MCPModelBridge::functionName(id, tool.name);
        out.lowerName = tool.name.toLower();
        if (const std::optional<QJsonObject> schema = parsedSchema(tool.schema)) {
            const QJsonObject function{
                {QStringLiteral("name"), out.function},
                {QStringLiteral("description"), name + QStringLiteral(" · ") + tool.name + QLatin1Char('\n') + tool.description},
                {QStringLiteral("parameters"), MCPParameterSchema::normalized(*schema, false)},
            };
            out.definition =
                QJsonObject{{QStringLiteral("type"), QStringLiteral("function")}, {QStringLiteral("function"), function}};
            out.gateway = GatewayFileRecovery::compatible(*out.definition, [](const QJsonObject& parameters) {
                return MCPParameterSchema::normalized(parameters, true);
            });
        }
        // Taken before the append, so the size is the index the tool is about to get: 0 for the
        // first. If two tools yield the same function name, the later one wins.
        listing->byFunction.insert(out.function, listing->converted.size());
        listing->converted.append(out);
    }
    listing->tools = std::move(tools);
    return listing;
}

std::shared_ptr<const MCPDefinitionCache::Listing> MCPDefinitionCache::of(const MCPServer& server)
{
    const auto kept = m_kept.constFind(server.id);
    if (kept != m_kept.constEnd() && matches(**kept, server))
        return *kept;
    std::shared_ptr<const Listing> made = convert(server.id, server.name, server.tools);
    m_kept.insert(server.id, made);
    // Withdraws the expectation, so a pool conversion still under way finds no record and drops
    // its answer.
    m_making.remove(server.id);
    return made;
}

void MCPDefinitionCache::prepare(const QList<MCPServer>& servers, QPointer<QObject> owner)
{
    // Both maps are built afresh from the servers given. One that is missing or disabled is not
    // carried over, which is how its entries are dropped.
    QHash<QUuid, std::shared_ptr<const Listing>> kept;
    QHash<QUuid, std::pair<QString, QList<MCPFunction>>> making;
    for (const MCPServer& server : servers) {
        if (!server.enabled)
            continue;
        const auto found = m_kept.constFind(server.id);
        if (found != m_kept.constEnd() && matches(**found, server)) {
            // An equal list held apart is shared from now on, so later looks compare no schemas.
            if ((*found)->tools.constBegin() == server.tools.constBegin()) {
                kept.insert(server.id, *found);
            } else {
                // Callers may still hold the kept listing, so a copy gets the new list and the old
                // one stays unchanged.
                auto shared = std::make_shared<Listing>(**found);
                shared->tools = server.tools;
                kept.insert(server.id, std::move(shared));
            }
            continue;
        }
        const auto under = m_making.constFind(server.id);
        // The same name and tools are already being converted, so no second conversion is
        // launched.
        const bool started = under != m_making.constEnd() && under->first == server.name && under->second == server.tools;
        making.insert(server.id, {server.name, server.tools});
        if (!started && !server.tools.isEmpty())
            async::launch(make(owner, server.id, server.name, server.tools));
    }
    m_kept = std::move(kept);
    m_making = std::move(making);
}

// The owner holds this cache: once it is gone, nothing here is touched.
QCoro::Task<> MCPDefinitionCache::make(QPointer<QObject> owner, QUuid id, QString name, QList<MCPFunction> tools)
{
    // convert is static and gets its arguments by value, so the pool thread never reads the
    // cache's members.
    std::shared_ptr<const Listing> made = co_await QtConcurrent::run(convert, id, name, tools);
    if (!owner)
        co_return;
    const auto under = m_making.constFind(id);
    // The listing may have changed, or its server gone, during the conversion. Only the answer to
    // the latest record is stored.
    if (under == m_making.constEnd() || under->first != name || under->second != tools)
        co_return;
    m_making.erase(under);
    m_kept.insert(id, std::move(made));
}

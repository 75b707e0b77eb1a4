/*
 * Holds the rule for which tools are offered, and the JSON form of a configured server. toJson()
 * and fromJson() share one set of keys, so a key changed on one side has to change on the other or
 * stored records stop loading. Decoding fills a record field by field and throws at the first bad
 * one, so a caller gets a complete record or none. availableTools() works on the stored tools
 * alone and asks the server nothing.
 */
#include "mcp/MCPServer.h"

#include "base/Json.h"

QList<MCPFunction> MCPServer::availableTools() const
{
    QList<MCPFunction> out;
    if (!enabled)
        return out;
    // Without a staleToolNames value nothing is held back. With tools a, b, c and b in
    // staleToolNames, the result is a, c.
    for (const auto& tool : tools)
        if (!staleToolNames || !staleToolNames->contains(tool.name))
            out.append(tool);
    return out;
}

static QJsonArray stringArray(const QStringList& list)
{
    QJsonArray array;
    for (const auto& item : list)
        array.append(item);
    return array;
}

static QStringList readStrings(const QJsonArray& array, const QString& key)
{
    QStringList out;
    for (qsizetype i = 0; i < array.size(); ++i) {
        // toString() would turn a number or null into an empty string unnoticed, hence the type
        // check. A bad third entry under arguments is reported at arguments[2].
        if (!array.at(i).isString())
            throw JsonDecodeError(QStringLiteral("expected a string"), QStringLiteral("%1[%2]").arg(key).arg(i));
        out.append(array.at(i).toString());
    }
    return out;
}

QJsonObject MCPServer::toJson() const
{
    QJsonObject object;
    json::putId(object, QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("endpoint"), endpoint.toString(QUrl::FullyEncoded));
    object.insert(QStringLiteral("enabled"), enabled);
    object.insert(QStringLiteral("hasToken"), hasToken);
    json::putId(object, QStringLiteral("revision"), revision);
    object.insert(QStringLiteral("tools"), json::encodeArray(tools, [](const MCPFunction& f) { return f.toJson(); }));
    json::putOpt(object, QStringLiteral("browserGrant"), browserGrant);
    // No value writes no key, while an empty list is written as [].
    if (arguments)
        object.insert(QStringLiteral("arguments"), stringArray(*arguments));
    json::putOpt(object, QStringLiteral("discovered"), discovered);
    if (staleToolNames)
        object.insert(QStringLiteral("staleToolNames"), stringArray(*staleToolNames));
    return object;
}

MCPServer MCPServer::fromJson(const QJsonValue& value)
{
    const QJsonObject object = json::requireObjectValue(value);
    MCPServer server;
    server.id = json::requireId(object, QStringLiteral("id"));
    server.name = json::requireString(object, QStringLiteral("name"));
    const QString endpoint = json::requireString(object, QStringLiteral("endpoint"));
    // StrictMode keeps QUrl from mending malformed text. A string without a scheme, such as
    // host/mcp, counts as relative and is refused, because the scheme decides between a local
    // program and a remote endpoint.
    server.endpoint = QUrl(endpoint, QUrl::StrictMode);
    if (!server.endpoint.isValid() || server.endpoint.isRelative())
        throw JsonDecodeError(QStringLiteral("not an absolute URL"), QStringLiteral("endpoint"));
    server.enabled = json::requireBool(object, QStringLiteral("enabled"));
    server.hasToken = json::requireBool(object, QStringLiteral("hasToken"));
    server.revision = json::requireId(object, QStringLiteral("revision"));
    server.tools = json::within(QStringLiteral("tools"), [&] {
        return json::decodeArray<MCPFunction>(json::requireArray(object, QStringLiteral("tools")), MCPFunction::fromJson);
    });
    server.browserGrant = json::optBool(object, QStringLiteral("browserGrant"));
    if (auto array = json::optArray(object, QStringLiteral("arguments")))
        server.arguments = readStrings(*array, QStringLiteral("arguments"));
    server.discovered = json::optBool(object, QStringLiteral("discovered"));
    if (auto array = json::optArray(object, QStringLiteral("staleToolNames")))
        server.staleToolNames = readStrings(*array, QStringLiteral("staleToolNames"));
    return server;
}

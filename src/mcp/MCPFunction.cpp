/*
 * Writes a tool to JSON and reads it back, carrying the schema as Base64 so that its exact bytes
 * return.
 */
#include "mcp/MCPFunction.h"

#include "base/Json.h"

QJsonObject MCPFunction::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("description"), description);
    object.insert(QStringLiteral("schema"), QString::fromLatin1(schema.toBase64()));
    return object;
}

MCPFunction MCPFunction::fromJson(const QJsonValue& value)
{
    const QJsonObject object = json::requireObjectValue(value);
    MCPFunction function;
    function.name = json::requireString(object, QStringLiteral("name"));
    function.description = json::requireString(object, QStringLiteral("description"));
    const QString encoded = json::requireString(object, QStringLiteral("schema"));
    // By default Qt skips characters outside the Base64 alphabet, and a damaged schema would
    // decode to other bytes. With this option decoding fails instead and the error below is
    // thrown.
    auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw JsonDecodeError(QStringLiteral("not Base64"), QStringLiteral("schema"));
    function.schema = *decoded;
    return function;
}

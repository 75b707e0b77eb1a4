#include "mcp/MCPToolListing.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "mcp/MCPClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

constexpr int kMaxTools = 512;
constexpr qsizetype kMaxSchemaBytes = 2'097'152;
constexpr int kMaxCursors = 64;

const QString kInvalidTool = QStringLiteral("服务返回了重复名称或无效工具定义。");

}  // namespace

QCoro::Task<QList<MCPFunction>> MCPToolListing::fetch(MCPClient& client, std::function<void()> validate)
{
    validate();
    QList<MCPFunction> result;
    QSet<QString> names;
    QSet<QString> cursors;
    qsizetype schemaBytes = 0;
    QJsonObject params;
    const QString listMethod = QStringLiteral("tools/list");
    while (true) {
        const QJsonObject page = co_await client.call(listMethod, params);
        const QJsonValue tools = page.value(QStringLiteral("tools"));
        bool listed = tools.isArray();
        for (const QJsonValue& entry : tools.toArray())
            listed = listed && entry.isObject();
        if (!listed)
            throw WorkspaceError(QStringLiteral("服务没有返回工具列表。"));
        for (const QJsonValue& entry : tools.toArray()) {
            const QJsonObject tool = entry.toObject();
            const QJsonValue nameValue = tool.value(QStringLiteral("name"));
            const QString name = nameValue.toString();
            const qsizetype nameBytes = text::utf8Size(name);
            if (!nameValue.isString() || nameBytes < 1 || nameBytes > 256 || names.contains(name))
                throw WorkspaceError(kInvalidTool);
            const QJsonValue schemaValue = tool.value(QStringLiteral("inputSchema"));
            if (!schemaValue.isObject()
                || schemaValue.toObject().value(QStringLiteral("type")) != QJsonValue(QStringLiteral("object")))
                throw WorkspaceError(kInvalidTool);
            const QByteArray schema = QJsonDocument(schemaValue.toObject()).toJson(QJsonDocument::Compact);
            schemaBytes += schema.size();
            if (result.size() >= kMaxTools || schemaBytes > kMaxSchemaBytes)
                throw WorkspaceError(QStringLiteral("此服务的工具列表超过客户端容量。"));
            names.insert(name);
            MCPFunction function;
            function.name = name;
            function.description = text::graphemePrefix(tool.value(QStringLiteral("description")).toString(), 1200);
            function.schema = schema;
            result.append(function);
        }
        const QJsonValue cursorValue = page.value(QStringLiteral("nextCursor"));
        const QString cursor = cursorValue.toString();
        if (!cursorValue.isString() || cursor.isEmpty())
            co_return result;
        if (cursors.size() >= kMaxCursors || cursors.contains(cursor))
            throw WorkspaceError(QStringLiteral("服务返回了无效的分页游标。"));
        cursors.insert(cursor);
        params = QJsonObject{{QStringLiteral("cursor"), cursor}};
        validate();
    }
}

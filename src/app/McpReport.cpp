/*
 * Words the MCP check's answer from the stored server list, counting entries without contacting
 * any.
 */
#include "app/McpReport.h"

#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

QString mcpConnectionReport(const UserDefaults& defaults)
{
    const auto stored = defaults.data(QStringLiteral("Halvex.mcpServers.v1"));
    const QJsonArray servers = stored ? QJsonDocument::fromJson(*stored).array() : QJsonArray();
    // A missing value, broken JSON and a non-array all arrive here as an empty list.
    if (servers.isEmpty())
        return QStringLiteral("没有配置 MCP 服务。可在「技能与插件」中添加服务。");
    return QStringLiteral("已配置 ") + QString::number(servers.size()) +
           QStringLiteral(" 个 MCP 服务；此版本尚不能实时检查 MCP 连接。");
}

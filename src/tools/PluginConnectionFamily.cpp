/*
 * Offers one tool that connects a catalog plugin: look up the id, ask the user, connect, then
 * report the plugin's name.
 */
#include "tools/PluginConnectionFamily.h"

#include "base/Errors.h"
#include "mcp/CatalogPlugin.h"
#include "mcp/MCPTools.h"
#include "tools/ToolHost.h"
#include "tools/ToolSchemas.h"

QList<SlottedSchema> PluginConnectionFamily::definitions(const ToolListRequest&) const
{
    return {{ToolSlot::pluginConnection, toolschemas::connectPlugin()}};
}

QCoro::Task<QString> PluginConnectionFamily::perform(ToolCall& call)
{
    // The id exactly as given: no trimming, no case folding.
    const QJsonValue argument = call.arguments().value(QStringLiteral("plugin"));
    const std::optional<CatalogPlugin> plugin =
        argument.isString() ? CatalogPlugin::find(argument.toString()) : std::nullopt;
    // An id that is no string and one not in the catalog end alike, before the user is asked
    // anything.
    if (!plugin)
        throw WorkspaceError(QStringLiteral("未找到此插件。"));
    co_await call.host.approve(call.context, QStringLiteral("连接 ") + plugin->name,
                               QStringLiteral("允许 Tamsel 发起插件连接。需要登录时将在默认浏览器中授权。"),
                               QStringLiteral("puzzlepiece.extension"));
    // Must stay after the approval: an exception from approve ends the call with nothing
    // connected.
    co_await m_tools.connectPlugin(*plugin, false, {}, call.context.cancellation);
    co_return plugin->name + QStringLiteral(" 已连接。");
}

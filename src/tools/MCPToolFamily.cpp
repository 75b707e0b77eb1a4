/*
 * Passes the model's MCP calls on to the registry, which supplies names, schemas and gateway forms
 * and carries out the call. This family adds the host's approval, the turn's cancellation and the
 * step shown afterwards.
 */
#include "tools/MCPToolFamily.h"

#include "mcp/MCPTools.h"
#include "store/RunStatus.h"
#include "tools/ToolHost.h"

bool MCPToolFamily::handles(const QString& name) const
{
    return m_registry.handles(name);
}

QList<SlottedSchema> MCPToolFamily::definitions(const ToolListRequest& request) const
{
    QList<SlottedSchema> list;
    // The catalogue keeps none of them in these lists.
    if (!request.includeMCP || request.standaloneArtifact)
        return list;
    for (const QJsonValue& schema : m_registry.definitions())
        list.append({ToolSlot::mcp, schema.toObject()});
    return list;
}

std::optional<QJsonObject> MCPToolFamily::gatewayForm(const QJsonObject& definition) const
{
    return m_registry.gatewayForm(definition);
}

QCoro::Task<QString> MCPToolFamily::perform(ToolCall& call)
{
    // The approve callback keeps this pointer while the registry call is suspended, so the call
    // must live until it ends.
    ToolCall* current = &call;
    ApproveCallback approve = [current](QString action, QString target, QString icon) {
        return current->host.approve(current->context, std::move(action), std::move(target), std::move(icon));
    };
    const QString text =
        co_await m_registry.perform(call.name(), call.arguments(), call.mode(), approve, call.context.cancellation);
    // An exception from the registry skips this line, and the step stays as it was.
    call.host.updateRun(call.context, runstatus::running, QStringLiteral("已调用 MCP 工具"));
    co_return text;
}

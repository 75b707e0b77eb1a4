/*
 * Offers the Drive search only while the plugin yields a definition, and lets the plugin raise the
 * host's approval card during a search.
 */
#include "tools/DriveSearchFamily.h"

#include "store/RunStatus.h"
#include "tools/ToolHost.h"

QList<SlottedSchema> DriveSearchFamily::definitions(const ToolListRequest&) const
{
    if (const std::optional<QJsonObject> schema = m_plugin.definitionIfEnabled())
        return {{ToolSlot::driveSearch, *schema}};
    return {};
}

QCoro::Task<QString> DriveSearchFamily::perform(ToolCall& call)
{
    // The lambda keeps this pointer, so call must outlive the search; the plugin awaits the card's
    // task itself.
    ToolCall* current = &call;
    DriveChatPlugin::Approve approve = [current](QString action, QString target, QString icon) {
        return current->host.approve(current->context, std::move(action), std::move(target), std::move(icon));
    };
    const QString text = co_await m_plugin.perform(call.arguments(), call.mode(), approve, call.context.cancellation);
    call.host.updateRun(call.context, runstatus::running, QStringLiteral("已搜索 Google Drive"));
    co_return text;
}

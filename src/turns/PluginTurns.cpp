/*
 * Recognises a message that asks to connect a catalog plugin and answers it with a special turn.
 * The classifier stage records the plugin from the text alone, while the special turn tests the
 * whole queued message through requestedPlugin before it offers any work. That work shows an
 * activity line, awaits the connection and appends a short confirmation.
 */
#include "turns/PluginTurns.h"

#include "mcp/MCPTools.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "turns/TurnLifecycle.h"

#include <QPointer>

namespace pluginturns {

namespace {

QCoro::Task<> connect(QPointer<Workspace> store, QPointer<MCPTools> tools, CatalogPlugin plugin, QueuedTurn turn,
                      RunContext context)
{
    if (!store || !tools)
        co_return;
    WorkspaceSessions& sessions = store->sessions();
    sessions.of(context).flushStreamFrame(true);
    StreamFrame frame = sessions.of(context).runFrame();
    frame.activity = QStringLiteral("正在连接 ") + plugin.name + QStringLiteral("…");
    sessions.of(context).setRunFrame(frame);
    co_await tools->connectPlugin(plugin, false, {}, context.cancellation);
    // A run stopped during the connection ends here, so no confirmation is added for it.
    context.cancellation.throwIfCancelled();
    if (!store)
        co_return;
    store->append(Message::make(false, plugin.name + QStringLiteral(" 已连接。")), turn.conversation, context);
}

}  // namespace

// Gives a plugin only for a bare text message. A command, images, or a request text that differs
// from the shown text mean the message carries more than the connection, so it is left to other
// handling.
std::optional<CatalogPlugin> requestedPlugin(const QueuedTurn& turn)
{
    const Message& message = turn.message;
    if (turn.command || (message.images() && !message.images()->isEmpty())
        || (message.requestText() && *message.requestText() != message.text))
        return std::nullopt;
    return CatalogPlugin::connectionRequest(message.text);
}

void install(TurnLifecycle& turns, MCPTools& tools)
{
    turns.classifier().add(TurnClassifier::Stage::pluginRequest, [](const TurnText& text, TurnClassification& result) {
        if (const std::optional<CatalogPlugin> plugin = CatalogPlugin::connectionRequest(text.text))
            result.pluginRequest = QJsonObject{{QStringLiteral("id"), plugin->id}, {QStringLiteral("name"), plugin->name}};
    });
    QPointer<Workspace> store(&turns.workspace());
    QPointer<MCPTools> registry(&tools);
    turns.addSpecialTurn(SpecialTurn{
        QStringLiteral("pluginConnection"),
        {},
        [store, registry](const QueuedTurn& turn, const std::optional<ModelChoice>&) -> SessionWork {
            // The model choice is ignored, so the connection can be offered when no model is
            // chosen.
            const std::optional<CatalogPlugin> plugin = requestedPlugin(turn);
            if (!plugin)
                return {};
            return [store, registry, plugin = *plugin, turn](RunContext context) {
                return connect(store, registry, plugin, turn, std::move(context));
            };
        },
    });
}

}  // namespace pluginturns

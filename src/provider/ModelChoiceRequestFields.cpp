/*
 * Translates reasoning preferences into the JSON fields that the connection's provider expects.
 * Unsupported fast mode or effort is refused first, so the code after the checks only has to
 * choose field names and spellings. Automatic effort sends no level at all, and SiliconFlow builds
 * its own object.
 */
#include "provider/ModelChoice.h"

#include "base/Errors.h"
#include "provider/SiliconFlowReasoning.h"

QJsonObject ModelChoice::requestFields(const ReasoningPreferences& preferences) const
{
    const ReasoningEffort level = preferences.effort;
    // The same text that explains the unavailable mode to the user serves as the error.
    if (preferences.fastMode && fastModeAvailability() == FastModeAvailability::unavailable)
        throw WorkspaceError(fastModeDetail());
    if (!supportsReasoningEffort(level))
        throw WorkspaceError(QStringLiteral("当前模型不支持「") + reasoningeffort::label(level) + QStringLiteral("」思考强度，请选择其他档位。"));
    QJsonObject fields;
    if (preferences.fastMode)
        fields.insert(QStringLiteral("service_tier"), QStringLiteral("priority"));
    const ChatProvider family = connection.chatProvider();
    if (level == ReasoningEffort::automatic) {
        // Thinking is switched off only on request and where the model allows it; otherwise
        // automatic leaves the choice to the service.
        if (preferences.suppressAutomaticThinking && !connection.isOfficialEngine() &&
            (family == ChatProvider::siliconFlow || family == ChatProvider::other) &&
            (siliconflow::canSuppressAutomaticThinking(model) || siliconflow::parameters(ReasoningEffort::low, model)))
            fields.insert(QStringLiteral("enable_thinking"), false);
        return fields;
    }
    // Returning a separate object loses nothing: fields is still empty, since fast mode on this
    // provider has already thrown above.
    if (family == ChatProvider::siliconFlow)
        return siliconflow::fields(level, model);
    if (family == ChatProvider::deepSeek)
        fields.insert(QStringLiteral("thinking"), QJsonObject{{QStringLiteral("type"), QStringLiteral("enabled")}});
    QString effort;
    switch (level) {
    case ReasoningEffort::low: effort = QStringLiteral("low"); break;
    case ReasoningEffort::medium: effort = QStringLiteral("medium"); break;
    case ReasoningEffort::high: effort = QStringLiteral("high"); break;
    // The top level has two spellings. On an OpenAI connection "gpt-5.6-luna" is sent "max" and
    // "gpt-5.2" is sent "xhigh"; a gateway gets "max" only for DeepSeek V4 models.
    case ReasoningEffort::maximum:
        if (family == ChatProvider::deepSeek)
            effort = QStringLiteral("max");
        else if (family == ChatProvider::other)
            effort = isDeepSeekV4() ? QStringLiteral("max") : QStringLiteral("xhigh");
        else {
            const QString id = normalizedModel();
            effort = id.startsWith(QStringLiteral("gpt-6")) || maxEffortModels().contains(id) ? QStringLiteral("max")
                                                                                            : QStringLiteral("xhigh");
        }
        break;
    // Already returned above; listed so that the switch names every level.
    case ReasoningEffort::automatic: break;
    }
    fields.insert(QStringLiteral("reasoning_effort"), effort);
    return fields;
}

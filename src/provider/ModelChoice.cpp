/*
 * Decides from the model id and the connection which reasoning efforts and which priority
 * processing may be asked for. OpenAI ids are lower-cased, stripped of a date suffix and matched
 * against sets and prefixes, while gateway ids are matched by the last part of the name. The
 * support queries feed the two methods that derive new preferences: one fills in an effort when
 * the stored one is automatic, the other picks settings for a turn that hit its thinking limit.
 * Nothing here changes the choice itself.
 */
#include "provider/ModelChoice.h"

#include "provider/SiliconFlowReasoning.h"

#include <QRegularExpression>

// An id added here also becomes a fast model, gains the speed estimate and is sent "max" instead
// of "xhigh" by requestFields.
const QSet<QString>& ModelChoice::maxEffortModels()
{
    static const QSet<QString> set{QStringLiteral("gpt-5.6"), QStringLiteral("gpt-5.6-sol"), QStringLiteral("gpt-5.6-terra"),
                                   QStringLiteral("gpt-5.6-luna")};
    return set;
}

const QSet<QString>& ModelChoice::fastModels()
{
    // Filled once, on first use, starting from a copy of maxEffortModels so that the two sets
    // cannot drift apart.
    static const QSet<QString> set = [] {
        QSet<QString> s = maxEffortModels();
        for (const char* id : {"gpt-5.5", "gpt-5.4", "gpt-5.4-mini", "gpt-5.2", "gpt-5.1", "gpt-5", "gpt-5-mini", "gpt-5.1-codex",
                               "gpt-5-codex", "gpt-4.1", "gpt-4.1-mini", "gpt-4.1-nano", "gpt-4o", "gpt-4o-mini", "o3", "o4-mini"})
            s.insert(QString::fromLatin1(id));
        return s;
    }();
    return set;
}

QString ModelChoice::normalizedModel() const
{
    // Anchored at the end, so a date elsewhere in the id stays. "GPT-5.1-2025-11-13" becomes
    // "gpt-5.1" and shares the set entries of the undated id.
    static const QRegularExpression dated(QStringLiteral("-[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    QString id = model.toLower();
    return id.remove(dated);
}

bool ModelChoice::isDeepSeekV4() const
{
    const QString segment = siliconflow::lastSegment(model);
    // Cuts off a variant after a colon: a segment "deepseek-v4:free" leaves "deepseek-v4". An
    // empty segment gives no pieces, hence an empty head and a false result.
    const QStringList pieces = segment.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString head = pieces.isEmpty() ? QString() : pieces.first();
    // The separator is part of the prefix, so "deepseek-v4-pro" matches and "deepseek-v40" does
    // not.
    return head == QStringLiteral("deepseek-v4") || head.startsWith(QStringLiteral("deepseek-v4-")) ||
        head.startsWith(QStringLiteral("deepseek-v4."));
}

bool ModelChoice::isGatewayReasoningModel() const
{
    const QString segment = siliconflow::lastComponent(model);
    // Exclusions go first because they overlap the families below: "qwen3-embedding" begins with a
    // reasoning family but is ruled out by "embed".
    for (const char* word : {"embed", "rerank", "non-thinking", "nonthinking", "non_thinking", "no-thinking", "vl-instruct",
                             "instruct-2507", "-asr", "-tts"})
        if (segment.contains(QString::fromLatin1(word)))
            return false;
    for (const char* family : {"deepseek-v4", "deepseek-r1", "deepseek-reasoner", "deepseek-v3.2", "qwen3", "qwq", "glm-z1", "glm-5",
                               "gpt-5", "gpt-6", "o1", "o3", "o4", "gemini-2.5", "gemini-3", "claude-3-7", "claude-3.7", "claude-4",
                               "claude-sonnet-4", "claude-opus-4", "claude-haiku-4"}) {
        const QString prefix = QString::fromLatin1(family);
        if (!segment.startsWith(prefix))
            continue;
        // A family counts only when the name ends there or goes on with a separator. "qwen3-32b"
        // leaves "-32b" and matches; "o10" leaves "0" after "o1" and does not.
        const QString rest = segment.mid(prefix.size());
        if (rest.isEmpty() || rest.startsWith(QLatin1Char('-')) || rest.startsWith(QLatin1Char('.')) ||
            rest.startsWith(QLatin1Char(':')))
            return true;
    }
    return false;
}

bool ModelChoice::supportsReasoningEffort(ReasoningEffort effort) const
{
    // Automatic names no level, so every connection accepts it.
    if (effort == ReasoningEffort::automatic)
        return true;
    // A connection with a CLI engine is decided by the kind of engine alone; model id and provider
    // are not consulted.
    if (auto engine = connection.cliEngine())
        return *engine == OfficialCLIEngine::codex || *engine == OfficialCLIEngine::claude || *engine == OfficialCLIEngine::muse;
    switch (connection.chatProvider()) {
    case ChatProvider::openAI: {
        const QString id = normalizedModel();
        if (id.startsWith(QStringLiteral("gpt-4")) || id.startsWith(QStringLiteral("gpt-3.5")))
            return false;
        if (effort != ReasoningEffort::maximum)
            return true;
        // A list of exceptions: an OpenAI id that is not known here is taken to support the
        // maximum. "o3-2025-04-16" is normalised to "o3" first and so is refused.
        static const QSet<QString> noMaximum{QStringLiteral("gpt-5.1"), QStringLiteral("gpt-5"),   QStringLiteral("gpt-5-mini"),
                                             QStringLiteral("gpt-5-nano"), QStringLiteral("o3"),   QStringLiteral("o3-mini"),
                                             QStringLiteral("o4-mini"),  QStringLiteral("o1")};
        return !noMaximum.contains(id);
    }
    case ChatProvider::deepSeek: return true;
    // Supported means that a parameter set exists for this effort and model.
    case ChatProvider::siliconFlow: return siliconflow::parameters(effort, model).has_value();
    case ChatProvider::other: return true;
    }
    return true;
}

FastModeAvailability ModelChoice::fastModeAvailability() const
{
    if (connection.isOfficialEngine())
        return FastModeAvailability::unavailable;
    switch (connection.chatProvider()) {
    case ChatProvider::deepSeek:
    case ChatProvider::siliconFlow: return FastModeAvailability::unavailable;
    case ChatProvider::openAI: {
        const QString id = normalizedModel();
        // Any id beginning with "gpt-6" qualifies without being listed; other ids must be in the
        // set.
        return id.startsWith(QStringLiteral("gpt-6")) || fastModels().contains(id) ? FastModeAvailability::official
                                                                                   : FastModeAvailability::unavailable;
    }
    case ChatProvider::other:
        // An unset gateway flag counts as no, so priority must have been confirmed for the
        // connection first.
        return connection.gatewaySupportsPriority.value_or(false) ? FastModeAvailability::gateway : FastModeAvailability::unavailable;
    }
    return FastModeAvailability::unavailable;
}

QString ModelChoice::fastModeDetail() const
{
    if (connection.isOfficialEngine())
        return QStringLiteral("本机引擎不发送 API 优先处理参数。");
    // Available modes return their own text. Unavailable leaves the switch, and the provider then
    // determines the reason shown; requestFields uses that reason as its error message.
    switch (fastModeAvailability()) {
    case FastModeAvailability::official:
        return showsFastModeSpeedEstimate()
            ? QStringLiteral("Codex 参考生成速度约为标准模式的 1.5 倍。API 实际速度以服务商为准，优先处理费用可能更高。")
            : QStringLiteral("请求 OpenAI 优先处理，费用可能更高。");
    case FastModeAvailability::gateway: return QStringLiteral("此网关已设置为支持优先处理。实际速度和费用以网关为准。");
    case FastModeAvailability::unavailable: break;
    }
    switch (connection.chatProvider()) {
    case ChatProvider::openAI: return QStringLiteral("OpenAI 的快速模式支持列表未列出此模型。");
    case ChatProvider::deepSeek: return QStringLiteral("DeepSeek 官方接口未提供优先处理。");
    case ChatProvider::siliconFlow: return QStringLiteral("硅基流动官方接口未提供此优先处理参数。");
    case ChatProvider::other: break;
    }
    return QStringLiteral("网关的优先处理能力尚未确认。确认服务商支持后，可在「模型与连接」中启用。");
}

bool ModelChoice::showsFastModeSpeedEstimate() const
{
    if (connection.isOfficialEngine() || connection.chatProvider() != ChatProvider::openAI)
        return false;
    const QString id = normalizedModel();
    const bool gpt6 = id.startsWith(QStringLiteral("gpt-6"));
    if (!gpt6 && !fastModels().contains(id))
        return false;
    // Narrower than fast mode itself: "gpt-5.5" is a fast model without an estimate, while
    // "gpt-5.6" and "gpt-6-astra" have one.
    return (gpt6 && id.endsWith(QStringLiteral("-astra"))) || maxEffortModels().contains(id);
}

ReasoningPreferences ModelChoice::automaticPreferences(const ReasoningPreferences& stored, ReasoningEffort choosing) const
{
    const ChatProvider family = connection.chatProvider();
    const bool engine = connection.isOfficialEngine();
    // Every result built here keeps the stored fast mode, so only the reasoning side changes.
    auto chosen = [&](ReasoningEffort effort) {
        return ReasoningPreferences{effort, stored.fastMode, true, false};
    };
    // Where thinking can be suppressed, a wish for low keeps the effort automatic. This must come
    // before the general path, which would set low wherever that level is supported.
    if (stored.effort == ReasoningEffort::automatic && choosing == ReasoningEffort::low && !engine &&
        (family == ChatProvider::siliconFlow || family == ChatProvider::other) && siliconflow::canSuppressAutomaticThinking(model))
        return chosen(ReasoningEffort::automatic);
    // An effort that was set explicitly is never overridden.
    if (stored.effort != ReasoningEffort::automatic || choosing == ReasoningEffort::automatic)
        return stored;
    if (!supportsReasoningEffort(choosing))
        return stored;
    switch (family) {
    case ChatProvider::deepSeek:
    case ChatProvider::siliconFlow: return chosen(choosing);
    case ChatProvider::openAI: {
        const QString id = normalizedModel();
        // Narrower than supportsReasoningEffort: "o1" accepts low but is not listed here, so it
        // keeps the stored preferences.
        if (id.startsWith(QStringLiteral("gpt-6")) || id.startsWith(QStringLiteral("gpt-5")) || id == QStringLiteral("o3") ||
            id == QStringLiteral("o3-mini") || id == QStringLiteral("o4-mini"))
            return chosen(choosing);
        return stored;
    }
    case ChatProvider::other:
        // On a gateway an effort is added only for recognised reasoning families; an unknown model
        // keeps what was stored.
        if (engine || isGatewayReasoningModel())
            return chosen(choosing);
        return stored;
    }
    return stored;
}

ReasoningPreferences ModelChoice::preferencesAfterThinkingLimit(const ReasoningPreferences& preferences) const
{
    const ChatProvider family = connection.chatProvider();
    // Free gateway variants are handled first, and only while suppression is not already on.
    // Recognised reasoning models go to low effort, others back to automatic.
    if (family == ChatProvider::other && !preferences.suppressAutomaticThinking && model.toLower().contains(QStringLiteral(":free"))) {
        if (isGatewayReasoningModel())
            return ReasoningPreferences{ReasoningEffort::low, preferences.fastMode, true, false};
        return ReasoningPreferences{ReasoningEffort::automatic, preferences.fastMode, std::nullopt, false};
    }
    // Needs either a model whose thinking can be suppressed or one with parameters for low.
    // requestFields repeats this condition before it sends the switch.
    if (!connection.isOfficialEngine() && (family == ChatProvider::siliconFlow || family == ChatProvider::other) &&
        (siliconflow::canSuppressAutomaticThinking(model) || siliconflow::parameters(ReasoningEffort::low, model)))
        return ReasoningPreferences{ReasoningEffort::automatic, preferences.fastMode, true, true};
    // Starts from automatic because automaticPreferences would return a stored level such as high
    // untouched. On an OpenAI connection "gpt-5.1" then gets low, while "gpt-4o" supports no level
    // and stays automatic.
    return automaticPreferences(ReasoningPreferences{ReasoningEffort::automatic, preferences.fastMode, std::nullopt, false},
                                ReasoningEffort::low);
}

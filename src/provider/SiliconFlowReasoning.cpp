/*
 * Maps a reasoning level and a model id to the thinking fields of a SiliconFlow request. The
 * family is recognised from the last segment of the lower-cased id; parameters() reports an
 * unsupported pair as nullopt, and fields() turns that into a message for the user.
 */
#include "provider/SiliconFlowReasoning.h"

#include "base/Errors.h"

#include <QStringList>

namespace siliconflow {

// "Org/GLM-5/" gives "glm-5"; an id of slashes alone gives an empty string.
QString lastSegment(const QString& model)
{
    const QStringList parts = model.toLower().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

QString lastComponent(const QString& model)
{
    const QString lower = model.toLower();
    // Without a slash lastIndexOf() gives -1, so the cut starts at 0 and the whole id is kept.
    return lower.mid(lower.lastIndexOf(QLatin1Char('/')) + 1);
}

bool canSuppressAutomaticThinking(const QString& model)
{
    const QString segment = lastSegment(model);
    for (const char* family : {"deepseek-v4", "glm-5", "deepseek-r1"}) {
        const QString name = QString::fromLatin1(family);
        if (segment == name)
            return true;
        // The name must end or be followed by one of these marks: "glm-5.2" matches "glm-5", but
        // "glm-50" does not.
        for (QChar boundary : {QLatin1Char('.'), QLatin1Char('-'), QLatin1Char(':')})
            if (segment.startsWith(name + boundary))
                return true;
    }
    return false;
}

std::optional<QJsonObject> parameters(ReasoningEffort effort, const QString& model)
{
    if (effort == ReasoningEffort::automatic)
        return QJsonObject();
    const QString segment = lastSegment(model);
    // These families take a named effort. Low has no counterpart and is refused, while medium is
    // sent as "high".
    if (segment.startsWith(QStringLiteral("deepseek-v4")) || segment.startsWith(QStringLiteral("glm-5.2"))) {
        switch (effort) {
        case ReasoningEffort::low: return std::nullopt;
        case ReasoningEffort::medium:
        case ReasoningEffort::high:
            return QJsonObject{{QStringLiteral("enable_thinking"), true}, {QStringLiteral("reasoning_effort"), QStringLiteral("high")}};
        case ReasoningEffort::maximum:
            return QJsonObject{{QStringLiteral("enable_thinking"), true}, {QStringLiteral("reasoning_effort"), QStringLiteral("max")}};
        case ReasoningEffort::automatic: break;
        }
        return std::nullopt;
    }
    // Names such as "qwen3-coder" share the prefix but get no thinking fields, so each of these
    // words rules the model out.
    bool qwen = segment.startsWith(QStringLiteral("qwen3"));
    if (qwen)
        for (const char* word : {"embed", "rerank", "instruct", "coder", "asr", "tts", "guard"})
            if (segment.contains(QString::fromLatin1(word)))
                qwen = false;
    if (qwen || segment.startsWith(QStringLiteral("deepseek-v3.2"))) {
        // These families take a token budget. Automatic returned at the top, so the starting 0 is
        // never sent.
        int budget = 0;
        switch (effort) {
        case ReasoningEffort::low: budget = 1024; break;
        case ReasoningEffort::medium: budget = 4096; break;
        case ReasoningEffort::high: budget = 8192; break;
        case ReasoningEffort::maximum: budget = 32768; break;
        case ReasoningEffort::automatic: break;
        }
        return QJsonObject{{QStringLiteral("enable_thinking"), true}, {QStringLiteral("thinking_budget"), budget}};
    }
    return std::nullopt;
}

QJsonObject fields(ReasoningEffort effort, const QString& model)
{
    // An empty object counts as found: automatic adds no fields and does not throw.
    if (auto found = parameters(effort, model))
        return *found;
    throw WorkspaceError(QStringLiteral("此模型在硅基流动上不支持「") + reasoningeffort::label(effort) +
                         QStringLiteral("」档思考。请在输入框选择其他档位。"));
}

}  // namespace siliconflow

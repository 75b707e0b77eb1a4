/*
 * Stores the reasoning and fast-mode preferences as JSON and judges a provider's answer against
 * them. The byte-array rejection() turns an HTTP error body into an object and passes it to the
 * object overload, which looks for phrases that point to a preference actually sent.
 * serviceNotice() covers the quieter case where the request succeeded but ran at another service
 * tier.
 */
#include "provider/ReasoningPreferences.h"

#include "base/Json.h"
#include "base/Text.h"
#include "provider/ReasoningPreferenceRejection.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace reasoningeffort {

// These strings are what toJson() writes and fromRaw() matches exactly, so changing one makes
// stored preferences unreadable. The texts for display come from label().
QString rawValue(ReasoningEffort effort)
{
    switch (effort) {
    case ReasoningEffort::automatic: return QStringLiteral("automatic");
    case ReasoningEffort::low: return QStringLiteral("low");
    case ReasoningEffort::medium: return QStringLiteral("medium");
    case ReasoningEffort::high: return QStringLiteral("high");
    case ReasoningEffort::maximum: return QStringLiteral("maximum");
    }
    return {};
}

std::optional<ReasoningEffort> fromRaw(const QString& raw)
{
    for (ReasoningEffort effort : allCases())
        if (rawValue(effort) == raw)
            return effort;
    return std::nullopt;
}

QString label(ReasoningEffort effort)
{
    switch (effort) {
    case ReasoningEffort::automatic: return QStringLiteral("自动");
    case ReasoningEffort::low: return QStringLiteral("低");
    case ReasoningEffort::medium: return QStringLiteral("中");
    case ReasoningEffort::high: return QStringLiteral("高");
    case ReasoningEffort::maximum: return QStringLiteral("最高");
    }
    return {};
}

// fromRaw() searches this list; a level missing here could be written but not read back.
QList<ReasoningEffort> allCases()
{
    return {ReasoningEffort::automatic, ReasoningEffort::low, ReasoningEffort::medium, ReasoningEffort::high,
            ReasoningEffort::maximum};
}

}  // namespace reasoningeffort

// Both rejection() overloads stop here first: with nothing special requested, an error cannot be a
// refusal of it, whatever its text says.
bool ReasoningPreferences::requestsNothing() const
{
    return effort == ReasoningEffort::automatic && !fastMode && !suppressAutomaticThinking && !selectedAutomatically;
}

// suppressAutomaticThinking is not written, so preferences read back have its default value.
QJsonObject ReasoningPreferences::toJson() const
{
    QJsonObject object{{QStringLiteral("effort"), reasoningeffort::rawValue(effort)},
                       {QStringLiteral("fastMode"), fastMode}};
    json::putOpt(object, QStringLiteral("selectedAutomatically"), selectedAutomatically);
    return object;
}

ReasoningPreferences ReasoningPreferences::fromJson(const QJsonObject& object)
{
    ReasoningPreferences out;
    const QString raw = json::requireString(object, QStringLiteral("effort"));
    const auto effort = reasoningeffort::fromRaw(raw);
    if (!effort)
        throw JsonDecodeError(QStringLiteral("unknown reasoning effort \"%1\"").arg(raw), QStringLiteral("effort"));
    out.effort = *effort;
    out.fastMode = json::requireBool(object, QStringLiteral("fastMode"));
    out.selectedAutomatically = json::optBool(object, QStringLiteral("selectedAutomatically"));
    return out;
}

// One bad field drops the whole object: with an unknown effort, a readable fastMode is lost too.
// Exceptions other than JsonDecodeError pass through.
ReasoningPreferences ReasoningPreferences::readOrDefault(const QJsonObject& object)
{
    try {
        return fromJson(object);
    } catch (const JsonDecodeError&) {
        return {};
    }
}

namespace {

// Objects and arrays become compact JSON, so a phrase is found in keys and nested values alike,
// for example in {"param":"reasoning_effort"}. Null and undefined give an empty string.
QString renderedText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return QString::number(value.toDouble());
    return {};
}

bool containsAny(const QString& text, std::initializer_list<const char*> phrases)
{
    for (const char* phrase : phrases)
        if (text.contains(QString::fromUtf8(phrase)))
            return true;
    return false;
}

}  // namespace

std::optional<ReasoningPreferenceRejection> ReasoningPreferences::rejection(const QJsonObject& object,
                                                                            std::optional<int> status) const
{
    if (requestsNothing())
        return std::nullopt;
    // The first key present decides, even if its value is null. "message" counts only along with
    // an HTTP status, as plain-text bodies are wrapped under that key.
    QJsonValue error;
    if (object.contains(QStringLiteral("error")))
        error = object.value(QStringLiteral("error"));
    else if (object.contains(QStringLiteral("detail")))
        error = object.value(QStringLiteral("detail"));
    else if (status && object.contains(QStringLiteral("message")))
        error = object.value(QStringLiteral("message"));
    // Also covers a normal response carrying "error": null, and an object with none of the keys,
    // since a default QJsonValue is null.
    if (error.isUndefined() || error.isNull())
        return std::nullopt;
    // Lower-cased once here, so the phrases below must be written in lower case.
    const QString text = renderedText(error).toLower();
    const QString suffix = status ? QStringLiteral("（HTTP %1）").arg(*status) : QString();
    const bool errorStatus = status && (*status == 400 || *status == 422);

    QString fastMessage;
    if (fastMode && containsAny(text, {"service_tier", "service tier", "priority processing", "priority tier", "优先处理"}))
        fastMessage = QStringLiteral("接口拒绝了快速模式") + suffix + QStringLiteral("。请检查账户的优先处理权限，或关闭快速模式后重试。");

    // The bare "thinking" already matches the longer phrases that contain it. The effort test
    // keeps such words from counting when no level was chosen.
    const bool levelRefused = effort != ReasoningEffort::automatic &&
        containsAny(text, {"reasoning_effort", "reasoning.effort", "reasoning.summary", "reasoning effort", "thinking_budget",
                           "thinking budget", "enable_thinking", "thinking", "思考强度"});
    // Naming enable_thinking is enough by itself. The general parameter complaints could concern
    // anything, so they count only with status 400 or 422.
    const bool switchRefused = suppressAutomaticThinking &&
        (text.contains(QStringLiteral("enable_thinking")) ||
         (errorStatus && containsAny(text, {"unknown parameter", "unrecognized", "extra_forbidden", "unsupported"})));
    QString levelMessage;
    if (levelRefused || switchRefused)
        levelMessage = QStringLiteral("接口拒绝了「") + reasoningeffort::label(effort) + QStringLiteral("」思考强度") + suffix +
            QStringLiteral("。请改选服务商支持的档位或「自动」。");

    if (fastMessage.isEmpty() && levelMessage.isEmpty())
        return std::nullopt;
    QString message = fastMessage;
    // Both refusals can apply at once; the fast-mode text then comes first, with a space between.
    if (!levelMessage.isEmpty())
        message = message.isEmpty() ? levelMessage : message + QLatin1Char(' ') + levelMessage;
    // A repeat at the automatic level is allowed only if thinking alone was refused, with 400 or
    // 422. Effort high and a 400 naming "reasoning_effort" gives true; the same text with a 500,
    // or with fast mode refused as well, gives false.
    const bool fallback = fastMessage.isEmpty() && (levelRefused || switchRefused) && errorStatus;
    return ReasoningPreferenceRejection(message, fallback);
}

std::optional<ReasoningPreferenceRejection> ReasoningPreferences::rejection(const QByteArray& body, int status) const
{
    if (requestsNothing())
        return std::nullopt;
    // Caps the work on large bodies. JSON cut off at 16384 bytes no longer parses and is then
    // searched as plain text, just like an HTML page or a top-level array.
    const QByteArray head = body.left(16384);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(head, &parseError);
    QJsonObject object;
    if (parseError.error == QJsonParseError::NoError && document.isObject())
        object = document.object();
    else
        object = QJsonObject{{QStringLiteral("message"), QString::fromUtf8(head)}};
    return rejection(object, status);
}

std::optional<QString> ReasoningPreferences::serviceNotice(const QJsonObject& reply) const
{
    if (!fastMode)
        return std::nullopt;
    const QJsonValue tier = reply.value(QStringLiteral("service_tier"));
    // Without a reported tier there is nothing to compare, so no notice is given.
    if (!tier.isString())
        return std::nullopt;
    const QString value = tier.toString();
    const QString lower = value.toLower();
    // Compared in lower case, but the notice quotes the provider's own spelling: "Priority" stays
    // silent, "Default" is reported as "Default".
    if (lower == QStringLiteral("priority") || lower == QStringLiteral("fast"))
        return std::nullopt;
    return QStringLiteral("已请求快速模式，服务商本次实际返回的处理等级为 ") + text::graphemePrefix(value, 40) + QStringLiteral("。");
}

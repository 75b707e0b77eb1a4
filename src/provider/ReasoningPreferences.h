#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class ReasoningPreferenceRejection;

// The reasoning level of a request, stored by its raw value.
enum class ReasoningEffort { automatic, low, medium, high, maximum };

namespace reasoningeffort {
QString rawValue(ReasoningEffort effort);
std::optional<ReasoningEffort> fromRaw(const QString& raw);
// The label used in messages: 自动, 低, 中, 高, 最高.
QString label(ReasoningEffort effort);
QList<ReasoningEffort> allCases();
}  // namespace reasoningeffort

// The reasoning and speed choices of one connection and model.
struct ReasoningPreferences {
    ReasoningEffort effort = ReasoningEffort::automatic;
    bool fastMode = false;
    std::optional<bool> selectedAutomatically;
    bool suppressAutomaticThinking = false;  // never stored

    bool operator==(const ReasoningPreferences&) const = default;
    bool isDefault() const { return *this == ReasoningPreferences{}; }
    // Nothing requested: automatic, no fast mode, no marks.
    bool requestsNothing() const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError on a missing "effort"/"fastMode" or an unknown level.
    static ReasoningPreferences fromJson(const QJsonObject& object);
    // The stored value as a reader takes it: what fromJson decodes, else (a
    // missing key, an unknown level) the default value.
    static ReasoningPreferences readOrDefault(const QJsonObject& object);

    // A provider's refusal of what these preferences asked for, read from an
    // error object or stream chunk (status absent) or from a raw error body.
    std::optional<ReasoningPreferenceRejection> rejection(const QJsonObject& object, std::optional<int> status) const;
    std::optional<ReasoningPreferenceRejection> rejection(const QByteArray& body, int status) const;

    // The notice for a fast-mode request served at another tier.
    std::optional<QString> serviceNotice(const QJsonObject& reply) const;
};

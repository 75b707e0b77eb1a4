#pragma once

#include "provider/APIConnection.h"
#include "provider/ReasoningPreferences.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

// Whether priority processing can be requested for a model.
enum class FastModeAvailability { official, gateway, unavailable };

// The chosen connection and model id, with the reasoning-capability queries
// every sender of a model turn asks.
struct ModelChoice {
    APIConnection connection;
    QString model;

    bool operator==(const ModelChoice&) const = default;

    static const QSet<QString>& maxEffortModels();
    static const QSet<QString>& fastModels();

    // Lower-cased with one trailing "-YYYY-MM-DD" removed.
    QString normalizedModel() const;
    bool isDeepSeekV4() const;
    bool isGatewayReasoningModel() const;

    bool supportsReasoningEffort(ReasoningEffort effort) const;
    FastModeAvailability fastModeAvailability() const;
    QString fastModeDetail() const;
    bool showsFastModeSpeedEstimate() const;
    ReasoningPreferences automaticPreferences(const ReasoningPreferences& stored, ReasoningEffort choosing) const;
    ReasoningPreferences preferencesAfterThinkingLimit(const ReasoningPreferences& preferences) const;

    // The provider request fields of these preferences; throws WorkspaceError
    // when the model or connection cannot take them.
    QJsonObject requestFields(const ReasoningPreferences& preferences) const;
};

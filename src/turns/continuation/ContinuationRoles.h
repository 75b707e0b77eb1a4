#pragma once

#include "provider/ModelChoice.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// What continuing a reply asks of the roles (custom assistants, carried as
// their JSON objects); the roles' own store wires these. Each may be empty.
struct ContinuationRoles {
    // Every role; empty: the custom assistants stored in the history.
    std::function<QList<QJsonObject>()> all;
    // The role's current version; empty: as given.
    std::function<QJsonObject(const QJsonObject& role)> current;
    // The name of the role's preferred model, none when it prefers none.
    std::function<std::optional<QString>(const QJsonObject& role)> preferredModel;
    // The preferred model as a choice, none when it is not available.
    std::function<std::optional<ModelChoice>(const QJsonObject& role)> resolveModel;
    // The role's instructions for a model, none when it has none.
    std::function<std::optional<QString>(const QJsonObject& role, const QString& model)> instructions;
};

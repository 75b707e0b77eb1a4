#pragma once

#include "provider/ModelChoice.h"
#include "roles/records/GPTProfile.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// What continuing a reply asks of the roles; the recoveries wire the
// workspace's role operations into the empty ones.
struct ContinuationRoles {
    // Every role; empty: the custom assistants stored in the history.
    std::function<QList<GPTProfile>()> all;
    // The role's current version; empty: as given.
    std::function<GPTProfile(const GPTProfile& role)> current;
    // The name of the role's preferred model, none when it prefers none.
    std::function<std::optional<QString>(const GPTProfile& role)> preferredModel;
    // The preferred model as a choice, none when it is not available.
    std::function<std::optional<ModelChoice>(const GPTProfile& role)> resolveModel;
    // The role's instructions for a model, none when it has none.
    std::function<std::optional<QString>(const GPTProfile& role, const QString& model)> instructions;
};

#pragma once

#include "platform/UserDefaults.h"

#include <QString>
#include <optional>

// The last model choice as the user defaults keep it: the connection id (an
// upper-case UUID string) and the model id. The provider side turns it into a
// live choice.
struct StoredModelChoice {
    static inline const QString connectionKey = QStringLiteral("Halvex.currentConnection");
    static inline const QString modelKey = QStringLiteral("Halvex.currentModel");

    std::optional<QString> connection;
    std::optional<QString> model;

    bool isComplete() const { return connection.has_value() && model.has_value(); }
    static StoredModelChoice read(const UserDefaults& defaults)
    {
        return {defaults.string(connectionKey), defaults.string(modelKey)};
    }
    bool operator==(const StoredModelChoice&) const = default;
};

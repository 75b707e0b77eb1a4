#pragma once

#include "provider/ModelChoice.h"
#include "provider/ReasoningPreferences.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

class Connections;
class UserDefaults;

// The composer's chosen model and the reasoning controls of the effective
// model. The Workspace owns one and forwards its operations.
class ModelSelection : public QObject {
    Q_OBJECT
public:
    static inline const QString currentConnectionKey = QStringLiteral("Halvex.currentConnection");
    static inline const QString currentModelKey = QStringLiteral("Halvex.currentModel");

    // When the shown conversation's role prefers a model: what it resolves to
    // (resolved empty when it cannot be resolved; no fallback to the choice).
    struct RolePreferredModel {
        std::optional<ModelChoice> resolved;
    };
    using RoleModelLookup = std::function<std::optional<RolePreferredModel>()>;

    ModelSelection(Connections& connections, UserDefaults& defaults, QObject* parent = nullptr);

    const std::optional<ModelChoice>& choice() const { return m_choice; }
    // The last choice stored in user defaults, validated against the connections.
    void restore();

    void setRoleModelLookup(RoleModelLookup lookup) { m_roleLookup = std::move(lookup); }
    // While set (smoke runs), the choice is never written to user defaults.
    void setWritesDefaults(bool writes) { m_writesDefaults = writes; }

    std::optional<ModelChoice> effectiveModel() const;
    // Whether the shown conversation's role prefers a model (then the choice is not used).
    bool hasRolePreference() const;

    void use(const ModelChoice& choice);
    void refreshChoice();

    ReasoningPreferences reasoningPreferences() const;
    bool supportsFastMode() const;
    QString fastModeDetail() const;
    bool showsFastModeSpeedEstimate() const;
    bool supportsReasoningEffort(ReasoningEffort effort) const;
    void setReasoningEffort(ReasoningEffort effort);
    void setFastMode(bool on);
    // The key for a reviewing connection, read from the keychain; nullopt when
    // it has no usable key (an unreadable key counts as none).
    QCoro::Task<std::optional<QString>> reviewerKey(APIConnection connection) const;
    // Whether a connection may review by what is known without the keychain:
    // the key last read or saved (none while it has not been read).
    bool reviewerUsable(const APIConnection& connection) const;

signals:
    // Announced before a stored change and after every change of the choice.
    void changed();

private:
    void setChoice(std::optional<ModelChoice> choice);

    Connections& m_connections;
    UserDefaults& m_defaults;
    std::optional<ModelChoice> m_choice;
    RoleModelLookup m_roleLookup;
    bool m_writesDefaults = true;
};

/*
 * Keeps the chosen model in step with the configured connections and answers questions about the
 * model in effect. restore and refreshChoice check a choice against the connections' enabled
 * models, use also stores it in user defaults, and changes of the choice pass through setChoice,
 * which emits changed. The reasoning and fast-mode methods ask effectiveModel first, so a role's
 * preference, when the lookup reports one, overrides the choice for them.
 */
#include "provider/ModelSelection.h"

#include "base/Json.h"
#include "base/Text.h"
#include "platform/UserDefaults.h"
#include "provider/Connections.h"

#include <QUrl>

ModelSelection::ModelSelection(Connections& connections, UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_connections(connections), m_defaults(defaults)
{
}

// Stays silent when nothing differs, so refreshing with identical data does not set off listeners.
void ModelSelection::setChoice(std::optional<ModelChoice> choice)
{
    if (choice == m_choice)
        return;
    m_choice = std::move(choice);
    emit changed();
}

void ModelSelection::restore()
{
    const auto connectionID = m_defaults.string(currentConnectionKey);
    const auto model = m_defaults.string(currentModelKey);
    if (connectionID && model) {
        for (const APIConnection& connection : m_connections.items()) {
            if (json::idString(connection.id) == *connectionID && connection.enabledModels().contains(*model)) {
                setChoice(ModelChoice{connection, *model});
                return;
            }
        }
    }
    refreshChoice();
}

// The lookup has three outcomes: no preference falls through to m_choice, a resolved one replaces
// it, and an unresolved one returns nullopt rather than quietly using another model.
std::optional<ModelChoice> ModelSelection::effectiveModel() const
{
    if (m_roleLookup)
        if (auto role = m_roleLookup())
            return role->resolved;
    return m_choice;
}

bool ModelSelection::hasRolePreference() const
{
    return m_roleLookup && m_roleLookup().has_value();
}

void ModelSelection::use(const ModelChoice& choice)
{
    setChoice(choice);
    if (m_writesDefaults) {
        m_defaults.setValue(currentConnectionKey, json::idString(choice.connection.id));
        m_defaults.setValue(currentModelKey, choice.model);
        m_defaults.sync();
    }
}

void ModelSelection::refreshChoice()
{
    if (m_choice) {
        for (const APIConnection& connection : m_connections.items()) {
            if (connection.id == m_choice->connection.id && connection.enabledModels().contains(m_choice->model)) {
                // Rebuilt from the current connection so that edits to its other fields reach the
                // choice. The ids are the same, so user defaults need no write.
                setChoice(ModelChoice{connection, m_choice->model});
                return;
            }
        }
    }
    for (const APIConnection& connection : m_connections.items()) {
        const QStringList enabled = connection.enabledModels();
        if (!enabled.isEmpty()) {
            use(ModelChoice{connection, enabled.first()});
            return;
        }
    }
    // With no enabled model at all the choice is cleared, but the ids in user defaults stay, so a
    // later restore can still find them.
    setChoice(std::nullopt);
}

ReasoningPreferences ModelSelection::reasoningPreferences() const
{
    const auto model = effectiveModel();
    return model ? m_connections.reasoningPreferences(*model) : ReasoningPreferences{};
}

bool ModelSelection::supportsFastMode() const
{
    const auto model = effectiveModel();
    return model && model->fastModeAvailability() != FastModeAvailability::unavailable;
}

QString ModelSelection::fastModeDetail() const
{
    const auto model = effectiveModel();
    return model ? model->fastModeDetail() : QStringLiteral("请先选择模型。");
}

bool ModelSelection::showsFastModeSpeedEstimate() const
{
    const auto model = effectiveModel();
    return model && model->showsFastModeSpeedEstimate();
}

bool ModelSelection::supportsReasoningEffort(ReasoningEffort effort) const
{
    const auto model = effectiveModel();
    return model && model->supportsReasoningEffort(effort);
}

void ModelSelection::setReasoningEffort(ReasoningEffort effort)
{
    const auto model = effectiveModel();
    if (!model || !model->supportsReasoningEffort(effort))
        return;
    ReasoningPreferences preferences = reasoningPreferences();
    preferences.effort = effort;
    // Announced before the store, so a directly connected slot should not expect the new effort
    // from reasoningPreferences yet.
    emit changed();
    m_connections.setReasoningPreferences(preferences, *model);
}

void ModelSelection::setFastMode(bool on)
{
    const auto model = effectiveModel();
    // Switching off is allowed even when the model has no fast mode, so a leftover setting can be
    // cleared.
    if (!model || (on && !supportsFastMode()))
        return;
    ReasoningPreferences preferences = reasoningPreferences();
    preferences.fastMode = on;
    emit changed();
    m_connections.setReasoningPreferences(preferences, *model);
}

namespace {

// A local Ollama server takes requests without a key.
bool keylessLocal(const APIConnection& connection)
{
    // The port must be written out: a localhost address with :11434 passes, while one without a
    // port gives -1 and fails.
    const QUrl url(text::trimmed(connection.baseURL));
    const QString host = url.host().toLower();
    return (host == QStringLiteral("localhost") || host == QStringLiteral("127.0.0.1") || host == QStringLiteral("[::1]") ||
            host == QStringLiteral("::1")) &&
           url.port() == 11434;
}

}  // namespace

// An empty string means no key is needed and nullopt means none is available, so callers must tell
// the two apart. The connection is taken by value because the coroutine may suspend while the key
// is read.
QCoro::Task<std::optional<QString>> ModelSelection::reviewerKey(APIConnection connection) const
{
    if (connection.isOfficialEngine())
        co_return QString();
    QString key;
    try {
        key = text::trimmed(co_await m_connections.keyForRequest(connection));
    } catch (...) {
        key.clear();
    }
    if (!key.isEmpty())
        co_return key;
    // Asked only after the key lookup, so a key saved for a local server is still used.
    if (keylessLocal(connection))
        co_return QString();
    co_return std::nullopt;
}

// Applies reviewerKey's rules to the last known key without suspending, so the two must change
// together.
bool ModelSelection::reviewerUsable(const APIConnection& connection) const
{
    if (connection.isOfficialEngine() || keylessLocal(connection))
        return true;
    const std::optional<QString> known = m_connections.knownKey(connection);
    return known && !text::trimmed(*known).isEmpty();
}

/*
 * Converts a stored connection into editable text and flags, and back again. The model list
 * becomes one comma-separated string that modelIDs splits again, and configuration trims the
 * fields and rebuilds the connection. The key stays in the draft, as the connection has no field
 * for it.
 */
#include "provider/ConnectionDraft.h"

#include "base/Text.h"

#include <QRegularExpression>
#include <QSet>

ConnectionDraft::ConnectionDraft(const APIConnection& connection, const QString& key)
    : id(connection.id),
      name(connection.name),
      url(connection.baseURL),
      key(key),
      models(connection.models.join(QStringLiteral(", "))),
      keyQuota(connection.reportsKeyQuota.value_or(false)),
      anthropicWorkspaceID(connection.anthropicWorkspaceID.value_or(QString())),
      modelSettings(connection.modelSettings.value_or(QMap<QString, ConnectionModelSettings>())),
      protocolOverride(connection.protocolOverride)
{
    // host() reads url, which the initializer list has already set. Keeping the host rather than a
    // flag ties the priority to that server: changing the URL's host switches it off, and changing
    // it back restores it.
    if (connection.gatewaySupportsPriority.value_or(false))
        priorityHost = host();
}

QStringList ConnectionDraft::modelIDs() const
{
    static const QRegularExpression separators(QStringLiteral("[,，\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    QStringList out;
    QSet<QString> seen;
    // "a, b,,a" gives a and b: blank pieces and repeats drop out, and first-seen order stays.
    for (const QString& piece : models.split(separators)) {
        const QString id = text::trimmed(piece);
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        out.append(id);
    }
    return out;
}

bool ConnectionDraft::gatewayPriority() const
{
    const auto current = host();
    return priorityHost && current && *priorityHost == *current;
}

APIConnection ConnectionDraft::configuration() const
{
    APIConnection connection;
    connection.id = id;
    connection.name = text::trimmed(name);
    connection.baseURL = text::trimmed(url);
    connection.models = modelIDs();
    // Flags that are off stay nullopt rather than false.
    if (gatewayPriority())
        connection.gatewaySupportsPriority = true;
    if (keyQuota)
        connection.reportsKeyQuota = true;
    if (!anthropicWorkspaceID.isEmpty())
        connection.anthropicWorkspaceID = anthropicWorkspaceID;
    if (!modelSettings.isEmpty())
        connection.modelSettings = modelSettings;
    connection.protocolOverride = protocolOverride;
    return connection;
}

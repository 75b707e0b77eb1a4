/*
 * Changes a connection draft in place while keeping its dependent fields consistent. A new address
 * is compared with the old one by origin to decide whether the credentials survive, and a model
 * edit is worked out on copies that are written back once its checks have passed.
 */
#include "ui/settings/ConnectionDraftEdits.h"

#include "base/Text.h"

#include <QUrl>

namespace draftedits {
namespace {

struct Origin {
    std::optional<QString> scheme;
    std::optional<QString> host;
    std::optional<int> port;
};

Origin originOf(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    Origin origin;
    if (!url.isValid())
        return origin;
    if (!url.scheme().isEmpty())
        origin.scheme = url.scheme();
    if (!url.host().isEmpty())
        origin.host = url.host().toLower();
    if (url.port() >= 0)
        origin.port = url.port();
    return origin;
}

bool hasLineBreak(const QString& text)
{
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85)
            || c == QChar(0x2028) || c == QChar(0x2029))
            return true;
    return false;
}

}  // namespace

bool changeAddress(ConnectionDraft& draft, const QString& address)
{
    const Origin before = originOf(draft.url);
    const Origin after = originOf(address);
    // Both origins are taken before this overwrite. Going from /v1 to /v2 on the same host keeps
    // the key.
    draft.url = address;
    if (before.host == after.host && before.scheme == after.scheme && before.port == after.port)
        return false;
    draft.key.clear();
    draft.keyQuota = false;
    draft.anthropicWorkspaceID.clear();
    draft.priorityHost.reset();
    return true;
}

bool updateModel(ConnectionDraft& draft, const std::optional<QString>& original, const QString& id,
                 const ConnectionModelSettings& settings)
{
    const QString newID = text::trimmed(id);
    QStringList ids = draft.modelIDs();
    // The ids are stored as one comma-separated text, so an id holding a comma, plain or
    // full-width, would split into two.
    if (newID.isEmpty() || newID.contains(QLatin1Char(',')) || newID.contains(QChar(0xFF0C)) || hasLineBreak(newID))
        return false;
    QMap<QString, ConnectionModelSettings> modelSettings = draft.modelSettings;
    if (!original) {
        if (ids.contains(newID))
            return false;
        ids.append(newID);
    } else {
        if (*original != newID && ids.contains(newID))
            return false;
        const qsizetype at = ids.indexOf(*original);
        if (at < 0)
            return false;
        // Replacing in place keeps the model's position in the list.
        ids[at] = newID;
        modelSettings.remove(*original);
    }
    // Default settings are not stored; after a rename or edit the old entry is already gone, so
    // resetting to defaults drops it.
    if (settings != ConnectionModelSettings{})
        modelSettings.insert(newID, settings);
    draft.modelSettings = modelSettings;
    draft.models = ids.join(QStringLiteral(", "));
    return true;
}

void setGatewayPriority(ConnectionDraft& draft, bool on)
{
    if (on)
        draft.priorityHost = draft.host();
    else
        draft.priorityHost.reset();
}

}  // namespace draftedits

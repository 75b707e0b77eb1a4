/*
 * Holds what the user has typed for one connection and turns it into a saved record. Setters
 * ignore equal values and signal real changes. Saving fills in a missing name, merges fields from
 * the stored record, lets keyToSave decide what happens to the key, awaits the store, then makes
 * the saved draft the new baseline.
 */
#include "ui/settings/CredentialEdits.h"

#include <QPointer>

#include "base/Errors.h"
#include "base/Text.h"
#include "provider/Connections.h"
#include "provider/ModelAPI.h"
#include "ui/settings/ConnectionDraftEdits.h"

CredentialEdits::CredentialEdits(const ConnectionDraft& baseline, bool usesStoredKey, QObject* parent)
    : QObject(parent), m_draft(baseline), m_baseline(baseline), m_usesStoredKey(usesStoredKey)
{
}

void CredentialEdits::setDraft(const ConnectionDraft& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
    emit changed();
}

void CredentialEdits::setBaseline(const ConnectionDraft& baseline)
{
    if (baseline == m_baseline)
        return;
    m_baseline = baseline;
    emit changed();
}

void CredentialEdits::setUsesStoredKey(bool uses)
{
    if (uses == m_usesStoredKey)
        return;
    m_usesStoredKey = uses;
    emit changed();
}

void CredentialEdits::changeAddress(const QString& address)
{
    ConnectionDraft next = m_draft;
    const bool newOrigin = draftedits::changeAddress(next, address);
    setDraft(next);
    if (newOrigin)
        setUsesStoredKey(false);
}

// A key equal to the baseline's is skipped only while the URL is unchanged too; with a new URL the
// same key is written again. A blank field means deletion for an existing connection, but nothing
// for a new one.
std::optional<QString> CredentialEdits::keyToSave(bool isNew) const
{
    if (m_usesStoredKey)
        return std::nullopt;
    const QString typed = text::trimmed(m_draft.key);
    if (typed.isEmpty())
        return isNew ? std::nullopt : std::optional<QString>(QString());
    if (m_draft.key == m_baseline.key && m_draft.url == m_baseline.url)
        return std::nullopt;
    return typed;
}

QCoro::Task<APIConnection> CredentialEdits::commit(Connections& connections, bool isNew)
{
    // The drawer may destroy this object during the await, so self is tested before any member is
    // read again.
    QPointer<CredentialEdits> self(this);
    APIConnection record = m_draft.configuration();
    if (record.isOfficialEngine())
        throw WorkspaceError(QStringLiteral("请在「本机原厂引擎」接入 CLI。"));
    const QUrl base = ModelAPI::baseURL(record.baseURL);
    if (record.name.isEmpty()) {
        const QString name = base.host().isEmpty() ? QStringLiteral("新接口") : base.host();
        ConnectionDraft named = m_draft;
        named.name = name;
        setDraft(named);
        record.name = name;
    }
    for (const APIConnection& stored : connections.items()) {
        if (stored.id != record.id)
            continue;
        if (m_draft == m_baseline)
            co_return stored;
        // These fields come from the stored record, so saving an edit keeps its models and their
        // settings.
        record.tsOwnerID = stored.tsOwnerID;
        record.models = stored.models;
        record.modelSettings = stored.modelSettings;
        break;
    }
    const ConnectionDraft committed = m_draft;
    co_await connections.save(record, keyToSave(isNew));
    // Edits typed while the keychain was written stay unsaved.
    if (!self || m_draft != committed)
        co_return record;
    // Clearing the key before setting the baseline leaves the draft clean, and keyToSave then
    // returns nullopt until the stored key is dropped again.
    ConnectionDraft saved = m_draft;
    saved.key.clear();
    setDraft(saved);
    setUsesStoredKey(true);
    setBaseline(m_draft);
    co_return record;
}

#pragma once

#include "provider/ConnectionDraft.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

class Connections;

// The edit state of one connection: the draft, the baseline it started from,
// and whether the key in the keychain stays in force. Main thread only.
class CredentialEdits : public QObject {
    Q_OBJECT
public:
    CredentialEdits(const ConnectionDraft& baseline, bool usesStoredKey, QObject* parent = nullptr);

    const ConnectionDraft& draft() const { return m_draft; }
    const ConnectionDraft& baseline() const { return m_baseline; }
    bool usesStoredKey() const { return m_usesStoredKey; }
    bool isDirty() const { return m_draft != m_baseline; }

    void setDraft(const ConnectionDraft& draft);
    void setBaseline(const ConnectionDraft& baseline);
    void setUsesStoredKey(bool uses);
    // The only way the editor changes the URL; a new origin drops the stored key.
    void changeAddress(const QString& address);

    // nullopt: leave the keychain alone; empty: delete the stored key; else store it.
    std::optional<QString> keyToSave(bool isNew) const;
    // Validates and saves the draft, the key awaited on the keychain's
    // thread; returns the record as stored. Throws the store's, the address
    // check's or WorkspaceError's message.
    QCoro::Task<APIConnection> commit(Connections& connections, bool isNew);

signals:
    void draftChanged();
    void changed();

private:
    ConnectionDraft m_draft;
    ConnectionDraft m_baseline;
    bool m_usesStoredKey;
};

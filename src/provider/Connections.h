#pragma once

#include "provider/APIConnection.h"
#include "provider/ModelChoice.h"
#include "provider/ReasoningPreferences.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <optional>

class Keychain;
class UserDefaults;

// The user's provider connections: the list in user defaults, API keys in the
// keychain, reasoning preferences per connection and model. Main thread only; the
// keychain itself is read and written on its own thread.
class Connections : public QObject {
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("Halvex.apiConnections");
    static inline const QString keychainService = QStringLiteral("com.halvex.desktop.api-key");
    static inline const QString reasoningKeyPrefix = QStringLiteral("Halvex.reasoning.");
    // Where an unreadable stored list is kept before anything overwrites it.
    static inline const QString backupKeyPrefix = QStringLiteral("Halvex.apiConnections.unreadable");
    // The id of a retired built-in relay connection, dropped on load.
    static QUuid legacyOfficialConnectionID();

    Connections(UserDefaults& defaults, Keychain& keychain, QObject* parent = nullptr);

    const QList<APIConnection>& items() const { return m_items; }
    // Set when the stored list could not be read; says where it was kept.
    const std::optional<QString>& loadNotice() const { return m_loadNotice; }

    // The key text; empty when there is none (always for engine connections).
    // Read on the keychain's thread (the keyring may wait for its unlock
    // prompt meanwhile) each time. Throws ConnectionError::keychainRead.
    QCoro::Task<QString> keyForRequest(APIConnection connection);
    // The key read on the keychain's thread without ever asking to unlock the
    // keyring; nullopt while it is locked or cannot be read. For background
    // readers.
    QCoro::Task<std::optional<QString>> keyIfOpen(APIConnection connection);
    // The key as last read or saved; nullopt while it has not been read.
    std::optional<QString> knownKey(const APIConnection& connection) const;
    // Reads the keys not known yet, one after another, without ever asking
    // to unlock the keyring: a key that is locked or cannot be read stays
    // unknown. For what needs to know which connections have keys.
    QCoro::Task<> learnKeys();
    // key: nullopt leaves the stored key, empty removes it. The keychain is
    // written on its own thread and awaited. Throws WorkspaceError or
    // ConnectionError::keychain; the list is unchanged then.
    QCoro::Task<> save(APIConnection connection, std::optional<QString> key);
    // As save with the stored key left alone; never touches the keychain.
    void saveRecord(const APIConnection& connection);
    // The key is removed on the keychain's thread first. Throws
    // ConnectionError::keychain; the list is unchanged then.
    QCoro::Task<> remove(APIConnection connection);

    ReasoningPreferences reasoningPreferences(const ModelChoice& choice) const;
    void setReasoningPreferences(const ReasoningPreferences& preferences, const ModelChoice& choice);

signals:
    void itemsChanged();
    // A key was learnt, changed or forgotten.
    void keysChanged();

private:
    void load();
    void persist();
    void checkRecord(const APIConnection& connection) const;
    QString reasoningKey(const QUuid& id) const;
    void learnKey(const QUuid& id, std::optional<QString> key);

    UserDefaults& m_defaults;
    Keychain& m_keychain;
    QList<APIConnection> m_items;
    std::optional<QString> m_loadNotice;
    QHash<QUuid, QString> m_keys;
};

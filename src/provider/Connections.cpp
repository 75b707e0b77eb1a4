/*
 * Keeps the list of provider connections in memory and mirrors it to user defaults as one JSON
 * array, while each API key lives in the keychain under its connection's id and is cached in
 * m_keys once learnt. The constructor loads the list; later changes go through saveRecord() or
 * remove(), which alter m_items, write the whole list and then emit itemsChanged. Key operations
 * are coroutines that wait for the keychain's thread, and the object may be destroyed meanwhile,
 * so they hold a QPointer to it and test that before touching members again.
 */
#include "provider/Connections.h"

#include "base/Errors.h"
#include "base/Json.h"
#include "platform/Keychain.h"
#include "platform/KeychainStatus.h"
#include "platform/KeychainThread.h"
#include "platform/UserDefaults.h"
#include "provider/ConnectionError.h"

#include <QJsonArray>
#include <QPointer>
#include <QJsonDocument>
#include <QVariantMap>

QUuid Connections::legacyOfficialConnectionID()
{
    static const QUuid id(QStringLiteral("5CE1BA75-AF41-4074-A016-FE23418C56D9"));
    return id;
}

Connections::Connections(UserDefaults& defaults, Keychain& keychain, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_keychain(keychain)
{
    load();
}

void Connections::load()
{
    const QVariant stored = m_defaults.value(storageKey);
    // A value that was never stored gives an empty list and no notice; only one that exists but
    // cannot be read is backed up and reported.
    if (!stored.isValid())
        return;
    const QByteArray data = stored.toByteArray();
    QList<APIConnection> decoded;
    bool readable = false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isArray()) {
        try {
            // The list is taken whole or not at all: when a JsonDecodeError leaves decodeArray,
            // decoded was not assigned and readable stays false. A partly read list would lose its
            // other entries at the next persist().
            decoded = json::decodeArray<APIConnection>(document.array(), [](const QJsonValue& value) {
                return APIConnection::fromJson(json::requireObjectValue(value));
            });
            readable = true;
        } catch (const JsonDecodeError&) {
        }
    }
    if (!readable) {
        // Keep the unreadable value (and with it the ids of the stored keys)
        // before a later save writes over it.
        QString backupKey = backupKeyPrefix;
        // A backup slot holding other data is not overwritten: the plain prefix is tried first,
        // then ".2", ".3" and so on. A slot with the same bytes ends the search, so loading the
        // same broken value again reuses its backup.
        for (int n = 2; m_defaults.contains(backupKey) && m_defaults.value(backupKey).toByteArray() != data; ++n)
            backupKey = backupKeyPrefix + QStringLiteral(".%1").arg(n);
        m_defaults.setValue(backupKey, data);
        m_defaults.sync();
        m_loadNotice = QStringLiteral("无法读取已保存的模型连接列表，原数据已另存为「%1」，其中各连接的 API Key 仍保留在钥匙串中。").arg(backupKey);
        return;
    }
    // The retired built-in relay connection and every connection an owner
    // provisioned (an empty owner id included) stay out; the next save drops them.
    for (const APIConnection& connection : decoded)
        if (connection.id != legacyOfficialConnectionID() && !connection.tsOwnerID)
            m_items.append(connection);
}

// Names the single defaults entry that holds a connection's preferences, a map from model to
// compact JSON, so remove() can drop them all with one key.
QString Connections::reasoningKey(const QUuid& id) const
{
    return reasoningKeyPrefix + json::idString(id);
}

// Goes to the keychain even when the key is cached, and corrects the cache with the result. The
// connection is taken by value because the coroutine runs on after the caller's argument may be
// gone.
QCoro::Task<QString> Connections::keyForRequest(APIConnection connection)
{
    if (connection.isOfficialEngine())
        co_return QString();
    QPointer<Connections> self(this);
    std::optional<QByteArray> secret;
    try {
        secret = co_await keychainthread::read(m_keychain, keychainService, json::idString(connection.id));
    } catch (const KeychainFailure& failure) {
        // After a failed read the cached key can no longer be relied on, so it goes back to
        // unknown.
        if (self)
            learnKey(connection.id, std::nullopt);
        throw ConnectionError::keychainRead(failure.status());
    }
    // A missing entry becomes an empty string, which the cache keeps as "known to have no key",
    // unlike nullopt for "not known".
    const QString key = secret ? QString::fromUtf8(*secret) : QString();
    // Only the cache needs the object; the key sits in the coroutine frame and is returned even
    // when the object has gone.
    if (self)
        learnKey(connection.id, key);
    co_return key;
}

QCoro::Task<std::optional<QString>> Connections::keyIfOpen(APIConnection connection)
{
    if (connection.isOfficialEngine())
        co_return QString();
    QPointer<Connections> self(this);
    std::optional<QByteArray> secret;
    try {
        secret = co_await keychainthread::peek(m_keychain, keychainService, json::idString(connection.id));
    } catch (...) {
        // Unlike keyForRequest(), a failure here leaves the cached key as it was, and no exception
        // of the read reaches the caller.
        co_return std::nullopt;
    }
    const QString key = secret ? QString::fromUtf8(*secret) : QString();
    if (self)
        learnKey(connection.id, key);
    co_return key;
}

QCoro::Task<> Connections::learnKeys()
{
    QPointer<Connections> self(this);
    // The loop walks a copy because m_items may change during each wait.
    const QList<APIConnection> items = m_items;
    for (const APIConnection& connection : items) {
        if (!self)
            co_return;
        // Tested on each turn, so a key learnt by another call during an earlier wait is not read
        // again. Engine connections count as known and are skipped too.
        if (knownKey(connection))
            continue;
        try {
            const std::optional<QByteArray> secret =
                co_await keychainthread::peek(m_keychain, keychainService, json::idString(connection.id));
            if (self)
                learnKey(connection.id, secret ? QString::fromUtf8(*secret) : QString());
        } catch (const KeychainFailure&) {
        }
    }
}

std::optional<QString> Connections::knownKey(const APIConnection& connection) const
{
    if (connection.isOfficialEngine())
        return QString();
    const auto found = m_keys.constFind(connection.id);
    if (found == m_keys.constEnd())
        return std::nullopt;
    return found.value();
}

// Single entry point for cache changes; nullopt forgets the key.
void Connections::learnKey(const QUuid& id, std::optional<QString> key)
{
    const auto found = m_keys.constFind(id);
    const std::optional<QString> before = found == m_keys.constEnd() ? std::nullopt : std::optional<QString>(found.value());
    // Signals only real changes: going from unknown to an empty key emits keysChanged, learning
    // the same key twice does not.
    if (before == key)
        return;
    if (key)
        m_keys.insert(id, *key);
    else
        m_keys.remove(id);
    emit keysChanged();
}

// Works in the order record check, keychain, cache, list, so a failure in the keychain leaves
// before saveRecord() is reached.
QCoro::Task<> Connections::save(APIConnection connection, std::optional<QString> key)
{
    QPointer<Connections> self(this);
    // Checked before the keychain is touched, so a refused record leaves the stored key alone.
    // saveRecord() checks again because the list may have changed during the waits.
    checkRecord(connection);
    // Even an empty key is refused for an engine; only nullopt passes.
    if (key && connection.isOfficialEngine())
        throw WorkspaceError(QStringLiteral("本机引擎请使用官方登录，无需 API Key。"));
    const QString account = json::idString(connection.id);
    if (key && key->isEmpty()) {
        try {
            co_await keychainthread::remove(m_keychain, keychainService, account);
        } catch (const KeychainFailure& failure) {
            if (self)
                learnKey(connection.id, std::nullopt);
            throw ConnectionError::keychain(failure.status());
        }
        if (!self)
            throw Cancelled();
        learnKey(connection.id, QString());
    } else if (key) {
        // Finds the present key so that an unchanged one is not written again. When the cache does
        // not know it, a peek is tried; if that fails, current stays nullopt, which compares
        // unequal to every key, and the write goes ahead.
        std::optional<QString> current = knownKey(connection);
        if (!current) {
            try {
                const std::optional<QByteArray> stored = co_await keychainthread::peek(m_keychain, keychainService, account);
                current = stored ? QString::fromUtf8(*stored) : QString();
            } catch (const KeychainFailure&) {
            }
            if (!self)
                throw Cancelled();
        }
        if (current != *key) {
            try {
                co_await keychainthread::write(m_keychain, keychainService, account, key->toUtf8());
            } catch (const KeychainFailure& failure) {
                if (self)
                    learnKey(connection.id, std::nullopt);
                throw ConnectionError::keychain(failure.status());
            }
            if (!self)
                throw Cancelled();
        }
        learnKey(connection.id, *key);
    }
    saveRecord(connection);
}

// An id that is not in the list passes; an existing one must stay on its side of the engine and
// API divide.
void Connections::checkRecord(const APIConnection& connection) const
{
    const auto existing = std::find_if(m_items.cbegin(), m_items.cend(), [&](const APIConnection& c) { return c.id == connection.id; });
    if (existing != m_items.cend() && existing->cliEngine() != connection.cliEngine())
        throw WorkspaceError(QStringLiteral("请分别管理本机引擎和 API 接口。"));
}

void Connections::saveRecord(const APIConnection& connection)
{
    checkRecord(connection);
    const auto existing = std::find_if(m_items.cbegin(), m_items.cend(), [&](const APIConnection& c) { return c.id == connection.id; });
    const qsizetype index = existing == m_items.cend() ? -1 : existing - m_items.cbegin();
    if (index < 0) {
        m_items.append(connection);
    } else {
        // The new address or priority support can change whether fast mode is available. Reading
        // each stored model's preferences through the new connection clears fastMode where it is
        // unavailable, and writing them back makes that lasting. The loop runs over a copy of the
        // map, so these writes do not disturb it.
        const APIConnection stored = m_items.at(index);
        if (stored.baseURL != connection.baseURL || stored.gatewaySupportsPriority != connection.gatewaySupportsPriority) {
            const QVariantMap entries = m_defaults.value(reasoningKey(connection.id)).toMap();
            for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
                const ModelChoice choice{connection, it.key()};
                setReasoningPreferences(reasoningPreferences(choice), choice);
            }
        }
        // Replaced in place, so an edited connection keeps its position.
        m_items[index] = connection;
    }
    persist();
    emit itemsChanged();
}

QCoro::Task<> Connections::remove(APIConnection connection)
{
    QPointer<Connections> self(this);
    if (!connection.isOfficialEngine()) {
        try {
            co_await keychainthread::remove(m_keychain, keychainService, json::idString(connection.id));
        } catch (const KeychainFailure& failure) {
            if (self)
                learnKey(connection.id, std::nullopt);
            throw ConnectionError::keychain(failure.status());
        }
        if (!self)
            throw Cancelled();
    }
    // If a key was cached, keysChanged goes out while the connection is still listed; itemsChanged
    // follows once the shorter list is stored.
    learnKey(connection.id, std::nullopt);
    m_items.removeIf([&](const APIConnection& c) { return c.id == connection.id; });
    m_defaults.remove(reasoningKey(connection.id));
    persist();
    emit itemsChanged();
}

void Connections::persist()
{
    const QJsonArray array = json::encodeArray(m_items, [](const APIConnection& c) { return c.toJson(); });
    m_defaults.setValue(storageKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
    m_defaults.sync();
}

// Falls back to defaults when the model has no entry or its JSON cannot be read.
ReasoningPreferences Connections::reasoningPreferences(const ModelChoice& choice) const
{
    const QVariantMap entries = m_defaults.value(reasoningKey(choice.connection.id)).toMap();
    const auto it = entries.constFind(choice.model);
    if (it == entries.constEnd())
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(it->toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return {};
    ReasoningPreferences preferences = ReasoningPreferences::readOrDefault(document.object());
    // Masked in the returned copy only; the stored value stays until it is written again.
    if (choice.fastModeAvailability() == FastModeAvailability::unavailable)
        preferences.fastMode = false;
    return preferences;
}

void Connections::setReasoningPreferences(const ReasoningPreferences& preferences, const ModelChoice& choice)
{
    const QString key = reasoningKey(choice.connection.id);
    QVariantMap entries = m_defaults.value(key).toMap();
    // Defaults are stored as absence, and a map left empty is removed with its key, so untouched
    // connections leave nothing behind.
    if (preferences.isDefault())
        entries.remove(choice.model);
    else
        entries.insert(choice.model, QJsonDocument(preferences.toJson()).toJson(QJsonDocument::Compact));
    if (entries.isEmpty())
        m_defaults.remove(key);
    else
        m_defaults.setValue(key, entries);
    m_defaults.sync();
}

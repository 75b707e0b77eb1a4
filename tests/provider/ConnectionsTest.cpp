/*
 * Checks how Connections keeps API connections, their keys and their reasoning preferences in two
 * places: a defaults store for the list and the preferences, and a keychain for the secrets. Store
 * bundles in-memory versions of both, and its reload() builds a new Connections over the same
 * data, as a restart of the program would. The tests run the asynchronous save(), remove() and
 * keyForRequest() to their end with runBlocking, then look at the object and often at the raw
 * stored values. Several depend on order, because they change the stored list or make the keychain
 * fail between two calls.
 */
#include "base/Async.h"
#include "QtPrinters.h"

#include "base/Errors.h"
#include "base/Json.h"
#include "platform/KeychainStatus.h"
#include "platform/UserDefaults.h"
#include "provider/ConnectionError.h"
#include "provider/Connections.h"
#include "support/InMemoryKeychain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

// Counts writes so that a test can tell a skipped write from one that stored the same secret
// again.
class CountingKeychain : public InMemoryKeychain {
public:
    void write(const QString& service, const QString& account, const QByteArray& secret) override
    {
        // Counted before the base class is called, so a write that throws there counts as well.
        ++writes;
        InMemoryKeychain::write(service, account, secret);
    }
    int writes = 0;
};

// Each call makes a new random id, so saving two results adds two entries instead of replacing
// one.
APIConnection connection(const QString& baseURL = QStringLiteral("https://relay.example.com/v1"))
{
    APIConnection c;
    c.id = QUuid::createUuid();
    c.name = QStringLiteral("relay");
    c.baseURL = baseURL;
    c.models = {QStringLiteral("gpt-4o")};
    return c;
}

struct Store {
    MemoryUserDefaults defaults;
    CountingKeychain keychain;
    // Declared after defaults and keychain because its initializer uses both, and members are
    // built in the order of their declaration.
    std::unique_ptr<Connections> connections = std::make_unique<Connections>(defaults, keychain);

    // The new object is built before the old one is released, and it reads the stored list as it
    // is at that moment.
    void reload() { connections = std::make_unique<Connections>(defaults, keychain); }
    // Key items in the keychain are filed under the connection id in the text form of
    // json::idString.
    QString account(const APIConnection& c) const { return json::idString(c.id); }
};

TEST(Connections, SavesTheListAndKeysAndLoadsThemBack)
{
    Store store;
    APIConnection c = connection();
    c.gatewaySupportsPriority = true;
    async::runBlocking(store.connections->save(c, QStringLiteral(" sk-1 ")));
    store.reload();
    ASSERT_EQ(store.connections->items().size(), 1);
    EXPECT_EQ(store.connections->items().first(), c);
    EXPECT_EQ(async::runBlocking(store.connections->keyForRequest(c)), " sk-1 ");  // not trimmed

    // Saving the same key again leaves the count at 1, so an unchanged secret is not written a
    // second time.
    async::runBlocking(store.connections->save(c, QStringLiteral(" sk-1 ")));
    EXPECT_EQ(store.keychain.writes, 1);
    // The key argument has three meanings: nullopt leaves the stored key alone, an empty string
    // removes the item, and other text is stored as it is.
    async::runBlocking(store.connections->save(c, std::nullopt));
    EXPECT_EQ(async::runBlocking(store.connections->keyForRequest(c)), " sk-1 ");
    async::runBlocking(store.connections->save(c, QString()));
    EXPECT_EQ(async::runBlocking(store.connections->keyForRequest(c)), "");
    async::runBlocking(store.connections->save(c, QString()));  // no item: still fine
    EXPECT_EQ(store.keychain.itemCount(), 0);
}

TEST(Connections, EncodedConnectionHasOnlyItsSetKeys)
{
    const QJsonObject encoded = connection().toJson();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. Fields that were
    // not set, such as the workspace id, leave no key behind.
    EXPECT_EQ(encoded.keys(), (QStringList{"baseURL", "id", "models", "name"}));
    // Equal to its own upper-case form means the id is written in capitals, whereas
    // QUuid::toString() gives lower-case digits.
    EXPECT_EQ(encoded.value("id").toString(), encoded.value("id").toString().toUpper());
}

TEST(Connections, EngineConnectionsHaveNoKey)
{
    Store store;
    APIConnection engine = connection(QStringLiteral("tamsel-cli://codex"));
    // An item is planted under the engine's account to show that keyForRequest() answers with an
    // empty key even when the keychain holds one.
    store.keychain.write(Connections::keychainService, store.account(engine), "stray");
    EXPECT_EQ(async::runBlocking(store.connections->keyForRequest(engine)), "");
    try {
        async::runBlocking(store.connections->save(engine, QStringLiteral("sk")));
        FAIL();
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), "本机引擎请使用官方登录，无需 API Key。");
    }
    async::runBlocking(store.connections->save(engine, std::nullopt));
    // The copy keeps the id of the saved engine, so saving it is an edit of that entry and not a
    // new connection.
    APIConnection switched = engine;
    switched.baseURL = QStringLiteral("tamsel-cli://claude");
    try {
        async::runBlocking(store.connections->save(switched, std::nullopt));
        FAIL();
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), "请分别管理本机引擎和 API 接口。");
    }
    // Turning the engine into an API connection is refused like the change to another engine, and
    // the last check shows that neither attempt altered the listed address.
    switched.baseURL = QStringLiteral("https://api.example.com");
    EXPECT_THROW(async::runBlocking(store.connections->save(switched, std::nullopt)), WorkspaceError);
    EXPECT_EQ(store.connections->items().first().baseURL, "tamsel-cli://codex");
}

TEST(Connections, KeychainFailuresKeepTheListAndCarryTheStatus)
{
    Store store;
    APIConnection c = connection();
    async::runBlocking(store.connections->save(c, QStringLiteral("sk")));
    // Armed just before remove(), so the failure hits the deletion of the key.
    store.keychain.failNextWith(keychainstatus::notAvailable);
    try {
        async::runBlocking(store.connections->remove(c));
        FAIL();
    } catch (const ConnectionError& error) {
        EXPECT_EQ(error.kind(), ConnectionError::Kind::keychain);
        EXPECT_EQ(error.status(), keychainstatus::notAvailable);
        EXPECT_TRUE(error.message().contains("Secret Service"));
    }
    // The entry must survive: if it went while the key could not be deleted, the key would stay in
    // the keychain with no connection pointing to it.
    EXPECT_EQ(store.connections->items().size(), 1);
    store.keychain.failNextWith(keychainstatus::interactionNotAllowed);
    try {
        async::runBlocking(store.connections->keyForRequest(c));
        FAIL();
    } catch (const ConnectionError& error) {
        // The text has two parts: what was being done, here reading the key, and what the status
        // means, here a locked keychain.
        EXPECT_EQ(error.message(), "无法读取钥匙串中此连接的 API Key。钥匙串已锁定，请解锁系统钥匙串（例如 GNOME 的“登录”钥匙串）后重试。");
    }
}

TEST(Connections, FailedKeyWriteStoresNothing)
{
    // Failing in write() itself keeps the test independent of other keychain calls that save() may
    // make first.
    struct WriteFails : InMemoryKeychain {
        void write(const QString&, const QString&, const QByteArray&) override
        {
            throw KeychainFailure(keychainstatus::notAvailable, QStringLiteral("no service"));
        }
    };
    // Store fixes its keychain type to CountingKeychain, so the parts are put together by hand
    // here.
    MemoryUserDefaults defaults;
    WriteFails keychain;
    Connections connections(defaults, keychain);
    try {
        async::runBlocking(connections.save(connection(), QStringLiteral("sk-secret")));
        FAIL();
    } catch (const ConnectionError& error) {
        EXPECT_EQ(error.status(), keychainstatus::notAvailable);
        // The message is meant for the user, so the key must not appear in it.
        EXPECT_FALSE(error.message().contains("sk-secret"));
    }
    // Neither the list in memory nor the defaults may name a connection whose key could not be
    // stored.
    EXPECT_TRUE(connections.items().isEmpty());
    EXPECT_FALSE(defaults.contains(Connections::storageKey));
}

TEST(Connections, LegacyRelayAndOwnedConnectionsAreDroppedOnLoadButStayStoredUntilSaved)
{
    Store store;
    APIConnection legacy = connection();
    legacy.id = Connections::legacyOfficialConnectionID();
    APIConnection owned = connection();
    owned.tsOwnerID = QStringLiteral("team-7");
    APIConnection ownedByNobody = connection();
    // Assigning an empty QString still sets the field, so this entry counts as owned and is
    // dropped like the one of team-7.
    ownedByNobody.tsOwnerID = QString();
    APIConnection kept = connection();
    const QByteArray data =
        QJsonDocument(QJsonArray{legacy.toJson(), owned.toJson(), kept.toJson(), ownedByNobody.toJson()}).toJson();
    // The search text has a space after the colon because QJsonDocument::toJson() writes the
    // indented form by default.
    ASSERT_TRUE(data.contains("\"tsOwnerID\": \"\"")) << "an empty owner id is stored as a key";
    store.defaults.setValue(Connections::storageKey, data);
    store.reload();
    ASSERT_EQ(store.connections->items().size(), 1);
    EXPECT_EQ(store.connections->items().first().id, kept.id);
    EXPECT_EQ(store.defaults.value(Connections::storageKey).toByteArray(), data);
    // Dropping these entries is not a failure to read the list, so the user gets no notice.
    EXPECT_FALSE(store.connections->loadNotice());

    // The next save writes the list without them.
    async::runBlocking(store.connections->save(connection(), std::nullopt));
    const QJsonArray saved = QJsonDocument::fromJson(store.defaults.value(Connections::storageKey).toByteArray()).array();
    // The two are the kept connection and the one just saved; the other three of the four stored
    // entries are gone.
    ASSERT_EQ(saved.size(), 2);
    for (const QJsonValue& value : saved) {
        EXPECT_FALSE(value.toObject().contains(u"tsOwnerID"));
        EXPECT_NE(value.toObject().value(u"id").toString(), json::idString(legacy.id));
    }
}

TEST(Connections, UnreadableListIsKeptUnderABackupKeyBeforeItIsOverwritten)
{
    Store store;
    APIConnection a = connection();
    async::runBlocking(store.connections->save(a, QStringLiteral("sk-a")));
    // The second entry has no baseURL. One entry that cannot be decoded makes the whole list
    // unreadable, so not even the valid connection is loaded.
    QJsonArray list{a.toJson(), QJsonObject{{"id", json::idString(QUuid::createUuid())}, {"name", "no url"}, {"models", QJsonArray{}}}};
    const QByteArray stored = QJsonDocument(list).toJson();
    store.defaults.setValue(Connections::storageKey, stored);
    store.reload();
    EXPECT_TRUE(store.connections->items().isEmpty());
    ASSERT_TRUE(store.connections->loadNotice());
    EXPECT_TRUE(store.connections->loadNotice()->contains(Connections::backupKeyPrefix));
    EXPECT_EQ(store.defaults.value(Connections::backupKeyPrefix).toByteArray(), stored);

    async::runBlocking(store.connections->save(connection(), std::nullopt));
    // The save has overwritten the list, so the backup is now the only copy of the old value and
    // must not change.
    EXPECT_EQ(store.defaults.value(Connections::backupKeyPrefix).toByteArray(), stored);
    EXPECT_EQ(async::runBlocking(store.connections->keyForRequest(a)), "sk-a");  // the key item is untouched

    // A second, different unreadable value does not replace the first backup.
    store.defaults.setValue(Connections::storageKey, QByteArray("garbage"));
    store.reload();
    EXPECT_EQ(store.defaults.value(Connections::backupKeyPrefix).toByteArray(), stored);
    // The first backup uses the bare prefix as its key, and the next one adds .2 to it.
    EXPECT_EQ(store.defaults.value(Connections::backupKeyPrefix + ".2").toByteArray(), "garbage");
}

TEST(Connections, ReasoningPreferencesPerModel)
{
    Store store;
    // This host allows fast mode although gatewaySupportsPriority is not set, and the later move
    // to a relay takes that away.
    APIConnection official = connection(QStringLiteral("https://api.openai.com/v1"));
    official.models = {QStringLiteral("gpt-4o"), QStringLiteral("gpt-5")};
    async::runBlocking(store.connections->save(official, std::nullopt));
    const ModelChoice fast{official, QStringLiteral("gpt-4o")};
    const ModelChoice deep{official, QStringLiteral("gpt-5")};
    const QString key = Connections::reasoningKeyPrefix + json::idString(official.id);

    store.connections->setReasoningPreferences({ReasoningEffort::automatic, true}, fast);
    store.connections->setReasoningPreferences({ReasoningEffort::high}, deep);
    EXPECT_EQ(store.connections->reasoningPreferences(fast), (ReasoningPreferences{ReasoningEffort::automatic, true}));

    // Only the name changes: nothing is rewritten.
    APIConnection renamed = official;
    renamed.name = QStringLiteral("renamed");
    async::runBlocking(store.connections->save(renamed, std::nullopt));
    // Preferences are filed under the connection id, so the renamed copy finds the same entry.
    EXPECT_TRUE(store.connections->reasoningPreferences(ModelChoice{renamed, "gpt-4o"}).fastMode);

    // Moving to a relay without priority support clears fast mode; the default entry disappears.
    APIConnection relay = renamed;
    relay.baseURL = QStringLiteral("https://relay.example.com/v1");
    async::runBlocking(store.connections->save(relay, std::nullopt));
    // gpt-4o had only fast mode set. With that cleared it equals the default and its entry goes,
    // while gpt-5 keeps its high effort.
    EXPECT_EQ(store.defaults.value(key).toMap().keys(), QStringList{"gpt-5"});
    store.connections->setReasoningPreferences({}, ModelChoice{relay, "gpt-5"});
    // Setting gpt-5 back to the default removes the last entry, and then the whole key goes
    // instead of an empty map being stored.
    EXPECT_FALSE(store.defaults.contains(key));

    // Suppression is never stored: such preferences read back as the defaults.
    store.connections->setReasoningPreferences({ReasoningEffort::automatic, false, std::nullopt, true}, ModelChoice{relay, "gpt-5"});
    EXPECT_TRUE(store.connections->reasoningPreferences(ModelChoice{relay, "gpt-5"}).isDefault());
}

TEST(Connections, RemoveDeletesKeyAndPreferences)
{
    Store store;
    APIConnection c = connection();
    async::runBlocking(store.connections->save(c, QStringLiteral("sk")));
    store.connections->setReasoningPreferences({ReasoningEffort::low}, ModelChoice{c, "gpt-4o"});
    async::runBlocking(store.connections->remove(c));
    EXPECT_TRUE(store.connections->items().isEmpty());
    EXPECT_EQ(store.keychain.itemCount(), 0);
    // Preferences have a key of their own, outside the list, so remove() must delete them
    // separately or they would stay behind under an id no longer in use.
    EXPECT_FALSE(store.defaults.contains(Connections::reasoningKeyPrefix + json::idString(c.id)));
    async::runBlocking(store.connections->remove(c));  // a missing item is fine
}

}  // namespace

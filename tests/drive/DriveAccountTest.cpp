#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/OneShotWait.h"
#include "drive/DriveErrors.h"
#include "drive/DriveLibraryAccount.h"
#include "platform/KeychainStatus.h"
#include "platform/UserDefaults.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"

#include <QJsonArray>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

template <typename F>
QString failure(F&& f)
{
    try {
        f();
    } catch (const UserFacingError& error) {
        return error.message();
    } catch (const Cancelled&) {
        return QStringLiteral("cancelled");
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(none)");
}

class DriveAccountTest : public ::testing::Test {
protected:
    ManualClock clock;
    FakeModelServer server;
    InMemoryKeychain keychain;
    MemoryUserDefaults defaults;
    DriveHosts hosts{QUrl(server.baseUrl() + "/drive/v3"), QString(), QUrl(server.baseUrl() + "/token"), QUrl()};
    std::unique_ptr<DriveLibraryAccount> account;

    void SetUp() override
    {
        server.route("/drive/v3/files", FakeResponse::json({{"files", QJsonArray()}}));
        account = std::make_unique<DriveLibraryAccount>(keychain, defaults, hosts);
    }

    DriveGrant grant(qint64 secondsLeft, std::optional<QString> refresh = QStringLiteral("r1")) const
    {
        DriveGrant g;
        g.access = QStringLiteral("old-access");
        g.expires = clock.now().addSecs(secondsLeft);
        g.refresh = std::move(refresh);
        g.clientID = QStringLiteral("cid.apps.googleusercontent.com");
        g.plugin = QStringLiteral("drive");
        return g;
    }
    // Connects through a login that hands over g.
    void connect(const DriveGrant& g)
    {
        account->setLogin([g](QString plugin, CancellationToken) -> QCoro::Task<DriveGrant> {
            EXPECT_EQ(plugin, QStringLiteral("drive"));
            co_return g;
        });
        async::runBlocking(account->signInFromBrowser());
    }
    int tokenRequests() const
    {
        return int(std::count_if(server.requests().begin(), server.requests().end(),
                                 [](const RecordedRequest& r) { return r.path == "/token"; }));
    }
    DriveGrant stored() { return DriveGrant::decode(*keychain.read(DriveVault::service, DriveVault::account)); }
};

TEST_F(DriveAccountTest, ASignInChecksTheGrantStoresItAndMovesTheRevision)
{
    const QUuid before = account->revision();
    EXPECT_FALSE(account->connected());
    connect(grant(3600));
    EXPECT_TRUE(account->connected());
    EXPECT_NE(account->revision(), before);
    EXPECT_EQ(defaults.boolean(DriveLibraryAccount::connectedKey), true);
    EXPECT_EQ(stored(), grant(3600));
    EXPECT_EQ(server.requests().last().header("authorization"), "Bearer old-access");

    // A grant whose test listing fails is not kept.
    server.route("/drive/v3/files", FakeResponse::text("{}", 403));
    DriveGrant other = grant(3600);
    other.access = QStringLiteral("other");
    const QUuid connectedRevision = account->revision();
    EXPECT_TRUE(failure([&] { connect(other); }).startsWith(QStringLiteral("Google 拒绝了请求。")));
    EXPECT_EQ(stored().access, QStringLiteral("old-access"));
    EXPECT_EQ(account->revision(), connectedRevision);
}

TEST_F(DriveAccountTest, WithoutABrowserSignInTheSheetGetsThePublishersMessage)
{
    EXPECT_EQ(failure([&] { async::runBlocking(account->signInFromBrowser()); }), DriveLibraryAccount::signInUnavailable());
    EXPECT_FALSE(account->connected());
}

TEST_F(DriveAccountTest, ATokenIsRefreshedInItsLastMinuteOnceForEveryoneWaiting)
{
    connect(grant(61));
    EXPECT_EQ(async::runBlocking(account->access()), QStringLiteral("old-access"));
    EXPECT_EQ(tokenRequests(), 0);

    clock.advance(2'000);  // 59 s left
    FakeResponse reply = FakeResponse::json({{"access_token", "new-access"}, {"expires_in", 3600}});
    reply.delayMs = 100;
    server.route("/token", reply);
    QStringList tokens;
    int done = 0;
    for (int i = 0; i < 2; ++i)
        async::launch([](DriveLibraryAccount* a, QStringList* out, int* n) -> QCoro::Task<> {
            out->append(co_await a->access());
            ++*n;
        }(account.get(), &tokens, &done));
    ASSERT_TRUE(pumpUntil([&] { return done == 2; }));
    EXPECT_EQ(tokens, (QStringList{"new-access", "new-access"}));
    EXPECT_EQ(tokenRequests(), 1);
    const QUrlQuery form(QString::fromUtf8(server.requests().last().body));
    EXPECT_EQ(form.queryItemValue("grant_type"), QStringLiteral("refresh_token"));
    EXPECT_EQ(form.queryItemValue("refresh_token"), QStringLiteral("r1"));
    // The reply had no refresh token: the stored grant keeps the old one.
    EXPECT_EQ(stored().access, QStringLiteral("new-access"));
    EXPECT_EQ(stored().refresh, QStringLiteral("r1"));
    EXPECT_EQ(async::runBlocking(account->access()), QStringLiteral("new-access"));
    EXPECT_EQ(tokenRequests(), 1);
}

TEST_F(DriveAccountTest, TokensThatCannotBeHadSayWhy)
{
    EXPECT_EQ(failure([&] { async::runBlocking(account->access()); }), QStringLiteral("请先连接 Google Drive。"));

    connect(grant(30, std::nullopt));
    EXPECT_EQ(failure([&] { async::runBlocking(account->access()); }), QStringLiteral("访问令牌已到期，请重新连接。"));
    DriveGrant noClient = grant(30);
    noClient.clientID.reset();
    connect(noClient);
    EXPECT_EQ(failure([&] { async::runBlocking(account->access()); }), QStringLiteral("访问令牌已到期，请重新连接。"));

    // The flag set but the item gone: the read fails, asking to connect again, and the flag stays.
    keychain.remove(DriveVault::service, DriveVault::account);
    DriveLibraryAccount restarted(keychain, defaults, hosts);
    EXPECT_TRUE(restarted.connected());
    EXPECT_EQ(failure([&] { async::runBlocking(restarted.access()); }), QStringLiteral("钥匙串中没有 Google 登录信息，请重新连接 Google Drive。"));
    EXPECT_TRUE(restarted.connected());
    keychain.failNextWith(keychainstatus::notAvailable);
    EXPECT_EQ(failure([&] { async::runBlocking(restarted.access()); }), QStringLiteral("无法从钥匙串读取 Google 登录信息。系统没有可用的 Secret Service 钥匙串，请安装并启动一个 Secret Service 钥匙串（例如 gnome-keyring）后重试。"));
}

TEST_F(DriveAccountTest, ABrokerGrantRenewsThroughTheBrokerEvenWithAClientID)
{
    DriveGrant brokered = grant(10);
    brokered.broker = QStringLiteral("https://broker.test/oauth");
    connect(brokered);
    int renewals = 0;
    account->setRenew([&renewals](DriveGrant g, QString plugin, CancellationToken) -> QCoro::Task<DriveGrant> {
        ++renewals;
        EXPECT_EQ(plugin, QStringLiteral("drive"));
        g.access = QStringLiteral("brokered-access");
        g.expires = g.expires.addSecs(3600);
        co_return g;
    });
    EXPECT_EQ(async::runBlocking(account->access()), QStringLiteral("brokered-access"));
    EXPECT_EQ(renewals, 1);
    EXPECT_EQ(tokenRequests(), 0);
}

TEST_F(DriveAccountTest, DisconnectingOrSigningInAgainCancelsWhatIsInFlight)
{
    connect(grant(3600));
    FakeResponse slow = FakeResponse::text("file bytes");
    slow.delayMs = 300;
    server.route("/drive/v3/files/f1", slow);
    QString outcome;
    async::launch([](DriveLibraryAccount* a, QString* out) -> QCoro::Task<> {
        try {
            co_await a->download({"f1", "a.txt", "text/plain"});
            *out = QStringLiteral("bytes");
        } catch (const Cancelled&) {
            *out = QStringLiteral("cancelled");
        }
    }(account.get(), &outcome));
    ASSERT_TRUE(pumpUntil([&] { return server.requests().last().path.startsWith("/drive/v3/files/f1"); }));
    async::runBlocking(account->disconnect());
    ASSERT_TRUE(pumpUntil([&] { return !outcome.isEmpty(); }));
    EXPECT_EQ(outcome, QStringLiteral("cancelled"));
    EXPECT_FALSE(account->connected());
    EXPECT_EQ(keychain.itemCount(), 0);
    EXPECT_FALSE(defaults.contains(DriveLibraryAccount::connectedKey));
    async::runBlocking(account->disconnect());  // no item: no error

    connect(grant(3600));
    outcome.clear();
    async::launch([](DriveLibraryAccount* a, QString* out) -> QCoro::Task<> {
        try {
            co_await a->download({"f1", "a.txt", "text/plain"});
            *out = QStringLiteral("bytes");
        } catch (const Cancelled&) {
            *out = QStringLiteral("cancelled");
        }
    }(account.get(), &outcome));
    ASSERT_TRUE(pumpUntil([&] { return server.requests().last().path.startsWith("/drive/v3/files/f1"); }));
    const QUuid before = account->revision();
    connect(grant(3600));
    EXPECT_NE(account->revision(), before);
    ASSERT_TRUE(pumpUntil([&] { return !outcome.isEmpty(); }));
    EXPECT_EQ(outcome, QStringLiteral("cancelled"));
}

// A disconnect whose removal waits in the keychain (an unlock prompt) wins
// over a refresh or a sign-in that ends meanwhile: no grant is written behind
// the removal, where nothing would read it.
TEST_F(DriveAccountTest, ADisconnectUnderWayWinsOverAGrantThatArrivesMeanwhile)
{
    const auto settle = [](QCoro::Task<> task, std::optional<QString>* out) -> QCoro::Task<> {
        try {
            co_await std::move(task);
            *out = QStringLiteral("done");
        } catch (const Cancelled&) {
            *out = QStringLiteral("cancelled");
        } catch (...) {
            *out = async::describe(std::current_exception());
        }
    };
    const auto accessed = [](DriveLibraryAccount* a) -> QCoro::Task<> { co_await a->access(); };

    DriveGrant brokered = grant(10);
    brokered.broker = QStringLiteral("https://broker.test/oauth");
    connect(brokered);
    OneShotWait<bool> renewed;
    int renewals = 0;
    account->setRenew([&](DriveGrant g, QString, CancellationToken) -> QCoro::Task<DriveGrant> {
        ++renewals;
        co_await renewed.wait();
        g.access = QStringLiteral("brokered-access");
        g.expires = g.expires.addSecs(3600);
        co_return g;
    });
    std::optional<QString> refreshed;
    async::launch(settle(accessed(account.get()), &refreshed));
    ASSERT_TRUE(pumpUntil([&] { return renewals == 1; }));
    keychain.hold();
    std::optional<QString> disconnected;
    async::launch(settle(account->disconnect(), &disconnected));
    ASSERT_TRUE(pumpUntil([&] { return keychain.holding(); }));
    renewed.complete(true);
    EXPECT_TRUE(pumpUntil([&] { return refreshed.has_value(); })) << "the refresh queues no write behind the removal";
    keychain.release();
    ASSERT_TRUE(pumpUntil([&] { return refreshed && disconnected; }));
    EXPECT_EQ(*refreshed, QStringLiteral("cancelled"));
    EXPECT_EQ(*disconnected, QStringLiteral("done"));
    EXPECT_FALSE(account->connected());
    EXPECT_EQ(keychain.itemCount(), 0);

    // A sign-in whose check ends while a disconnect waits is dropped the same way.
    connect(grant(3600));
    OneShotWait<bool> loggedIn;
    account->setLogin([&](QString, CancellationToken) -> QCoro::Task<DriveGrant> {
        co_await loggedIn.wait();
        co_return grant(3600);
    });
    std::optional<QString> signedIn;
    async::launch(settle(account->signInFromBrowser(), &signedIn));
    keychain.hold();
    disconnected.reset();
    async::launch(settle(account->disconnect(), &disconnected));
    ASSERT_TRUE(pumpUntil([&] { return keychain.holding(); }));
    loggedIn.complete(true);
    EXPECT_TRUE(pumpUntil([&] { return signedIn.has_value(); })) << "the sign-in queues no write behind the removal";
    keychain.release();
    ASSERT_TRUE(pumpUntil([&] { return signedIn && disconnected; }));
    EXPECT_EQ(*signedIn, QStringLiteral("cancelled"));
    EXPECT_FALSE(account->connected());
    EXPECT_EQ(keychain.itemCount(), 0);
}

}  // namespace

// Whole browser sign-ins against an authorization server over real TLS: the
// broker's contract and a standard authorization server found through its
// metadata, with a client in the browser's place.
#include "base/Async.h"
#include "base/Clock.h"
#include "drive/DriveLoopback.h"
#include "mcp/PluginOAuth.h"
#include "mcp/signin/PluginBroker.h"
#include "support/EventPump.h"
#include "support/FakeAuthorizationServer.h"
#include "support/ThrownMessage.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using testsupport::thrownMessage;

namespace {

const QString notEnabled = QStringLiteral("此版本尚未开通插件的浏览器授权。请联系 Tamsel 发布方启用，无需提供密钥。");

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test. The do and while make it a single statement that takes a semicolon.
#define REQUIRE_SERVER(server)                                                   \
    do {                                                                         \
        if (!(server).ready())                                                   \
            GTEST_SKIP() << "openssl or the TLS listener is not available";      \
    } while (false)

// The browser: follows the page to the loopback, first with what must be
// refused there (another state, another Host), then as it should.
struct SignInBrowser {
    // The tests fill authority and probe by position, as in browser{server.authority(), false}, so
    // the order of these two fields matters.
    QList<QSslCertificate> authority;
    bool probe = true;
    // Stays empty when probe is off; otherwise it gets the wrong state's answer first and the
    // wrong Host's second.
    QList<LoopbackAnswer> refused;
    std::optional<LoopbackAnswer> accepted;
    int visiting = 0;

    // A sign-in may end before the browser's last call returns: wait for it, so it never writes here afterwards.
    ~SignInBrowser() { pumpUntil([this] { return visiting == 0; }); }

    bool open(const QUrl& page)
    {
        // Raised before the launch, so the destructor counts the visit from its very beginning.
        ++visiting;
        async::launch(visit(this, page));
        return true;
    }
    static QCoro::Task<> visit(SignInBrowser* self, QUrl page)
    {
        // Lowers the count on each way out of the coroutine, exceptions included. Without it, a
        // failed visit would leave the destructor waiting for a count that cannot reach 0.
        struct Ended {
            SignInBrowser* browser;
            ~Ended() { --browser->visiting; }
        } ended{self};
        const QUrl back = co_await followAuthorization(page, self->authority);
        if (self->probe) {
            QUrl wrongState = back;
            QUrlQuery query(back);
            // The old state is removed before the new one is added, or the query would carry both.
            // The code stays as it was, so the state is the one thing wrong.
            query.removeAllQueryItems(QStringLiteral("state"));
            query.addQueryItem(QStringLiteral("state"), QStringLiteral("not-the-state"));
            wrongState.setQuery(query);
            self->refused.append(co_await callLoopback(wrongState));
            // Here the state is right and the port unchanged, and only the name in Host is
            // foreign, so the refusal must come from that name.
            self->refused.append(co_await callLoopback(back, "evil.example:" + QByteArray::number(back.port())));
        }
        // The correct call comes last, since it ends the wait of the login. Its success also shows
        // that the two refusals before it did not end that wait.
        self->accepted = co_await callLoopback(back);
    }
};

PluginOAuth::Settings brokerSettings(const FakeAuthorizationServer& server, SignInBrowser& browser)
{
    PluginOAuth::Settings settings;
    settings.broker = server.brokerBase();
    settings.clientFile = QStringLiteral("/nonexistent/GoogleDesktopClient.json");
    // The browser is held by reference, so it has to outlive the login that uses these settings.
    settings.openBrowser = [&browser](const QUrl& url) { return browser.open(url); };
    return settings;
}

TEST(PluginSignInTls, TheBrokerGrantOverTlsWithRefusedCallbacksWhileTheWaitGoesOn)
{
    FakeAuthorizationServer server;
    REQUIRE_SERVER(server);
    // Declared after the server and thus destroyed before it, so a visit still under way finds the
    // server running.
    SignInBrowser browser{server.authority()};
    const DriveGrant grant = async::runBlocking(PluginOAuth::login(QStringLiteral("github"), brokerSettings(server, browser)));
    ASSERT_EQ(browser.refused.size(), 2);
    for (const LoopbackAnswer& answer : browser.refused) {
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(QString::fromUtf8(answer.body), QStringLiteral("无效请求。"));
    }
    ASSERT_TRUE(browser.accepted);
    EXPECT_EQ(browser.accepted->status, 200);
    EXPECT_EQ(grant.access, QStringLiteral("fake-access"));
    EXPECT_EQ(grant.refresh, QStringLiteral("fake-refresh"));
    EXPECT_EQ(grant.broker, server.brokerBase());
    EXPECT_EQ(grant.plugin, QStringLiteral("github"));
    // One exchange in all: the refused callbacks must not have led to a token request of their
    // own.
    ASSERT_EQ(server.exchanges().size(), 1);
    EXPECT_EQ(server.exchanges().first().fields.value(QStringLiteral("plugin")), QStringLiteral("github"));

    // Renewal at the same broker with the refresh token it gave.
    const DriveGrant renewed = async::runBlocking(PluginOAuth::refreshed(grant, QStringLiteral("github"), brokerSettings(server, browser)));
    EXPECT_EQ(renewed.access, QStringLiteral("fake-access"));
    // The server still gives out the same access token, so it is this grant type that shows a
    // renewal took place.
    EXPECT_EQ(server.exchanges().last().grant, QStringLiteral("refresh_token"));
}

QCoro::Task<QJsonObject> metadata(QString origin)
{
    QNetworkAccessManager network;
    // Declared after the manager, so the reply is deleted first, while its manager still exists.
    std::unique_ptr<QNetworkReply> reply(
        co_await network.get(QNetworkRequest(QUrl(origin + QStringLiteral("/.well-known/oauth-authorization-server")))));
    co_return QJsonDocument::fromJson(reply->readAll()).object();
}

TEST(PluginSignInTls, TheDirectGrantThroughTheServersMetadataAndItsRefresh)
{
    FakeAuthorizationServer server;
    REQUIRE_SERVER(server);
    const QJsonObject found = async::runBlocking(metadata(server.origin()));
    // A failed fetch gives an object without an issuer, so the test stops here and not later in
    // the sign-in.
    ASSERT_EQ(found.value(u"issuer").toString(), server.issuer());
    QTemporaryDir folder;
    QFile client(folder.filePath(QStringLiteral("GoogleDesktopClient.json")));
    ASSERT_TRUE(client.open(QIODevice::WriteOnly));
    client.write(R"({"installed":{"client_id":"desktop-client.apps.googleusercontent.com","client_secret":"desktop-secret"}})");
    client.close();

    SignInBrowser browser{server.authority(), false};
    // No broker is set here, which leaves the direct way through the client file and the two
    // endpoints taken from the metadata.
    PluginOAuth::Settings settings;
    settings.clientFile = client.fileName();
    settings.hosts.consentPage = QUrl(found.value(u"authorization_endpoint").toString());
    settings.hosts.tokenEndpoint = QUrl(found.value(u"token_endpoint").toString());
    settings.openBrowser = [&browser](const QUrl& url) { return browser.open(url); };
    const DriveGrant grant = async::runBlocking(PluginOAuth::login(QStringLiteral("gmail"), settings));
    EXPECT_EQ(grant.access, QStringLiteral("fake-access"));
    EXPECT_EQ(grant.clientID, QStringLiteral("desktop-client.apps.googleusercontent.com"));
    EXPECT_FALSE(grant.broker);
    const auto& exchange = server.exchanges().last();
    EXPECT_EQ(exchange.path, QStringLiteral("/o/token"));
    EXPECT_EQ(exchange.grant, QStringLiteral("authorization_code"));
    EXPECT_EQ(exchange.fields.value(QStringLiteral("client_secret")), QStringLiteral("desktop-secret"));

    // A different token from now on, so the renewed grant cannot be mistaken for the first one.
    server.accessToken = QStringLiteral("second-access");
    const DriveGrant renewed = async::runBlocking(PluginOAuth::refreshed(grant, QStringLiteral("gmail"), settings));
    EXPECT_EQ(renewed.access, QStringLiteral("second-access"));
    EXPECT_EQ(server.exchanges().last().grant, QStringLiteral("refresh_token"));
}

TEST(PluginSignInTls, UnavailablePluginsUnusableTokensAndUnusableBrokers)
{
    FakeAuthorizationServer server;
    REQUIRE_SERVER(server);
    {
        // The browser comes back with an error in place of a code. It is cleared afterwards
        // because the cases below use the same server.
        server.errorOnCallback = QStringLiteral("unavailable");
        SignInBrowser browser{server.authority(), false};
        EXPECT_EQ(thrownMessage([&] {
                      async::runBlocking(PluginOAuth::login(QStringLiteral("slack"), brokerSettings(server, browser)));
                  }),
                  QStringLiteral("发布方尚未开通此插件的浏览器授权，无需提供密钥。"));
        server.errorOnCallback.clear();
    }
    // The longest usable access token, and one byte more.
    for (const qsizetype length : {qsizetype(16'383), qsizetype(16'384)}) {
        // The letters are ASCII, so the number of characters equals the number of bytes: 16,383 is
        // accepted and 16,384 refused.
        server.accessToken = QString(length, QLatin1Char('a'));
        SignInBrowser browser{server.authority(), false};
        const QString failure = thrownMessage(
            [&] { async::runBlocking(PluginOAuth::login(QStringLiteral("slack"), brokerSettings(server, browser))); });
        if (length == 16'383)
            EXPECT_EQ(failure, QStringLiteral("(none)"));
        else
            EXPECT_EQ(failure, QStringLiteral("授权服务未返回有效凭据。"));
    }
    // One address lacks TLS and the other carries a query. Either one makes the broker unusable.
    for (const QString& address : {QStringLiteral("http://127.0.0.1:%1/broker"), QStringLiteral("https://127.0.0.1:%1/broker?x=1")}) {
        SignInBrowser browser{server.authority(), false};
        PluginOAuth::Settings settings = brokerSettings(server, browser);
        // The port is that of the running server, so the failure is due to the form of the address
        // and not to a dead port.
        settings.broker = address.arg(QUrl(server.origin()).port());
        EXPECT_EQ(thrownMessage([&] { async::runBlocking(PluginOAuth::login(QStringLiteral("slack"), settings)); }), notEnabled)
            << address.toStdString();
    }
    // The two exchanges belong to the two token lengths. The unavailable plugin and both unusable
    // addresses ended without one.
    EXPECT_EQ(server.exchanges().size(), 2);
}

TEST(PluginSignInTls, AnUnansweredSignInEndsAfterThreeMinutesOnTheClock)
{
    FakeAuthorizationServer server;
    REQUIRE_SERVER(server);
    // Created before the login starts, so the wait is measured on this clock and the test need not
    // sit through it.
    ManualClock clock;
    PluginOAuth::Settings settings;
    settings.broker = server.brokerBase();
    settings.clientFile = QStringLiteral("/nonexistent/GoogleDesktopClient.json");
    QUrl opened;
    // Notes the page and reports success, but nobody ever visits it, so no callback arrives.
    settings.openBrowser = [&opened](const QUrl& url) {
        opened = url;
        return true;
    };
    // Unset while the login runs, which is how the check just before the limit tells waiting from
    // ending.
    std::optional<QString> failure;
    async::launch([](PluginOAuth::Settings settings, std::optional<QString>* failure) -> QCoro::Task<> {
        try {
            co_await PluginOAuth::login(QStringLiteral("slack"), settings);
            *failure = QString();
        } catch (const UserFacingError& error) {
            *failure = error.message();
        }
    }(settings, &failure));
    // Once the page was handed over, the login has reached the browser step, and the clock can be
    // moved.
    ASSERT_TRUE(pumpUntil([&] { return opened.isValid(); }));
    clock.advance(DriveLoopback::timeoutMs - 1);
    // The condition is never met on purpose: the loop runs for 20 ms so that a timeout firing too
    // early would get the chance to show.
    pumpUntil([] { return false; }, 20);
    EXPECT_FALSE(failure);
    // The last millisecond brings the total to exactly timeoutMs, the point at which the wait has
    // to end.
    clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(*failure, QStringLiteral("浏览器授权等待超时，请重试。"));
    // Without a callback there is no code, so no token may have been asked for.
    EXPECT_TRUE(server.exchanges().isEmpty());
}

}  // namespace

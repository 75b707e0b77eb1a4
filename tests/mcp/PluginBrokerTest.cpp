/*
 * Checks sign-in and renewal of plugin grants through a broker, and the choice between that route
 * and a direct one. A fake HTTP server plays the token endpoint and a callable plays the browser,
 * so a whole authorization runs in one process: the page URL goes to the callable, which requests
 * the loopback callback, and the code carried there is exchanged at the server. Failures are
 * compared by message, with thrownMessage giving "(none)" when nothing was thrown. The server
 * records its requests, so the tests can check what was sent and that refused renewals sent
 * nothing.
 */
#include "base/Async.h"
#include "drive/DriveOAuth.h"
#include "mcp/PluginOAuth.h"
#include "mcp/signin/PluginBroker.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/ThrownMessage.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using testsupport::thrownMessage;

namespace {

const QString notEnabled = QStringLiteral("此版本尚未开通插件的浏览器授权。请联系 Tamsel 发布方启用，无需提供密钥。");
// One message covers each grant that renew() turns down, so a test that expects it must break one
// condition at a time to mean anything.
const QString renewRefused = QStringLiteral("授权已过期，请重新连接此插件。");

// The browser: notes the authorization page and returns to the loopback with what the broker would send.
struct BrokerBrowser {
    QNetworkAccessManager network;
    QUrl page;
    QString callbackQuery = QStringLiteral("code=broker-code");
    // Filled only when the loopback's reply has finished, which can be after authorize() has
    // returned.
    QByteArray answer;

    // Returns before the callback is delivered: the request completes on the event loop, so the
    // caller is free to go on and wait for it.
    bool open(const QUrl& url)
    {
        page = url;
        const QUrlQuery query(url);
        QUrl callback(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        // The state is echoed from the page URL, so a test varies only callbackQuery. With the
        // default, the loopback receives code=broker-code followed by the matching state.
        callback.setQuery(callbackQuery + QStringLiteral("&state=") + query.queryItemValue("state", QUrl::FullyDecoded));
        QNetworkReply* reply = network.get(QNetworkRequest(callback));
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            answer = reply->readAll();
            reply->deleteLater();
        });
        return true;
    }
};

PluginBroker brokerAt(const FakeModelServer& server, const QString& path = "/broker")
{
    return PluginBroker::at(QUrl(server.baseUrl() + path), DriveLibraryAPI::standard());
}

// Later matches replace earlier ones, so this gives the newest request to exactly that path, or
// null if there was none.
const RecordedRequest* lastTo(const FakeModelServer& server, const QByteArray& path)
{
    const RecordedRequest* found = nullptr;
    for (const RecordedRequest& request : server.requests())
        if (request.path == path)
            found = &request;
    return found;
}

// Each refused address gives the same message as having no address at all. The upper-case scheme
// is refused although QUrl would turn it into lower case, so the check has to look at the text as
// given and not just at the parsed URL.
TEST(PluginBroker, OnlyAPlainHttpsBaseIsABroker)
{
    const struct {
        std::optional<QString> address;
        bool accepted;
    } cases[] = {
        {std::nullopt, false},
        {"", false},
        {"http://broker.example/signin", false},
        {"HTTPS://broker.example/signin", false},
        {"https://broker.example/signin?x=1", false},
        {"https://broker.example/signin#top", false},
        {"https://user:pw@broker.example/", false},
        {"https:///nohost", false},
        {"not a url", false},
        {"https://broker.example", true},
        {"https://broker.example/signin", true},
    };
    for (const auto& c : cases) {
        const QString message = thrownMessage([&] { PluginBroker::configured(c.address); });
        EXPECT_EQ(message, c.accepted ? QStringLiteral("(none)") : notEnabled) << c.address.value_or("-").toStdString();
    }
    const PluginBroker broker = PluginBroker::configured(QStringLiteral("https://broker.example/signin"));
    // The last segment of the base must stay even without a trailing slash. Ordinary relative
    // resolution would replace it and give /token instead of /signin/token.
    EXPECT_EQ(PluginBroker::appending(broker.base, "token"), QUrl("https://broker.example/signin/token"));
    EXPECT_EQ(PluginBroker::appending(QUrl("https://broker.example"), "authorize"), QUrl("https://broker.example/authorize"));
}

TEST(PluginBroker, TokenAnswersBecomeGrantsOnlyWithAUsableAccessToken)
{
    // A fixed time lets the expiry checks below compare exact values.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const auto reply = [](const QJsonObject& object) { return QJsonDocument(object).toJson(); };
    // The limit counts UTF-8 bytes and excludes 16384 itself. 5462 characters of three bytes each
    // make 16386 bytes, so that row fails although its character count is far below the limit.
    // U+2028 and U+0085 lie outside ASCII, so a test for ASCII whitespace alone would let them
    // through.
    const struct {
        QString name;
        QString token;
        bool usable;
    } tokens[] = {
        {"16383 bytes", QString(16'383, u'a'), true},
        {"16384 bytes", QString(16'384, u'a'), false},
        {"multi-byte over the limit", QString(5'462, QChar(0x4e2d)), false},
        {"empty", "", false},
        {"space", "abc def", false},
        {"newline", "abc\ndef", false},
        {"line separator", QStringLiteral("abc\u2028def"), false},
        {"next line", QStringLiteral("abc\u0085def"), false},
        {"plain", "ya29.token-_~", true},
    };
    for (const auto& t : tokens) {
        const QString message = thrownMessage([&] {
            PluginBroker::grant(reply({{"access_token", t.token}, {"expires_in", 60}}), "github", "https://b/", now);
        });
        EXPECT_EQ(message, t.usable ? QStringLiteral("(none)") : QStringLiteral("授权服务未返回有效凭据。")) << t.name.toStdString();
    }

    // Without expires_in the grant gets a far-off date, so it doesn't count as already expired.
    // The broker and plugin are recorded because renew() compares both before it sends anything.
    const DriveGrant lasting = PluginBroker::grant(reply({{"access_token", "a"}}), "slack", "https://b/", now);
    EXPECT_EQ(lasting.expires, PluginBroker::distantFuture());
    EXPECT_EQ(lasting.refresh, std::nullopt);
    EXPECT_EQ(lasting.broker, QStringLiteral("https://b/"));
    EXPECT_EQ(lasting.plugin, QStringLiteral("slack"));
    EXPECT_EQ(lasting.clientID, std::nullopt);
    // The lifetime may be fractional: 1.5 seconds must become 1500 ms, with no rounding to whole
    // seconds.
    const DriveGrant timed =
        PluginBroker::grant(reply({{"access_token", "a"}, {"expires_in", 1.5}, {"refresh_token", "r"}}), "slack", "https://b/", now);
    EXPECT_EQ(timed.expires, now.addMSecs(1'500));
    EXPECT_EQ(timed.refresh, QStringLiteral("r"));
    // Valid JSON that isn't an object is refused too; the wording of the message is left open
    // here.
    EXPECT_NE(thrownMessage([&] { PluginBroker::grant("[1]", "slack", "https://b/", now); }), QStringLiteral("(none)"));
    // A grant without expiry survives its stored form.
    EXPECT_EQ(DriveGrant::decode(lasting.encoded()).expires, lasting.expires);
}

// Follows one sign-in from the page to the exchange. The key lists are compared whole, so an extra
// field sent to the broker fails the test just as a missing one does.
TEST(PluginBroker, SignInSendsOnlyThePluginAndThePkceValues)
{
    FakeModelServer server;
    server.route("/broker/token", FakeResponse::json({{"access_token", "gh-access"}, {"expires_in", 3600}, {"refresh_token", "gh-r"}}));
    BrokerBrowser browser;
    const PluginBroker broker = brokerAt(server);
    const DriveGrant grant =
        async::runBlocking(broker.authorize("github", [&](const QUrl& url) { return browser.open(url); }));

    EXPECT_EQ(browser.page.path(), QStringLiteral("/broker/authorize"));
    QStringList keys;
    for (const auto& item : QUrlQuery(browser.page).queryItems())
        keys.append(item.first);
    // Sorted so that the order in which the query was built doesn't matter. The body below needs
    // no sorting, because QJsonObject returns its keys in order.
    keys.sort();
    EXPECT_EQ(keys, QStringList({"code_challenge", "plugin", "redirect_uri", "state"}));
    EXPECT_EQ(QUrlQuery(browser.page).queryItemValue("plugin"), QStringLiteral("github"));

    const RecordedRequest* token = lastTo(server, "/broker/token");
    // Fatal, since the pointer is dereferenced from here on.
    ASSERT_TRUE(token);
    EXPECT_EQ(token->header("content-type"), QByteArray("application/json"));
    const QJsonObject body = token->json();
    EXPECT_EQ(QStringList(body.keys()), QStringList({"code", "code_verifier", "plugin", "redirect_uri"}));
    EXPECT_EQ(body.value("code").toString(), QStringLiteral("broker-code"));
    // This ties the two steps together: the verifier appears only in the exchange, and the
    // challenge derived from it must equal the one the page carried earlier.
    EXPECT_EQ(DriveOAuth::challenge(body.value("code_verifier").toString()),
              QUrlQuery(browser.page).queryItemValue("code_challenge"));
    // Both steps must name the same redirect address. Full decoding undoes the percent-encoding of
    // the page URL so that the two texts can be compared.
    EXPECT_EQ(body.value("redirect_uri").toString(), QUrlQuery(browser.page).queryItemValue("redirect_uri", QUrl::FullyDecoded));

    EXPECT_EQ(grant.access, QStringLiteral("gh-access"));
    EXPECT_EQ(grant.refresh, QStringLiteral("gh-r"));
    EXPECT_EQ(grant.broker, broker.base.toString());
    EXPECT_EQ(grant.plugin, QStringLiteral("github"));
    // The browser's answer may arrive after the grant is ready, so events are pumped until it is
    // there.
    EXPECT_TRUE(pumpUntil([&] { return !browser.answer.isEmpty(); }));
}

TEST(PluginBroker, CallbackErrorsAndRefusedExchangesEndTheSignIn)
{
    // In the error rows the token route would hand out a token with status 200, so the message can
    // only come from the callback. A 302 counts as a refusal like a 400, even though its body
    // holds an access token.
    const struct {
        QString callback;
        int tokenStatus;
        QString message;
    } cases[] = {
        {"error=unavailable", 200, "发布方尚未开通此插件的浏览器授权，无需提供密钥。"},
        {"error=access_denied", 200, "登录已取消或未获授权。"},
        {"code=c", 400, "授权服务未能验证本次连接，请重新登录或联系发布方。"},
        {"code=c", 302, "授权服务未能验证本次连接，请重新登录或联系发布方。"},
    };
    for (const auto& c : cases) {
        FakeModelServer server;
        server.route("/broker/token", FakeResponse::json({{"access_token", "x"}}, c.tokenStatus));
        BrokerBrowser browser;
        browser.callbackQuery = c.callback;
        const PluginBroker broker = brokerAt(server);
        const QString message = thrownMessage(
            [&] { async::runBlocking(broker.authorize("slack", [&](const QUrl& url) { return browser.open(url); })); });
        EXPECT_EQ(message, c.message) << c.callback.toStdString() << " " << c.tokenStatus;
    }
    FakeModelServer server;
    const PluginBroker broker = brokerAt(server);
    // An opener that reports failure must end the sign-in at once; waiting would be pointless, as
    // no callback can come.
    EXPECT_EQ(thrownMessage([&] { async::runBlocking(broker.authorize("slack", [](const QUrl&) { return false; })); }),
              QStringLiteral("未能打开系统浏览器。"));
}

TEST(PluginBroker, RenewalKeepsTheRouteAndTheOldRefreshToken)
{
    FakeModelServer server;
    const PluginBroker broker = brokerAt(server);
    DriveGrant grant;
    grant.access = "old";
    grant.expires = QDateTime::currentDateTimeUtc();
    grant.refresh = "r-old";
    grant.broker = broker.base.toString();
    grant.plugin = "drive";

    server.route("/broker/token", FakeResponse::json({{"access_token", "new"}, {"expires_in", 60}}));
    // This reply names no refresh token, so the old one has to be carried over. Without that, the
    // renewed grant could not be renewed again.
    DriveGrant renewed = async::runBlocking(broker.renew(grant, "drive"));
    EXPECT_EQ(renewed.access, QStringLiteral("new"));
    EXPECT_EQ(renewed.refresh, QStringLiteral("r-old"));
    const QJsonObject body = lastTo(server, "/broker/token")->json();
    EXPECT_EQ(body, QJsonObject({{"refresh_token", "r-old"}, {"plugin", "drive"}}));

    // Now the reply brings its own refresh token, which must replace r-old.
    server.route("/broker/token", FakeResponse::json({{"access_token", "newer"}, {"refresh_token", "r-new"}}));
    renewed = async::runBlocking(broker.renew(grant, "drive"));
    EXPECT_EQ(renewed.refresh, QStringLiteral("r-new"));

    // Taken before the refused grants, so that an equal count at the end shows that none of them
    // caused a request.
    const qsizetype sent = server.requests().size();
    // Each copy breaks one condition: the broker's text, the plugin, the refresh token or the
    // presence of a broker. The first differs by a trailing slash only, which shows that an
    // equivalent address isn't enough.
    DriveGrant slash = grant;
    slash.broker = *grant.broker + "/";
    DriveGrant otherPlugin = grant;
    otherPlugin.plugin = "docs";
    DriveGrant noRefresh = grant;
    noRefresh.refresh.reset();
    DriveGrant direct = grant;
    direct.broker.reset();
    for (const DriveGrant& refused : {slash, otherPlugin, noRefresh, direct})
        EXPECT_EQ(thrownMessage([&] { async::runBlocking(broker.renew(refused, "drive")); }), renewRefused);
    EXPECT_EQ(server.requests().size(), sent);
}

TEST(PluginBroker, RefreshFollowsTheRouteThatMadeTheGrant)
{
    PluginOAuth::Settings settings;
    settings.broker = QString();
    DriveGrant direct;
    direct.access = "a";
    direct.refresh = "r";
    direct.clientID = "42.apps.googleusercontent.com";
    direct.plugin = "drive";
    // The grant has its client ID and refresh token, but it was made for drive, so docs can't
    // refresh with it.
    EXPECT_EQ(thrownMessage([&] { async::runBlocking(PluginOAuth::refreshed(direct, "docs", settings)); }),
              QStringLiteral("授权已过期，请在浏览器中重新连接。"));
    DriveGrant brokered = direct;
    brokered.broker = "https://broker.example/";
    // A grant that names a broker doesn't fall back to the direct route, although this one still
    // has a client ID and a refresh token.
    EXPECT_EQ(thrownMessage([&] { async::runBlocking(PluginOAuth::refreshed(brokered, "drive", settings)); }), notEnabled);

    FakeModelServer server;
    server.route("/token", FakeResponse::json({{"access_token", "fresh"}, {"expires_in", 3600}}));
    // Set only now: the two refusals above have to end without needing a token endpoint.
    settings.hosts.tokenEndpoint = QUrl(server.baseUrl() + "/token");
    const DriveGrant fresh = async::runBlocking(PluginOAuth::refreshed(direct, "drive", settings));
    EXPECT_EQ(fresh.access, QStringLiteral("fresh"));
    // As with the broker, a reply without a refresh token leaves the old one in place.
    EXPECT_EQ(fresh.refresh, QStringLiteral("r"));
    EXPECT_EQ(fresh.plugin, QStringLiteral("drive"));
    // The direct route sends a form, whereas the broker's exchange sends JSON.
    const QUrlQuery form(QString::fromUtf8(lastTo(server, "/token")->body));
    EXPECT_EQ(form.queryItemValue("grant_type"), QStringLiteral("refresh_token"));
}

TEST(PluginBroker, PluginsWithoutADirectRouteAskTheBroker)
{
    QTemporaryDir config;
    QFile file(config.filePath("GoogleDesktopClient.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"installed":{"client_id":"42-test.apps.googleusercontent.com"}})");
    // Closed so that the buffered text is on disk before login reads the file.
    file.close();
    PluginOAuth::Settings settings;
    settings.clientFile = file.fileName();
    // Plain http is refused as a broker address. The client file is present but doesn't help
    // github, so the login has no route left.
    settings.broker = QStringLiteral("http://127.0.0.1:9/");
    int opened = 0;
    // Counts the attempt, then reports failure through the comma operator. No login waits for a
    // callback, and the count tells whether the flow got as far as the page.
    settings.openBrowser = [&](const QUrl&) { return ++opened, false; };
    EXPECT_EQ(thrownMessage([&] { async::runBlocking(PluginOAuth::login("github", settings)); }), notEnabled);
    EXPECT_EQ(opened, 0);

    // With no client file a Google plugin goes to the broker too.
    settings.clientFile = config.filePath("missing.json");
    settings.broker = QStringLiteral("https://127.0.0.1:9/broker");
    // The failure to open the browser is the sign that the https address was accepted. Nothing has
    // to listen there, because the page is only handed to the opener.
    EXPECT_EQ(thrownMessage([&] { async::runBlocking(PluginOAuth::login("gmail", settings)); }), QStringLiteral("未能打开系统浏览器。"));
    EXPECT_EQ(opened, 1);

    // With neither, a Google plugin asks for the client file; any other plugin still needs the broker.
    settings.broker = QString();
    for (const char* plugin : {"drive", "gmail"})
        EXPECT_EQ(thrownMessage([&] { async::runBlocking(PluginOAuth::login(QString::fromUtf8(plugin), settings)); }),
                  PluginOAuth::clientNeeded(settings.clientFile))
            << plugin;
    EXPECT_EQ(thrownMessage([&] { async::runBlocking(PluginOAuth::login("github", settings)); }), notEnabled);
    EXPECT_EQ(opened, 1);
}

}  // namespace

/*
 * Checks the sign-in with a desktop client file, from the consent address through the loopback
 * callback and the token request to the grant kept in a keychain. runWholeSignIn carries that
 * path: ScriptedBrowser plays the browser, and a FakeModelServer gives the Drive and token
 * replies. Two tests run themselves again in a child process, where an environment variable makes
 * the child do the sign-in while the parent judges its output and, without a Secret Service, the
 * files left behind. The remaining test covers a missing client file.
 */
#include "base/Async.h"
#include "base/Errors.h"
#include "drive/DriveErrors.h"
#include "drive/DriveLibraryAccount.h"
#include "drive/DriveOAuth.h"
#include "mcp/PluginOAuth.h"
#include "platform/KeychainStatus.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/UserDefaults.h"
#include "support/ChildTestRun.h"
#include "support/KeychainCalls.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

const QByteArray clientFile = R"({"installed":{"client_id":"42-test.apps.googleusercontent.com","client_secret":"client-secret-x"}})";
// Distinctive values, because one test searches the child's output and files for them and must not
// find a chance match.
const QString accessToken = QStringLiteral("ya29.access-token-from-fake");
const QString refreshToken = QStringLiteral("1//refresh-token-from-fake");

// The browser, scripted: it follows the consent address to the loopback with a code.
struct ScriptedBrowser {
    // A member and not a local of open, since the request is still running when open returns and a
    // destroyed manager takes its replies with it.
    QNetworkAccessManager network;
    QUrl consent;
    // Empty until the callback has been answered, which is what runWholeSignIn waits for.
    QByteArray answer;

    bool open(const QUrl& url)
    {
        consent = url;
        const QUrlQuery query(url);
        // The redirect address is a URL carried inside a query value, so it has to be fully
        // decoded before it can be used as a URL again.
        QUrl callback(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        // The state goes back just as it came, because it is what links the callback to this
        // sign-in.
        callback.setQuery(QStringLiteral("code=the-code&state=") + query.queryItemValue("state", QUrl::FullyDecoded));
        QNetworkReply* reply = network.get(QNetworkRequest(callback));
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            answer = reply->readAll();
            reply->deleteLater();
        });
        return true;
    }
};

// A Drive and token endpoint on loopback, and an account over keychain signing in with the scripted browser.
void runWholeSignIn(Keychain& keychain, const QString& configHome, bool expectStored)
{
    FakeModelServer server;
    server.route("/drive/v3/files", FakeResponse::json({{"files", QJsonArray()}}));
    server.route("/token", FakeResponse::json({{"access_token", accessToken}, {"expires_in", 3600}, {"refresh_token", refreshToken}}));
    const DriveHosts hosts{QUrl(server.baseUrl() + "/drive/v3"), QString(), QUrl(server.baseUrl() + "/token"),
                           QUrl(server.baseUrl() + "/consent")};
    // Opening a file for writing does not create missing folders, so the folder has to come first.
    QDir().mkpath(configHome + "/halvex");
    // The login below sets no clientFile, so the client must be found at its default place. Both
    // callers pass XDG_CONFIG_HOME as the folder above it.
    QFile file(configHome + "/halvex/GoogleDesktopClient.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(clientFile);
    // Closing flushes the text to disk before the login reads it.
    file.close();

    MemoryUserDefaults defaults;
    DriveLibraryAccount account(keychain, defaults, hosts);
    ScriptedBrowser browser;
    account.setLogin([&](QString plugin, CancellationToken cancel) {
        PluginOAuth::Settings settings;
        settings.hosts = hosts;
        settings.openBrowser = [&browser](const QUrl& url) { return browser.open(url); };
        return PluginOAuth::login(plugin, settings, cancel);
    });
    // The message is kept and judged later, because the consent and token checks that follow hold
    // in both cases, with and without a keychain.
    QString failure;
    try {
        async::runBlocking(account.signInFromBrowser());
    } catch (const UserFacingError& error) {
        failure = error.message();
    }

    const QUrlQuery consent(browser.consent);
    EXPECT_EQ(browser.consent.path(), QStringLiteral("/consent"));
    EXPECT_EQ(consent.queryItemValue("client_id"), QStringLiteral("42-test.apps.googleusercontent.com"));
    EXPECT_EQ(consent.queryItemValue("response_type"), QStringLiteral("code"));
    EXPECT_EQ(consent.queryItemValue("scope", QUrl::FullyDecoded), QStringLiteral("https://www.googleapis.com/auth/drive.readonly"));
    EXPECT_EQ(consent.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    EXPECT_EQ(consent.queryItemValue("access_type"), QStringLiteral("offline"));
    EXPECT_EQ(consent.queryItemValue("prompt"), QStringLiteral("consent"));
    // The login can end before the browser has read its reply, so the event loop runs on until the
    // answer is there.
    EXPECT_TRUE(pumpUntil([&] { return !browser.answer.isEmpty(); }));
    EXPECT_EQ(browser.answer, QStringLiteral("已收到授权回调，可以返回 Tamsel。").toUtf8());

    const auto token = std::find_if(server.requests().begin(), server.requests().end(),
                                    [](const RecordedRequest& r) { return r.path == "/token"; });
    // An ASSERT, since the iterator is dereferenced next.
    ASSERT_NE(token, server.requests().end());
    const QUrlQuery form(QString::fromUtf8(token->body));
    // The two halves of PKCE must fit: hashing the verifier sent to the token endpoint has to give
    // the challenge sent earlier with the consent address.
    EXPECT_EQ(DriveOAuth::challenge(form.queryItemValue("code_verifier")), consent.queryItemValue("code_challenge"));
    EXPECT_EQ(form.queryItemValue("code"), QStringLiteral("the-code"));
    EXPECT_EQ(form.queryItemValue("grant_type"), QStringLiteral("authorization_code"));
    EXPECT_EQ(form.queryItemValue("client_secret"), QStringLiteral("client-secret-x"));
    // Only the path is compared, as the loopback port can differ from run to run.
    EXPECT_EQ(QUrl(form.queryItemValue("redirect_uri", QUrl::FullyDecoded)).path(), QStringLiteral("/oauth2/callback"));

    if (!expectStored) {
        // The consent and the token exchange went through as checked above and only saving failed.
        // The account must then stay unconnected instead of holding a grant it could not store.
        EXPECT_EQ(failure, QStringLiteral("无法保存 Google 登录凭据到钥匙串。系统没有可用的 Secret Service 钥匙串，请安装并启动一个 Secret Service 钥匙串（例如 gnome-keyring）后重试。"));
        EXPECT_FALSE(account.connected());
        return;
    }
    ASSERT_EQ(failure, QString());
    EXPECT_TRUE(account.connected());
    const DriveGrant stored = DriveGrant::decode(*keychaincalls::read(keychain, DriveVault::service, DriveVault::account));
    EXPECT_EQ(stored.access, accessToken);
    EXPECT_EQ(stored.refresh, refreshToken);
    EXPECT_EQ(stored.plugin, QStringLiteral("drive"));
    // The grant came straight from the token endpoint, so it names no broker.
    EXPECT_EQ(stored.broker, std::nullopt);
    EXPECT_EQ(async::runBlocking(account.access()), accessToken);
    async::runBlocking(account.disconnect());
    // Disconnecting has to delete the keychain item, not merely forget the grant in memory.
    EXPECT_EQ(keychaincalls::read(keychain, DriveVault::service, DriveVault::account), std::nullopt);
}

TEST(PluginOAuthLogin, WithoutAClientFileTheSignInAsksForIt)
{
    QTemporaryDir config;
    PluginOAuth::Settings settings;
    // The temporary folder is new and empty, so the file is certain to be missing.
    settings.clientFile = config.filePath("GoogleDesktopClient.json");
    // The missing client has to be noticed before the browser opens; reaching this hook fails the
    // test.
    settings.openBrowser = [](const QUrl&) {
        ADD_FAILURE() << "no browser without a client";
        return false;
    };
    try {
        async::runBlocking(PluginOAuth::login(QStringLiteral("drive"), settings));
        // Reached only when the login returns normally. An exception of another type passes the
        // catch below and fails the test as well.
        ADD_FAILURE();
    } catch (const WorkspaceError& error) {
        // How to give the client file, the one way in without a broker.
        EXPECT_EQ(error.message(), PluginOAuth::clientNeeded(settings.clientFile));
        EXPECT_TRUE(error.message().contains(QStringLiteral("选择客户端文件")));
    }
    // This is the short form of the scope; the consent address carries it with Google's prefix in
    // front.
    EXPECT_EQ(PluginOAuth::googleScope(QStringLiteral("drive")), QStringLiteral("drive.readonly"));
    EXPECT_EQ(PluginOAuth::googleScope(QStringLiteral("github")), std::nullopt);
}

TEST(PluginOAuthLogin, AWholeSignInLandsTheGrantInGnomeKeyring)
{
    // In the child this branch does the sign-in against the real Secret Service and returns, so
    // the child starts no further process.
    if (qgetenv("TAMSEL_DRIVE_CHILD") == "keyring") {
        runWholeSignIn(SecretServiceKeychain::shared(), qEnvironmentVariable("XDG_CONFIG_HOME"), true);
        return;
    }
    if (!ChildTestRun::keyringInstalled())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is missing";
    QTemporaryDir home;
    const ChildTestRun child(home.path(), QStringLiteral("TAMSEL_DRIVE_CHILD"), QStringLiteral("keyring"));
    const ChildTestRun::Outcome outcome = child.underSessionBus(true, 120000);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains("[  PASSED  ] 1 test")) << outcome.output.toStdString();
}

TEST(PluginOAuthLogin, WithoutASecretServiceNothingIsStoredAnywhere)
{
    if (qgetenv("TAMSEL_DRIVE_CHILD") == "absent") {
        runWholeSignIn(SecretServiceKeychain::shared(), qEnvironmentVariable("XDG_CONFIG_HOME"), false);
        return;
    }
    QTemporaryDir home;
    ChildTestRun child(home.path(), QStringLiteral("TAMSEL_DRIVE_CHILD"), QStringLiteral("absent"));
    // The cache is placed inside the temporary folder, so that files written there are covered by
    // the search at the end.
    child.environment().insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    // The address names a socket path inside the new folder where nothing listens, so the child
    // reaches no session bus and no Secret Service on it.
    child.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));
    child.environment().remove(QStringLiteral("DISPLAY"));
    const ChildTestRun::Outcome outcome = child.direct(120000);
    const QByteArray& output = outcome.output;
    EXPECT_EQ(outcome.exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    // The parent prints the child's output when a check fails, and the token must not turn up
    // there either.
    EXPECT_FALSE(output.contains(accessToken.toUtf8()));
    // Hidden is needed because names starting with a dot would otherwise be left out of the
    // search.
    for (QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile found(it.next());
        ASSERT_TRUE(found.open(QIODevice::ReadOnly));
        const QByteArray bytes = found.readAll();
        EXPECT_FALSE(bytes.contains(accessToken.toUtf8())) << found.fileName().toStdString();
        EXPECT_FALSE(bytes.contains(refreshToken.toUtf8())) << found.fileName().toStdString();
        EXPECT_FALSE(bytes.contains("the-code")) << found.fileName().toStdString();
    }
}

}  // namespace

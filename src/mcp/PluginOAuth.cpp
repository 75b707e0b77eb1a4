/*
 * Obtains and renews the grants of plugins by one of two routes: directly, with the user's own
 * desktop client, or through PluginBroker. login() picks the route from googleScope() and from
 * whether the client file exists, while refreshed() follows the mark left in the grant: a set
 * broker field means the broker made it. Both direct paths end in DriveOAuth::exchange() and then
 * write the plugin's name into the grant, which later renewals compare.
 */
#include "mcp/PluginOAuth.h"

#include "base/Errors.h"
#include "drive/DriveLibraryAPI.h"
#include "drive/DriveLoopback.h"
#include "drive/DriveOAuth.h"
#include "mcp/signin/PluginBroker.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QHash>
#include <QUrlQuery>

// The lookup is exact and case-sensitive. An empty result also tells login() and refreshed() that
// the plugin has no direct route. The values are suffixes that consentURL() completes: "docs" asks
// for "documents.readonly".
std::optional<QString> PluginOAuth::googleScope(const QString& plugin)
{
    static const QHash<QString, QString> scopes{
        {QStringLiteral("gmail"), QStringLiteral("gmail.readonly")},
        {QStringLiteral("drive"), QStringLiteral("drive.readonly")},
        {QStringLiteral("calendar"), QStringLiteral("calendar.readonly")},
        {QStringLiteral("contacts"), QStringLiteral("contacts.readonly")},
        {QStringLiteral("docs"), QStringLiteral("documents.readonly")},
        {QStringLiteral("sheets"), QStringLiteral("spreadsheets.readonly")},
        {QStringLiteral("slides"), QStringLiteral("presentations.readonly")},
        {QStringLiteral("tasks"), QStringLiteral("tasks.readonly")},
    };
    const auto found = scopes.find(plugin);
    if (found == scopes.end())
        return std::nullopt;
    return *found;
}

QString PluginOAuth::defaultClientFile()
{
    return apppaths::configHome() + QStringLiteral("/halvex/GoogleDesktopClient.json");
}

QString PluginOAuth::clientNeeded(const QString& clientFile)
{
    return QStringLiteral("登录 Google 需要你自己的桌面 OAuth 客户端：请在「资料空间」→「Google Drive」→「连接 Google Drive」打开的窗口中点「选择客户端文件…」，"
                          "选择从 Google Cloud 下载的桌面应用 OAuth 客户端 JSON（它会保存为 %1），然后再登录。")
        .arg(clientFile);
}

QUrl PluginOAuth::consentURL(const QUrl& page, const QString& clientID, const QString& redirectURI, const QString& scope,
                             const QString& verifier, const QString& state)
{
    QUrlQuery query;
    // The page gets only the challenge derived from the verifier; login() sends the verifier
    // itself with the code exchange, which ties the two steps together. Offline access with a
    // forced consent prompt makes Google hand out a refresh token on a repeated sign-in as well,
    // and refreshed() cannot work without one.
    query.setQueryItems({
        {QStringLiteral("client_id"), clientID},
        {QStringLiteral("redirect_uri"), redirectURI},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QStringLiteral("https://www.googleapis.com/auth/") + scope},
        {QStringLiteral("code_challenge"), DriveOAuth::challenge(verifier)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("access_type"), QStringLiteral("offline")},
        {QStringLiteral("prompt"), QStringLiteral("consent")},
        {QStringLiteral("state"), state},
    });
    QString encoded = query.toString(QUrl::FullyEncoded);
    // Full encoding leaves a plus as it is, and form decoding would read it as a space, so "a+b"
    // has to become "a%2Bb". This must follow the encoding, or the new percent sign would itself
    // be escaped.
    encoded.replace(u'+', QStringLiteral("%2B"));
    QUrl url = page;
    url.setQuery(encoded, QUrl::StrictMode);
    return url;
}

namespace {

std::optional<QString> brokerAddress(const PluginOAuth::Settings& settings)
{
    // A broker set in the settings wins even when it is empty, so an empty string turns the stored
    // address off.
    return settings.broker ? settings.broker : UserDefaults::standard().string(PluginBroker::urlKey);
}

}  // namespace

QCoro::Task<DriveGrant> PluginOAuth::login(QString plugin, Settings settings, CancellationToken cancel)
{
    const std::optional<QString> scope = googleScope(plugin);
    const QString clientFile = settings.clientFile.isEmpty() ? defaultClientFile() : settings.clientFile;
    // A known scope and an existing file lead to the direct route below. With a scope but no file
    // the broker is used if there is an address, else the user is asked for the file. A plugin
    // without a scope goes to the broker even if the file exists.
    if (!scope || !QFileInfo::exists(clientFile)) {
        const std::optional<QString> address = brokerAddress(settings);
        // Without a broker the user's own client is the one way in: say how to give it.
        if (scope && (!address || address->isEmpty()))
            throw WorkspaceError(clientNeeded(clientFile));
        // Throws for a missing or malformed address, which is how a plugin without a scope fails
        // when no broker is set.
        const PluginBroker broker = PluginBroker::configured(address);
        co_return co_await broker.authorize(plugin, settings.openBrowser, cancel);
    }
    const DriveDesktopClient client = DriveDesktopClient::load(clientFile);
    // One verifier serves the whole sign-in: the challenge in the consent page and the exchange
    // below must come from the same value.
    const QString verifier = DriveOAuth::random();
    DriveLoopback loopback;
    const Opener opener = settings.openBrowser;
    const QUrl page = settings.hosts.consentPage;
    // The lambda may capture by reference because this coroutine's frame stays alive while wait()
    // is awaited. It returns false when no opener is set or the opener refuses the address.
    const DriveLoopback::Code code = co_await loopback.wait(
        [&](const QString& redirectURI, const QString& state) {
            return opener && opener(consentURL(page, client.clientID, redirectURI, *scope, verifier, state));
        },
        cancel);
    // OAuth requires the same redirect address here as on the consent page, so it is taken from
    // the answer of the wait, not built again.
    DriveOAuth::Form form{{QStringLiteral("client_id"), client.clientID},
                          {QStringLiteral("code_verifier"), verifier},
                          {QStringLiteral("redirect_uri"), code.redirectURI},
                          {QStringLiteral("code"), code.code},
                          {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}};
    // The secret is optional in the client file and is left out of the form when absent.
    if (client.clientSecret)
        form.insert(QStringLiteral("client_secret"), *client.clientSecret);
    const DriveLibraryAPI api{settings.hosts.apiBase, settings.hosts.userContentDomain, DriveLibraryAPI::transport()};
    DriveGrant grant = co_await DriveOAuth::exchange(form, api, settings.hosts.tokenEndpoint, cancel);
    // exchange() is not told the plugin, so the name is added here; without it refreshed() would
    // reject the grant.
    grant.plugin = plugin;
    co_return grant;
}

QCoro::Task<DriveGrant> PluginOAuth::refreshed(DriveGrant grant, QString plugin, Settings settings, CancellationToken cancel)
{
    // A grant made by the broker is renewed there, with no fall back to the direct route when that
    // fails.
    if (grant.broker) {
        const PluginBroker broker = PluginBroker::configured(brokerAddress(settings));
        co_return co_await broker.renew(grant, plugin, cancel);
    }
    // Guards the dereferences below and keeps one plugin's grant from being renewed for another.
    // What fails here needs a new browser sign-in.
    if (grant.plugin != plugin || !googleScope(plugin) || !grant.clientID || !grant.refresh)
        throw WorkspaceError(QStringLiteral("授权已过期，请在浏览器中重新连接。"));
    DriveOAuth::Form form{{QStringLiteral("client_id"), *grant.clientID},
                          {QStringLiteral("refresh_token"), *grant.refresh},
                          {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
    if (grant.secret)
        form.insert(QStringLiteral("client_secret"), *grant.secret);
    const DriveLibraryAPI api{settings.hosts.apiBase, settings.hosts.userContentDomain, DriveLibraryAPI::transport()};
    DriveGrant renewed = co_await DriveOAuth::exchange(form, api, settings.hosts.tokenEndpoint, cancel);
    renewed.plugin = plugin;
    co_return renewed;
}

QCoro::Task<DriveGrant> PluginOAuth::renew(DriveGrant grant, QString plugin, Settings settings, CancellationToken cancel)
{
    // The grant's origin is not checked here: PluginBroker::renew() refuses one whose broker is
    // unset or differs from the configured address.
    const PluginBroker broker = PluginBroker::configured(brokerAddress(settings));
    co_return co_await broker.renew(std::move(grant), std::move(plugin), std::move(cancel));
}

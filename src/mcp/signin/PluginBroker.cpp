/*
 * Signs plugins in through an HTTPS broker that does the token exchange on the client's behalf.
 * authorize() opens the broker's page, waits for the code on a loopback address and trades it in;
 * renew() sends a refresh token instead. Both go through exchange(), which POSTs JSON to the token
 * address and lets grant() check the reply and build the DriveGrant. The broker's address is
 * stored in that grant, and renew() accepts a grant only if its address and plugin match.
 */
#include "mcp/signin/PluginBroker.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Json.h"
#include "drive/DriveErrors.h"
#include "drive/DriveLoopback.h"
#include "drive/DriveOAuth.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <cmath>

QString PluginBroker::notEnabled()
{
    return QStringLiteral("此版本尚未开通插件的浏览器授权。请联系 Tamsel 发布方启用，无需提供密钥。");
}

PluginBroker PluginBroker::configured(const std::optional<QString>& address)
{
    if (!address || address->isEmpty())
        throw WorkspaceError(notEnabled());
    const QUrl url(*address, QUrl::StrictMode);
    // QUrl lower-cases the scheme, so the test on the raw text is the stricter one: an address
    // written with "HTTPS:" passes the first and fails the second. A query, fragment or user name
    // is refused because appending() changes only the path and would carry them into the broker's
    // requests.
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || !address->startsWith(QStringLiteral("https:")) ||
        url.host().isEmpty() || !url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment())
        throw WorkspaceError(notEnabled());
    return at(url, DriveLibraryAPI::standard());
}

PluginBroker PluginBroker::configured(const UserDefaults& defaults)
{
    return configured(defaults.string(urlKey));
}

// Takes the address unchecked; the rules for it are applied in configured().
PluginBroker PluginBroker::at(const QUrl& base, DriveLibraryAPI api)
{
    PluginBroker broker{base, std::move(api)};
    return broker;
}

QUrl PluginBroker::appending(const QUrl& base, const QString& component)
{
    QUrl url = base;
    QString path = url.path();
    // Gives one slash between base and component: "/v1" and "/v1/" both lead to "/v1/token", and
    // an empty path to "/token".
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + component);
    return url;
}

QUrl PluginBroker::authorizeURL(const QString& plugin, const QString& redirectURI, const QString& state,
                                const QString& challenge) const
{
    QUrl url = appending(base, QStringLiteral("authorize"));
    QUrlQuery query;
    query.setQueryItems({{QStringLiteral("plugin"), plugin},
                         {QStringLiteral("redirect_uri"), redirectURI},
                         {QStringLiteral("state"), state},
                         {QStringLiteral("code_challenge"), challenge}});
    QString encoded = query.toString(QUrl::FullyEncoded);
    // Form decoding reads a bare plus as a space, so it is escaped once the rest is encoded;
    // strict mode then takes the escapes as they stand.
    encoded.replace(u'+', QStringLiteral("%2B"));
    url.setQuery(encoded, QUrl::StrictMode);
    return url;
}

QCoro::Task<DriveGrant> PluginBroker::authorize(QString plugin, Opener open, CancellationToken cancel) const
{
    // The verifier stays in this process until the exchange; the browser sees only its challenge.
    const QString verifier = DriveOAuth::random();
    const QString challenge = DriveOAuth::challenge(verifier);
    DriveLoopback loopback;
    const DriveLoopback::Code code = co_await loopback.wait(
        [&](const QString& redirectURI, const QString& state) {
            const QUrl url = authorizeURL(plugin, redirectURI, state, challenge);
            return url.isValid() && open && open(url);
        },
        cancel);
    // The redirect address is the one the wait reports, so it equals the one sent in
    // authorizeURL().
    co_return co_await exchange(plugin,
                                {{QStringLiteral("code"), code.code},
                                 {QStringLiteral("code_verifier"), verifier},
                                 {QStringLiteral("redirect_uri"), code.redirectURI}},
                                cancel);
}

QCoro::Task<DriveGrant> PluginBroker::renew(DriveGrant grant, QString plugin, CancellationToken cancel) const
{
    // A refresh token goes back only to the address that issued it. The comparison is on the exact
    // text, so even an added trailing slash in the configured address calls for a new connection.
    if (grant.broker != base.toString(QUrl::FullyEncoded) || grant.plugin != plugin || !grant.refresh)
        throw WorkspaceError(QStringLiteral("授权已过期，请重新连接此插件。"));
    DriveGrant renewed = co_await exchange(plugin, {{QStringLiteral("refresh_token"), *grant.refresh}}, cancel);
    // A reply may leave out the refresh token when the old one stays valid. Without this copy the
    // next renewal would fail the check above.
    if (!renewed.refresh)
        renewed.refresh = grant.refresh;
    co_return renewed;
}

QCoro::Task<DriveGrant> PluginBroker::exchange(QString plugin, Form form, CancellationToken cancel) const
{
    QJsonObject body;
    for (auto it = form.cbegin(); it != form.cend(); ++it)
        body.insert(it.key(), it.value());
    // Inserted after the form, so it would replace an entry of the same name.
    body.insert(QStringLiteral("plugin"), plugin);
    QNetworkRequest request(appending(base, QStringLiteral("token")));
    request.setTransferTimeout(60'000);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QByteArray reply;
    // Only an HTTP error is turned into the sign-in message; other exceptions pass through
    // unchanged.
    try {
        reply = co_await api.bounded(request, replyLimit, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact), cancel);
    } catch (const DriveHTTPError&) {
        throw WorkspaceError(QStringLiteral("授权服务未能验证本次连接，请重新登录或联系发布方。"));
    }
    // The clock is read after the reply has arrived, so the lifetime counts from then.
    co_return grant(reply, plugin, base.toString(QUrl::FullyEncoded), Clock::current().now());
}

bool PluginBroker::usableToken(const QString& token)
{
    // The limit is on UTF-8 bytes, not characters: a character outside ASCII counts as two to
    // four.
    if (token.isEmpty() || token.toUtf8().size() > maxTokenBytes)
        return false;
    // White space anywhere spoils the token; it is refused as a whole, not trimmed.
    for (const QChar c : token) {
        if (c.isSpace() || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == QChar(0x85) || c == QChar(0x2028) ||
            c == QChar(0x2029))
            return false;
    }
    return true;
}

// Stands for "does not expire", so that grants without a lifetime still hold a date that can be
// compared.
QDateTime PluginBroker::distantFuture()
{
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
}

DriveGrant PluginBroker::grant(const QByteArray& reply, const QString& plugin, const QString& broker, const QDateTime& now)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &parse);
    // A parse error keeps its own text; valid JSON of another shape, such as an array, gets the
    // fixed one.
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        throw JsonDecodeError(parse.error != QJsonParseError::NoError ? parse.errorString() : QStringLiteral("expected an object"));
    const QJsonObject object = document.object();
    const QString access = json::requireString(object, QStringLiteral("access_token"));
    if (!usableToken(access))
        throw WorkspaceError(QStringLiteral("授权服务未返回有效凭据。"));
    DriveGrant grant;
    grant.access = access;
    const QJsonValue expiresIn = object.value(QStringLiteral("expires_in"));
    // A missing or null lifetime means no expiry. A number is in seconds and may have a fraction:
    // 3599.5 adds 3,599,500 ms, and a negative one gives a time already past. The clamp to 1e12
    // seconds keeps the product at 1e15 ms, well inside qint64, where llround() would otherwise be
    // undefined for huge values.
    if (expiresIn.isUndefined() || expiresIn.isNull())
        grant.expires = distantFuture();
    else if (expiresIn.isDouble() && std::isfinite(expiresIn.toDouble()))
        grant.expires = now.addMSecs(qint64(std::llround(std::clamp(expiresIn.toDouble(), -1e12, 1e12) * 1000.0)));
    else
        throw JsonDecodeError(QStringLiteral("expires_in: expected a number"));
    // May stay unset: renew() then puts the old token back, while a first sign-in without one
    // yields a grant that cannot be renewed.
    grant.refresh = json::optString(object, QStringLiteral("refresh_token"));
    // Marks the grant as the broker's. PluginOAuth::refreshed() chooses its route by this field,
    // and renew() compares it, so both must use the same fully encoded form.
    grant.broker = broker;
    grant.plugin = plugin;
    return grant;
}

#pragma once

#include "base/CancellationToken.h"
#include "drive/DriveGrant.h"
#include "drive/DriveLibraryAPI.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class UserDefaults;

// The publisher's sign-in broker: it holds the providers' clients, so the app
// sends it only the plugin id, the PKCE values, the code or the refresh token.
// Its "authorize" page redirects back to the loopback; its "token" endpoint
// answers JSON {"access_token", "expires_in", "refresh_token"}.
class PluginBroker {
public:
    // The broker's https base address; empty (the default) offers no broker.
    static inline const QString urlKey = QStringLiteral("Tamsel.plugins.oauthURL");
    static constexpr qsizetype maxTokenBytes = 16'383;
    static constexpr qint64 replyLimit = 65'536;

    using Opener = std::function<bool(const QUrl&)>;
    using Form = QMap<QString, QString>;

    QUrl base;
    DriveLibraryAPI api;

    // The broker of the setting: https, a host, no user, password, query or
    // fragment. Throws WorkspaceError that browser sign-in is not enabled.
    static PluginBroker configured(const std::optional<QString>& address);
    static PluginBroker configured(const UserDefaults& defaults);
    // Any base, unchecked; the sign-in and renewal work on it.
    static PluginBroker at(const QUrl& base, DriveLibraryAPI api);

    static QString notEnabled();
    // base with one more path component.
    static QUrl appending(const QUrl& base, const QString& component);
    QUrl authorizeURL(const QString& plugin, const QString& redirectURI, const QString& state, const QString& challenge) const;

    QCoro::Task<DriveGrant> authorize(QString plugin, Opener open, CancellationToken cancel = CancellationToken::none()) const;
    // A new grant from this broker's refresh of grant; keeps the old refresh token when none comes back.
    QCoro::Task<DriveGrant> renew(DriveGrant grant, QString plugin, CancellationToken cancel = CancellationToken::none()) const;
    QCoro::Task<DriveGrant> exchange(QString plugin, Form form, CancellationToken cancel = CancellationToken::none()) const;

    // The grant of one token answer; throws "授权服务未返回有效凭据。" for an unusable access token.
    static DriveGrant grant(const QByteArray& reply, const QString& plugin, const QString& broker, const QDateTime& now);
    static bool usableToken(const QString& token);
    // Where a grant without expiry stands.
    static QDateTime distantFuture();
};

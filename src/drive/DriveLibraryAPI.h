#pragma once

#include "base/CancellationToken.h"
#include "drive/DriveLibraryFile.h"
#include "provider/ModelSession.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QPair>
#include <QUrl>
#include <optional>

// The Drive v3 client: listing, download and export, every body read under a
// byte limit. The only redirect followed goes from the API host to the https
// user-content domain, as a fresh GET without Authorization.
class DriveLibraryAPI {
public:
    static constexpr qint64 listLimit = 2'097'152;
    static constexpr qint64 downloadLimit = 26'214'400;
    static constexpr qint64 tokenLimit = 65'536;

    QUrl baseURL;
    QString userContentDomain;
    ModelSession session;

    // On DriveHosts::current() with the shared transport.
    static DriveLibraryAPI standard();
    // No cache or cookies; 30 s waiting for data, 120 s a transfer.
    static const ModelSession& transport();

    QCoro::Task<DriveLibraryPage> list(QString token, QString query, bool shared, std::optional<QString> pageToken,
                                       std::optional<QString> parent, CancellationToken cancel = CancellationToken::none()) const;
    QCoro::Task<QByteArray> download(DriveLibraryFile file, QString token,
                                     CancellationToken cancel = CancellationToken::none()) const;
    // Sends request and returns its body, failing past limit bytes.
    QCoro::Task<QByteArray> bounded(QNetworkRequest request, qint64 limit, QByteArray method = "GET", QByteArray body = {},
                                    CancellationToken cancel = CancellationToken::none()) const;

    // The GET of url with the query items and the bearer token; throws on a malformed token.
    static QNetworkRequest authorized(QUrl url, const QList<QPair<QString, QString>>& items, const QString& token);
    // The `q` of a listing.
    static QString listQuery(const QString& query, bool shared, const std::optional<QString>& parent);

private:
    bool followsRedirect(const QUrl& from, const QByteArray& method, const QUrl& to) const;
};

#include "drive/DriveLibraryAPI.h"

#include "base/Errors.h"
#include "base/Json.h"
#include "base/Text.h"
#include "drive/DriveErrors.h"
#include "drive/DriveHosts.h"
#include "provider/HttpTransfer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrlQuery>

namespace {

bool isLineBreakOrSpace(QChar c)
{
    return c.isSpace() || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
}

QString escaped(QString text)
{
    text.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    text.replace(QStringLiteral("'"), QStringLiteral("\\'"));
    return text;
}

QUrl appending(QUrl url, const QStringList& components)
{
    QString path = url.path();
    for (const QString& component : components) {
        if (!path.endsWith(u'/'))
            path += u'/';
        path += component;
    }
    url.setPath(path);
    return url;
}

}  // namespace

DriveLibraryAPI DriveLibraryAPI::standard()
{
    const DriveHosts& hosts = DriveHosts::current();
    return {hosts.apiBase, hosts.userContentDomain, transport()};
}

const ModelSession& DriveLibraryAPI::transport()
{
    static const ModelSession session{ModelSession::newManager(), 30'000, 120'000};
    return session;
}

QNetworkRequest DriveLibraryAPI::authorized(QUrl url, const QList<QPair<QString, QString>>& items, const QString& token)
{
    if (token.isEmpty() || std::any_of(token.begin(), token.end(), isLineBreakOrSpace))
        throw DriveLibraryError(QStringLiteral("访问令牌无效，请重新连接。"));
    QUrlQuery query;
    query.setQueryItems(items);
    // Drive reads a plain "+" of a search text as a blank.
    QString encoded = query.toString(QUrl::FullyEncoded);
    encoded.replace(u'+', QStringLiteral("%2B"));
    url.setQuery(encoded, QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setTransferTimeout(60'000);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}

QString DriveLibraryAPI::listQuery(const QString& query, bool shared, const std::optional<QString>& parent)
{
    QStringList clauses{QStringLiteral("trashed = false")};
    if (parent)
        clauses.append(u'\'' + escaped(*parent) + QStringLiteral("' in parents"));
    else if (shared)
        clauses.append(QStringLiteral("sharedWithMe = true"));
    const QString trimmed = text::trimmed(query);
    if (!trimmed.isEmpty())
        clauses.append(QStringLiteral("name contains '") + escaped(trimmed) + u'\'');
    return clauses.join(QStringLiteral(" and "));
}

QCoro::Task<DriveLibraryPage> DriveLibraryAPI::list(QString token, QString query, bool shared, std::optional<QString> pageToken,
                                                    std::optional<QString> parent, CancellationToken cancel) const
{
    QList<QPair<QString, QString>> items{
        {QStringLiteral("q"), listQuery(query, shared, parent)},
        {QStringLiteral("fields"),
         QStringLiteral("nextPageToken,files(id,name,mimeType,webViewLink,modifiedTime,size,owners(displayName))")},
        {QStringLiteral("orderBy"), QStringLiteral("folder,modifiedTime desc")},
        {QStringLiteral("pageSize"), QStringLiteral("50")},
        {QStringLiteral("supportsAllDrives"), QStringLiteral("true")},
        {QStringLiteral("includeItemsFromAllDrives"), QStringLiteral("true")},
    };
    if (pageToken)
        items.append({QStringLiteral("pageToken"), *pageToken});
    const QNetworkRequest request = authorized(appending(baseURL, {QStringLiteral("files")}), items, token);
    const QByteArray body = co_await bounded(request, listLimit, "GET", {}, cancel);
    cancel.throwIfCancelled();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw JsonDecodeError(error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("expected an object"));
    co_return DriveLibraryPage::fromJson(document.object());
}

QCoro::Task<QByteArray> DriveLibraryAPI::download(DriveLibraryFile file, QString token, CancellationToken cancel) const
{
    const auto format = file.exportFormat();
    if ((file.isGoogleNative() && !format) || !DriveLibraryFile::isPlainId(file.id))
        throw DriveLibraryError(QStringLiteral("此 Google Drive 项目可在浏览器中打开。"));
    if (file.size) {
        bool parsed = false;
        const qlonglong size = file.size->toLongLong(&parsed);
        if (parsed && size > downloadLimit)
            throw DriveLibraryError(QStringLiteral("单个导入文件最多 25 MB。"));
    }
    QNetworkRequest request;
    if (format)
        request = authorized(appending(baseURL, {QStringLiteral("files"), file.id, QStringLiteral("export")}),
                             {{QStringLiteral("mimeType"), format->mime}}, token);
    else
        request = authorized(appending(baseURL, {QStringLiteral("files"), file.id}),
                             {{QStringLiteral("alt"), QStringLiteral("media")}, {QStringLiteral("supportsAllDrives"), QStringLiteral("true")}},
                             token);
    co_return co_await bounded(request, downloadLimit, "GET", {}, cancel);
}

bool DriveLibraryAPI::followsRedirect(const QUrl& from, const QByteArray& method, const QUrl& to) const
{
    return from.host() == baseURL.host() && method == "GET" && to.scheme() == u"https" && !userContentDomain.isEmpty() &&
        to.host().toLower().endsWith(u'.' + userContentDomain.toLower());
}

QCoro::Task<QByteArray> DriveLibraryAPI::bounded(QNetworkRequest request, qint64 limit, QByteArray method, QByteArray body,
                                                 CancellationToken cancel) const
{
    std::shared_ptr<HttpTransfer> transfer = co_await HttpTransfer::open(session, request, method, body, cancel);
    if (transfer->status() >= 300 && transfer->status() < 400) {
        const QUrl target = request.url().resolved(QUrl::fromEncoded(transfer->header("Location")));
        if (followsRedirect(request.url(), method, target)) {
            transfer->cancel();
            QNetworkRequest fresh(target);
            fresh.setTransferTimeout(60'000);
            transfer = co_await HttpTransfer::open(session, fresh, "GET", {}, cancel);
        }
    }
    const int status = transfer->status();
    if (status == 0) {
        transfer->cancel();
        throw DriveLibraryError(QStringLiteral("Google 服务返回了无效响应。"));
    }
    if (status < 200 || status > 299) {
        transfer->cancel();
        throw DriveHTTPError(status);
    }
    bool announced = false;
    const qlonglong length = transfer->header("Content-Length").trimmed().toLongLong(&announced);
    if (announced && length > limit) {
        transfer->cancel();
        throw DriveLibraryError(QStringLiteral("下载内容超过大小限制。"));
    }
    QByteArray collected;
    if (announced && length > 0)
        collected.reserve(qsizetype(length));
    while (const std::optional<QByteArray> chunk = co_await transfer->read()) {
        if (collected.size() + chunk->size() > limit) {
            transfer->cancel();
            throw DriveLibraryError(QStringLiteral("下载内容超过大小限制。"));
        }
        collected += *chunk;
    }
    cancel.throwIfCancelled();
    co_return collected;
}

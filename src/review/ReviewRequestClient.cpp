/*
 * Builds the GET for one page of a request's changed files, sends it and turns the answer into a
 * ReviewFilePage. fetch() waits for trustedroots::ready, sends what request() built, copies
 * status, headers and body out of the reply, and passes them to the static decode(), which touches
 * no network. A reply without an HTTP status counts as a transport failure; the others are judged
 * by decode(). Cancellation is checked before either, so a cancelled fetch ends in Cancelled.
 */
#include "review/ReviewRequestClient.h"

#include "base/Errors.h"
#include "platform/TrustedRoots.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace {

QNetworkAccessManager* sharedManager()
{
    // The application object owns the manager and deletes it with itself. The QPointer then turns
    // null, so a later call creates a new manager instead of returning a dangling one.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        // Nothing is kept on disk, and no cookie is stored or sent.
        manager->setCache(nullptr);
    }
    return manager;
}

std::optional<QByteArray> headerValue(const ReviewRequestClient::Headers& headers, const QByteArray& name)
{
    // Header names compare without regard to case, and the first match wins.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

[[noreturn]] void badShape(const QString& detail)
{
    throw WorkspaceError(QStringLiteral("代码托管平台返回的数据无法解析：") + detail);
}

}  // namespace

QUrl ReviewRequestClient::defaultGitHubApi()
{
    return QUrl(QStringLiteral("https://api.github.com"));
}

QUrl ReviewRequestClient::defaultGitLabApi()
{
    return QUrl(QStringLiteral("https://gitlab.com"));
}

ReviewRequestClient::ReviewRequestClient(QUrl gitHubApi, QUrl gitLabApi, QNetworkAccessManager* manager)
    : m_gitHubApi(std::move(gitHubApi)), m_gitLabApi(std::move(gitLabApi)), m_manager(manager)
{
}

QNetworkRequest ReviewRequestClient::request(const ReviewRequestLink& link, int page) const
{
    const bool github = link.service == ReviewRequestLink::Service::github;
    QString base = (github ? m_gitHubApi : m_gitLabApi).toString(QUrl::FullyEncoded);
    // The paths below begin with a slash, so a base ending in "/" or "//" is trimmed to keep the
    // joint at exactly one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString number = QString::number(link.number);
    // GitLab takes the whole project path as a single URL segment, so its slashes are escaped:
    // group/sub/app becomes group%2Fsub%2Fapp. GitHub wants owner and repository as two segments,
    // so they stay as they are.
    const QString path = github ? QStringLiteral("/repos/") + link.project + QStringLiteral("/pulls/") + number +
                                      QStringLiteral("/files")
                                : QStringLiteral("/api/v4/projects/") +
                                      QString(link.project).replace(QLatin1Char('/'), QStringLiteral("%2F")) +
                                      QStringLiteral("/merge_requests/") + number + QStringLiteral("/diffs");
    const QString query = QStringLiteral("?per_page=%1&page=%2").arg(kPerPage).arg(page);
    // The string is already percent-encoded and is parsed as such, which keeps %2F inside its
    // segment.
    QNetworkRequest request(QUrl::fromEncoded((base + path + query).toUtf8(), QUrl::StrictMode));
    request.setTransferTimeout(kTimeoutMs);
    request.setRawHeader("Accept", github ? "application/vnd.github+json" : "application/json");
    request.setRawHeader("User-Agent", "Tamsel-Desktop");
    // Redirects are followed (a renamed repository answers 301), but only to https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Manual for loading and saving keeps the cookie jar out of the exchange, also when the caller
    // passed in its own manager.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

QCoro::Task<ReviewFilePage> ReviewRequestClient::fetch(ReviewRequestLink link, int page,
                                                       CancellationToken cancellation) const
{
    co_await trustedroots::ready(cancellation);
    QNetworkAccessManager* manager = m_manager ? m_manager : sharedManager();
    QNetworkReply* reply = manager->get(request(link, page));
    // Under UserVerifiedRedirectPolicy the reply follows a redirect only once redirectAllowed is
    // emitted. A target with another scheme aborts the reply, even if the base itself is plain
    // http.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (target.scheme() == u"https")
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    // Aborted from the event loop, so the wait does not resume inside cancel().
    CancellationToken::Registration onCancel = cancellation.onCancel(
        [reply] { QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection); });
    // A reply that has already finished will not emit finished again, so waiting for it then would
    // never resume.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    // The callback holds the raw reply pointer, so it is dropped before the reply is scheduled for
    // deletion.
    onCancel.reset();
    const QByteArray body = reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    Headers headers;
    for (const auto& pair : reply->rawHeaderPairs())
        headers.append(pair);
    reply->deleteLater();

    // A cancel aborts the reply, which also leaves a network error behind. Checking here first
    // reports Cancelled instead of that error.
    cancellation.throwIfCancelled();
    // Qt sets an error for answers such as 404 too, but those carry a status. Testing the status
    // rather than the error lets decode() choose the message for them.
    if (!status.isValid()) {
        if (error != QNetworkReply::NoError)
            throw WorkspaceError(errorText);
        throw WorkspaceError(QStringLiteral("代码托管平台未返回有效响应。"));
    }
    co_return decode(link.service, body, status.toInt(), headers);
}

ReviewFilePage ReviewRequestClient::decode(ReviewRequestLink::Service service, const QByteArray& body, int status,
                                           const Headers& headers)
{
    const QString rateLimited = QStringLiteral("代码托管平台暂时限制了访问频率。请稍后重试，或在浏览器查看。");
    // Must come before the next check, which takes a 403 for a request that is not public. A 403
    // counts as rate limiting only when X-RateLimit-Remaining is exactly "0"; a 429 needs no
    // header.
    if (status == 429 || (status == 403 && headerValue(headers, "X-RateLimit-Remaining") == QByteArray("0")))
        throw WorkspaceError(rateLimited);
    if (status == 401 || status == 403 || status == 404)
        throw WorkspaceError(QStringLiteral("无法公开读取此请求。请核对链接，或在浏览器登录后查看。"));
    if (status != 200)
        throw WorkspaceError(QStringLiteral("代码托管平台返回 HTTP ") + QString::number(status) + QStringLiteral("。"));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        badShape(parseError.errorString());
    if (!document.isArray())
        badShape(QStringLiteral("应为数组"));
    const bool github = service == ReviewRequestLink::Service::github;
    const QString pathKey = github ? QStringLiteral("filename") : QStringLiteral("new_path");
    const QString patchKey = github ? QStringLiteral("patch") : QStringLiteral("diff");
    ReviewFilePage page;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject())
            badShape(QStringLiteral("应为对象"));
        const QJsonObject object = element.toObject();
        const QJsonValue path = object.value(pathKey);
        if (!path.isString())
            badShape(pathKey);
        RemoteReviewFile file{path.toString(), std::nullopt};
        // An absent or null patch leaves the file listed without one. Another type, such as a
        // number, rejects the whole page, as does a path that is no string.
        const QJsonValue patch = object.value(patchKey);
        if (patch.isString())
            file.patch = patch.toString();
        else if (!patch.isUndefined() && !patch.isNull())
            badShape(patchKey);
        page.files.append(file);
    }
    // Either header is enough: a non-empty X-Next-Page or a Link holding rel="next". An
    // X-Next-Page that is present but empty does not announce a page.
    const auto next = headerValue(headers, "X-Next-Page");
    page.hasNext = (next && !next->isEmpty()) ||
                   headerValue(headers, "Link").value_or(QByteArray()).contains(QByteArrayLiteral("rel=\"next\""));
    return page;
}

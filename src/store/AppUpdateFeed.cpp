/*
 * Downloads the update manifest under tight limits and hands the body to AppRelease::fromFeed. The
 * signal handlers and the overall timer share one body buffer and one failure text; a breach
 * records its reason and aborts the reply, which wakes the waiting coroutine. Only after the reply
 * has ended are the failure, the status and the network error judged, in that order.
 */
#include "store/AppUpdateFeed.h"
#include "platform/TrustedRoots.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace {

// Neither keeps nor sends cookies.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

constexpr int idleTimeoutMs = 10000;
// The idle limit starts over whenever data moves, this one does not: a server sending a few bytes
// every 9 seconds never trips the first but is cut off at 15.
constexpr int totalTimeoutMs = 15000;

}  // namespace

AppUpdateFeed AppUpdateFeed::forHost(const QString& host)
{
    return AppUpdateFeed{QUrl(QStringLiteral("https://") + host + QStringLiteral("/updates/latest.json")),
                         QUrl(QStringLiteral("https://") + host + QStringLiteral("/#downloads"))};
}

QCoro::Task<AppRelease> AppUpdateFeed::fetch() const
{
    // Copied before the first suspension, so the rest of the coroutine does not read the member
    // again.
    const QUrl address = manifest;
    if (!address.isValid() || address.host().isEmpty())
        throw std::runtime_error("no update host is configured");
    // Awaited before the request exists; this wait does not count towards the 15 seconds, whose
    // timer starts later.
    co_await trustedroots::ready();

    // One session per fetch: nothing is kept between checks.
    auto network = std::make_unique<QNetworkAccessManager>();
    network->setCookieJar(new NoCookies(network.get()));
    // A redirect is not followed: its 3xx status reaches the check for 200 below and fails there.
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    network->setProxy(QNetworkProxy::NoProxy);

    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(idleTimeoutMs);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", "Tamsel");
    request.setRawHeader("Accept-Language", "*");

    QNetworkReply* reply = network->get(request);
    auto body = std::make_shared<QByteArray>();
    auto failure = std::make_shared<QString>();
    // The first reason is kept, since later handlers may fail too. It is set before abort(),
    // because abort() emits finished and the coroutine then reads failure.
    auto fail = [reply, failure](const char* why) {
        if (failure->isEmpty())
            *failure = QString::fromLatin1(why);
        reply->abort();
    };
    // Refuses an oversized body as soon as the headers announce it. Without a Content-Length the
    // count in readyRead is what enforces the limit.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, fail] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            fail("the update feed announces too long a body");
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, fail] {
        const QByteArray chunk = reply->readAll();
        // Tested before appending, so body never grows past maxBytes: 16000 bytes held plus a
        // chunk of 500 makes 16500 and fails, while exactly 16384 passes.
        if (body->size() + chunk.size() > maxBytes) {
            fail("the update feed exceeds the maximum length");
            return;
        }
        body->append(chunk);
    });
    QTimer total;
    total.setSingleShot(true);
    QObject::connect(&total, &QTimer::timeout, reply, [fail] { fail("the update feed timed out"); });
    total.start(totalTimeoutMs);

    // Awaiting finished after it was emitted would never resume, hence the test first.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    total.stop();
    // Bytes not yet taken by a readyRead handler are collected here under the same limit. After a
    // failure they are left alone, as the body is not used.
    if (failure->isEmpty() && reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        if (body->size() + rest.size() > maxBytes)
            *failure = QStringLiteral("the update feed exceeds the maximum length");
        else
            body->append(rest);
    }
    // Everything needed from the reply is read out before the manager goes: the reply is its child
    // and is destroyed with it, so it must not be touched after the reset.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl finalUrl = reply->url();
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    network.reset();

    // Our own reason comes first, because an abort also sets a network error that would hide it.
    if (!failure->isEmpty())
        throw std::runtime_error(failure->toStdString());
    // Without an HTTP answer the status attribute is empty and becomes 0, so a refused connection
    // ends here as well.
    if (status != 200 || finalUrl != address)
        throw std::runtime_error("the update feed answered badly");
    // Reached with status 200 when the transfer broke later, for instance in the middle of the
    // body.
    if (error != QNetworkReply::NoError)
        throw std::runtime_error("the update feed could not be read");
    co_return AppRelease::fromFeed(*body);
}

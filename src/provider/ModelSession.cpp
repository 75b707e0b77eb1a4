/*
 * Builds the network managers that provider requests share and keeps them from remembering state
 * between requests. standard and extended each create one manager on first use and keep it for the
 * process, so the application object must exist before either is called.
 */
#include "provider/ModelSession.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>

namespace {

// Keeps no cookie and sends none.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

}  // namespace

QNetworkAccessManager* ModelSession::newManager()
{
    auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
    configure(manager);
    return manager;
}

void ModelSession::configure(QNetworkAccessManager* manager)
{
    manager->setCookieJar(new NoCookieJar(manager));
    manager->setCache(nullptr);
    // A redirect comes back as a plain 3xx answer, so Qt does not carry the request on to another
    // address by itself.
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager->setStrictTransportSecurityEnabled(false);
}

const ModelSession& ModelSession::standard()
{
    static const ModelSession session{newManager(), 180'000, 1'800'000};
    return session;
}

const ModelSession& ModelSession::extended()
{
    static const ModelSession session{newManager(), 600'000, 3'600'000};
    return session;
}

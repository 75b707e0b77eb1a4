/*
 * Turns desktop proxy settings into the variables that a child process gets. A proxy is picked
 * from the settings map, probed for a TCP listener and, when the caller names a target host and
 * does not prefer the system proxy, raced against a direct request. The result is an empty
 * environment, proxy variables or NO_PROXY. Race answers go through the shared ProxyProbeCache
 * even when the caller brings its own route probe, while a caller's TCP probe goes round it. The
 * HEAD request used by default in the race is here too and disposes of its own network objects.
 */
#include "shell/CLISystemProxy.h"

#include "base/Clock.h"
#include "base/IcuRegex.h"
#include "base/OneShotWait.h"
#include "platform/SystemProxySettings.h"
#include "shell/ProxyProbeCache.h"
#include "platform/TrustedRoots.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <limits>

namespace {

constexpr int kRequestTimeoutMs = 1500;

struct ProxyChoice {
    QString kind;
    QString host;
    int port = 0;
};

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Reads whole-number types alone. Bool and Double give nothing, so a port stored as 7890.0 rules
// its kind out, although isNumber accepts both types for the Enable flag.
std::optional<qint64> integer(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // A value above the qint64 maximum has no qint64 form, so it counts as absent instead of
        // wrapping to a negative number.
        return value.toULongLong() > quint64(std::numeric_limits<qint64>::max()) ? std::nullopt : std::optional<qint64>(value.toLongLong());
    default:
        return std::nullopt;
    }
}

// The first usable kind in the order HTTPS, HTTP, SOCKS; later kinds are never tried.
std::optional<ProxyChoice> chooseProxy(const QVariantMap& settings)
{
    // The anchors make the whole string match, so an empty host, a space, a slash or an "@" rules
    // the kind out before a URL is built from it. Colons pass for bare IPv6 literals; brackets do
    // not, as proxyEnvironment adds them.
    static const IcuRegex hostPattern(QStringLiteral(R"(\A[A-Za-z0-9._:-]+\z)"));
    for (const QString& kind : {QStringLiteral("HTTPS"), QStringLiteral("HTTP"), QStringLiteral("SOCKS")}) {
        const QVariant enable = settings.value(kind + QStringLiteral("Enable"));
        if (!isNumber(enable) || enable.toDouble() == 0)
            continue;
        const QVariant proxy = settings.value(kind + QStringLiteral("Proxy"));
        if (proxy.typeId() != QMetaType::QString || !hostPattern.contains(proxy.toString()))
            continue;
        const auto port = integer(settings.value(kind + QStringLiteral("Port")));
        // After this check the later quint16 casts lose nothing.
        if (!port || *port < 1 || *port > 65535)
            continue;
        return ProxyChoice{kind, proxy.toString(), int(*port)};
    }
    return std::nullopt;
}

CLISystemProxy proxyEnvironment(const ProxyChoice& choice)
{
    const QString host = choice.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + choice.host + QLatin1Char(']') : choice.host;
    const QString address = host + QLatin1Char(':') + QString::number(choice.port);
    CLISystemProxy proxy;
    proxy.bypassSystemProxy = false;
    if (choice.kind == u"SOCKS") {
        const QString value = QStringLiteral("socks5://") + address;
        proxy.environment = {{QStringLiteral("ALL_PROXY"), value}, {QStringLiteral("all_proxy"), value}};
    } else {
        const QString value = QStringLiteral("http://") + address;
        proxy.environment = {{QStringLiteral("HTTP_PROXY"), value},
                             {QStringLiteral("HTTPS_PROXY"), value},
                             {QStringLiteral("http_proxy"), value},
                             {QStringLiteral("https_proxy"), value}};
    }
    return proxy;
}

CLISystemProxy::RouteProbe builtInRouteProbe(const ProxyChoice& choice)
{
    // request() looks for SOCKS and HTTPS keys alone, so an HTTP choice has to travel under the
    // HTTPS prefix; it still becomes an HTTP proxy there.
    const QString prefix = choice.kind == u"SOCKS" ? QStringLiteral("SOCKS") : QStringLiteral("HTTPS");
    const QVariantMap through{{prefix + QStringLiteral("Enable"), 1},
                              {prefix + QStringLiteral("Proxy"), choice.host},
                              {prefix + QStringLiteral("Port"), choice.port}};
    // The lambda owns its copy of the map and so may outlive choice. An empty map makes request()
    // connect directly.
    return [through](QUrl target, bool throughProxy, CancellationToken cancellation) {
        return CLISystemProxy::request(std::move(target), throughProxy ? through : QVariantMap{}, std::move(cancellation));
    };
}

}  // namespace

CLISystemProxy CLISystemProxy::direct()
{
    CLISystemProxy proxy;
    proxy.environment = {{QStringLiteral("NO_PROXY"), QStringLiteral("*")}, {QStringLiteral("no_proxy"), QStringLiteral("*")}};
    return proxy;
}

QCoro::Task<CLISystemProxy> CLISystemProxy::current(std::optional<QUrl> target, bool preferSystemProxyWhenReachable)
{
    co_return co_await resolve(systemproxy::current(), std::move(target), preferSystemProxyWhenReachable);
}

QCoro::Task<CLISystemProxy> CLISystemProxy::resolve(QVariantMap settings, std::optional<QUrl> target, bool preferSystemProxyWhenReachable,
                                                    TcpProbe tcp, RouteProbe head)
{
    const auto choice = chooseProxy(settings);
    if (!choice)
        co_return none();
    const bool reachable = tcp ? co_await tcp(choice->host, choice->port)
                               : co_await ProxyProbeCache::shared().live(choice->host, choice->port);
    if (!reachable)
        co_return direct();
    // With no target host there is nothing to race, and a reachable proxy is used just as when it
    // is preferred.
    if (!preferSystemProxyWhenReachable && target && !target->host().isEmpty()) {
        // The key has the target's host but not its path or port, so URLs on one host share an
        // answer, for example HTTP:localhost:7890/example.com.
        const QString routeKey = choice->kind + QLatin1Char(':') + choice->host + QLatin1Char(':') + QString::number(choice->port) +
            QLatin1Char('/') + target->host();
        RouteProbe probe = head ? head : builtInRouteProbe(*choice);
        // False means that the direct side won or that neither side answered; both end in
        // direct().
        const bool proxied = co_await ProxyProbeCache::shared().winner(routeKey, *target, std::move(probe));
        co_return proxied ? proxyEnvironment(*choice) : direct();
    }
    co_return proxyEnvironment(*choice);
}

QCoro::Task<bool> CLISystemProxy::request(QUrl target, QVariantMap proxySettings, CancellationToken cancellation)
{
    // A cancel answers as an unanswered probe does.
    try {
        co_await trustedroots::ready(cancellation);
    } catch (const Cancelled&) {
        co_return false;
    }
    // Created after the wait above, so the early return on a cancel has nothing to delete.
    auto* manager = new QNetworkAccessManager;
    // An explicit NoProxy keeps a direct probe from falling back to the application's default
    // proxy.
    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    for (const auto& [prefix, type] : {std::pair{QStringLiteral("SOCKS"), QNetworkProxy::Socks5Proxy},
                                       std::pair{QStringLiteral("HTTPS"), QNetworkProxy::HttpProxy}}) {
        // A missing key reads as 0, so an empty map leaves NoProxy in place.
        if (proxySettings.value(prefix + QStringLiteral("Enable")).toInt() != 0) {
            proxy = QNetworkProxy(type, proxySettings.value(prefix + QStringLiteral("Proxy")).toString(),
                                  quint16(proxySettings.value(prefix + QStringLiteral("Port")).toInt()));
            break;
        }
    }
    manager->setProxy(proxy);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    QNetworkRequest request(target);
    request.setTransferTimeout(kRequestTimeoutMs);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = manager->head(request);

    OneShotWait<bool> wait;
    // A failed connection has no status attribute, which reads as 0 and so as unanswered. A 404 or
    // 500 counts as an answer, since it shows that the route works.
    QObject::connect(reply, &QNetworkReply::finished, reply, [wait, reply]() mutable {
        wait.complete(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() > 0);
    });
    Clock& clock = Clock::current();
    // Qt's transfer timeout starts again whenever bytes move, so this timer is what limits the
    // request as a whole.
    const Clock::TimerId deadline = clock.schedule(kRequestTimeoutMs, [wait]() mutable { wait.complete(false); });
    auto onCancel = cancellation.onCancel([wait]() mutable { wait.complete(false); });
    const bool answered = co_await wait.wait();
    clock.cancel(deadline);
    onCancel.reset();
    // After a timeout or cancel the reply is still running and abort() makes it emit finished; the
    // result is already held in answered.
    reply->abort();
    // Deletion is deferred because this code could be resuming from within the reply's own
    // finished signal.
    reply->deleteLater();
    manager->deleteLater();
    co_return answered;
}

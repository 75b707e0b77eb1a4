/*
 * Runs proxy probes and lets callers with the same key share one answer. A lookup first drops
 * expired entries, then joins the Pending stored under its key or stores a new one and launches
 * the probe as a task of its own. The Pending is held by shared_ptr, so a probe can still settle
 * it, and callers can still read it, after its map entry is gone.
 */
#include "shell/ProxyProbeCache.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/OneShotWait.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <vector>

// value stays empty while the probe runs and is set once by settle().
struct ProxyProbeCache::Pending {
    std::optional<bool> value;
    std::vector<OneShotWait<bool>> waiters;

    void settle(bool result)
    {
        // Set before the waiters are completed, so a coroutine that calls awaitPending during the
        // loop returns at once and does not add to the list being walked.
        value = result;
        for (auto& waiter : waiters)
            waiter.complete(result);
        waiters.clear();
    }
};

namespace {

using Pending = ProxyProbeCache::Pending;

QCoro::Task<bool> awaitPending(std::shared_ptr<Pending> pending)
{
    if (pending->value)
        co_return *pending->value;
    OneShotWait<bool> wait;
    pending->waiters.push_back(wait);
    co_return co_await wait.wait();
}

QCoro::Task<> runReachability(std::shared_ptr<Pending> pending, QString host, int port)
{
    bool reachable = false;
    // A probe that throws must still settle its Pending, or the waiting callers would never
    // resume; the failure counts as unreachable.
    try {
        reachable = co_await ProxyProbeCache::connectWithin(host, port, ProxyProbeCache::kConnectDeadlineMs);
    } catch (...) {
    }
    pending->settle(reachable);
}

// State shared by both sides: running counts those not yet finished, and decided lets pending be
// settled just once.
struct Race {
    int running = 2;
    bool decided = false;
    CancellationToken cancellation;
    std::shared_ptr<Pending> pending;
};

// One side of the race: the first side whose request answers decides; the other is cancelled.
QCoro::Task<> raceSide(std::shared_ptr<Race> race, CLISystemProxy::RouteProbe head, QUrl target, bool throughProxy)
{
    bool answered = false;
    try {
        answered = co_await head(target, throughProxy, race->cancellation);
    } catch (...) {
    }
    // When neither side answers, the first leaves running at 1 and settles nothing; the second
    // brings it to 0 and settles false.
    --race->running;
    if (race->decided)
        co_return;
    if (answered) {
        // Set before settle() and cancel(), as either could resume code that brings the other side
        // to the check above.
        race->decided = true;
        race->pending->settle(throughProxy);
        race->cancellation.cancel();
    } else if (race->running == 0) {
        race->decided = true;
        race->pending->settle(false);
    }
}

}  // namespace

ProxyProbeCache& ProxyProbeCache::shared()
{
    static ProxyProbeCache cache;
    return cache;
}

void ProxyProbeCache::dropExpired(std::map<QString, Entry>& entries)
{
    const qint64 now = Clock::current().monotonicMs();
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.expiresAt <= now)
            it = entries.erase(it);
        else
            ++it;
    }
}

QCoro::Task<bool> ProxyProbeCache::live(QString host, int port)
{
    const QString key = host + QLatin1Char(':') + QString::number(port);
    dropExpired(m_entries);
    if (const auto it = m_entries.find(key); it != m_entries.end())
        co_return co_await awaitPending(it->second.pending);
    auto pending = std::make_shared<Pending>();
    // Stored before the launch, so a caller that comes while the probe runs finds this entry and
    // starts no second one.
    m_entries[key] = Entry{Clock::current().monotonicMs() + kReachabilityLifetimeMs, pending};
    async::launch(runReachability(pending, host, port));
    co_return co_await awaitPending(pending);
}

QCoro::Task<bool> ProxyProbeCache::winner(QString routeKey, QUrl target, CLISystemProxy::RouteProbe head)
{
    dropExpired(m_routes);
    if (const auto it = m_routes.find(routeKey); it != m_routes.end())
        co_return co_await awaitPending(it->second.pending);
    auto pending = std::make_shared<Pending>();
    m_routes[routeKey] = Entry{Clock::current().monotonicMs() + kRaceLifetimeMs, pending};
    auto race = std::make_shared<Race>();
    race->pending = pending;
    async::launch(raceSide(race, head, target, false));
    async::launch(raceSide(race, head, target, true));
    co_return co_await awaitPending(pending);
}

QCoro::Task<bool> ProxyProbeCache::connectWithin(QString host, int port, qint64 deadlineMs)
{
    auto* socket = new QTcpSocket;
    // The probe has to reach the proxy's own port, so the socket must not go through an
    // application-wide proxy.
    socket->setProxy(QNetworkProxy::NoProxy);
    OneShotWait<bool> wait;
    QObject::connect(socket, &QTcpSocket::connected, socket, [wait]() mutable { wait.complete(true); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [wait]() mutable { wait.complete(false); });
    Clock& clock = Clock::current();
    const Clock::TimerId deadline = clock.schedule(deadlineMs, [wait]() mutable { wait.complete(false); });
    socket->connectToHost(host, quint16(port));
    const bool connected = co_await wait.wait();
    clock.cancel(deadline);
    // An accepted connection is all the proof needed, so it is dropped without sending any data.
    socket->abort();
    socket->deleteLater();
    co_return connected;
}

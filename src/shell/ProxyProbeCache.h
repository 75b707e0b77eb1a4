#pragma once

#include "shell/CLISystemProxy.h"

#include <QString>
#include <QUrl>
#include <map>
#include <memory>

// The app-wide cache of proxy probes. A probe's answer is kept from the moment
// it started, 15 s for TCP reachability (keyed "host:port") and 60 s for a
// direct-against-proxy race (keyed "kind:host:port/target"); callers that come
// while a probe runs wait for that same probe. Failures are cached too.
// Main thread only.
class ProxyProbeCache {
public:
    static constexpr qint64 kReachabilityLifetimeMs = 15000;
    static constexpr qint64 kRaceLifetimeMs = 60000;
    static constexpr qint64 kConnectDeadlineMs = 150;

    static ProxyProbeCache& shared();

    // True when something accepted a TCP connection within 150 ms.
    QCoro::Task<bool> live(QString host, int port);
    // True when the request through the proxy answered before the direct one.
    QCoro::Task<bool> winner(QString routeKey, QUrl target, CLISystemProxy::RouteProbe head);

    // One TCP connection attempt, without the cache.
    static QCoro::Task<bool> connectWithin(QString host, int port, qint64 deadlineMs);

    struct Pending;

private:
    struct Entry {
        qint64 expiresAt = 0;
        std::shared_ptr<Pending> pending;
    };
    static void dropExpired(std::map<QString, Entry>& entries);

    std::map<QString, Entry> m_entries;
    std::map<QString, Entry> m_routes;
};

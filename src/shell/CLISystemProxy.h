#pragma once

#include "base/CancellationToken.h"
#include "platform/ChildProcess.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

// The proxy environment for child processes of web lookup and the coding
// engines, derived from the desktop's proxy settings after a TCP probe of the
// proxy (and, when asked, a race of a direct request against one through the
// proxy). Never applied to the shell tools' own children.
struct CLISystemProxy {
    // Variables to add to a child's environment (possibly none).
    ChildEnvironment environment;
    // The child is to connect without the system proxy.
    bool bypassSystemProxy = true;

    bool operator==(const CLISystemProxy&) const = default;

    // No usable proxy configured.
    static CLISystemProxy none() { return {}; }
    // NO_PROXY = no_proxy = "*".
    static CLISystemProxy direct();

    // Whether something accepts a TCP connection on host and port.
    using TcpProbe = std::function<QCoro::Task<bool>(QString host, int port)>;
    // Whether a HEAD request to the URL, direct or through the proxy, got an HTTP answer.
    using RouteProbe = std::function<QCoro::Task<bool>(QUrl target, bool throughProxy, CancellationToken cancellation)>;

    // The proxy for the desktop's current settings, with the built-in probes.
    static QCoro::Task<CLISystemProxy> current(std::optional<QUrl> target, bool preferSystemProxyWhenReachable);

    // The proxy for settings (see systemproxy::current for their keys). Absent
    // probes are the built-in ones: the cached 150 ms TCP probe and a 1.5 s HEAD
    // request each way, cached 60 s per proxy and target host.
    static QCoro::Task<CLISystemProxy> resolve(QVariantMap settings, std::optional<QUrl> target, bool preferSystemProxyWhenReachable,
                                               TcpProbe tcp = {}, RouteProbe head = {});

    // A HEAD request to target with the connection-proxy dictionary (empty:
    // direct; "HTTPS…" or "SOCKS…" Enable/Proxy/Port: through that proxy), no
    // redirects followed; true when any HTTP status came back within 1.5 s.
    static QCoro::Task<bool> request(QUrl target, QVariantMap proxySettings, CancellationToken cancellation = CancellationToken::none());
};

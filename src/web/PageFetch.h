#pragma once

#include "base/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

class FetchNetwork;

// One hop of the public page fetch and its parts: resolution with the
// address check, the direct attempt on the pinned address, and the curl
// fallback through a proxy on this machine.
namespace pagefetch {

inline constexpr qint64 kDirectMs = 6'000;
inline constexpr qint64 kHopMs = 13'000;

// The first resolved address of host once every resolved address is
// admitted and none is this machine's own; throws WorkspaceError.
QCoro::Task<QString> publicDestination(QString host, FetchNetwork& network);

// Resolve, direct attempt (6 s), curl fallback, digest, all within 13 s.
// Throws Redirect for a redirect answer.
QCoro::Task<QString> page(QUrl url, FetchNetwork& network, CancellationToken cancellation);

// The system proxy when it is an HTTPS proxy on localhost, 127.0.0.1 or [::1] with a port.
QCoro::Task<std::optional<QUrl>> loopbackProxy();
// The proxy URL of an HTTPS_PROXY value under the rule above.
std::optional<QUrl> loopbackProxy(const QString& httpsProxy);

// The raw response through /usr/bin/curl, tunnelled through proxy and
// connected to the pinned address whatever the host.
QCoro::Task<QByteArray> proxyPage(QUrl url, QString address, QUrl proxy, CancellationToken cancellation);

}  // namespace pagefetch

#pragma once

#include <QCoroTask>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

// What the page fetch asks of the network before it connects: name
// resolution, the machine's own addresses, which resolved addresses may be
// connected to, and the TLS trust. The app uses system(); only tests swap it.
class FetchNetwork {
public:
    virtual ~FetchNetwork() = default;

    // The numeric addresses of host in the resolver's order. Throws
    // WorkspaceError "无法解析网页域名。" or "无法确认网页地址。".
    virtual QCoro::Task<QStringList> resolve(QString host);
    // The numeric addresses of this machine's interfaces; throws
    // WorkspaceError "无法核对本机网络地址。".
    virtual QCoro::Task<QSet<QString>> ownAddresses();
    // Whether a resolved address may be connected to: a public one.
    virtual bool admits(const QString& address) const;
    // The TLS settings of a pinned connection: the system's CA store, peer verified.
    virtual QSslConfiguration tls() const;

    // getaddrinfo and getifaddrs on a worker thread, awaited.
    static FetchNetwork& system();
};

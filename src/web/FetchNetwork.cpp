/*
 * Gathers what a page fetch must know before connecting: a host's numeric addresses, the machine's
 * own addresses, which addresses are admitted, and the TLS settings. The blocking system calls run
 * in the Qt thread pool and report failure as text in a Resolution. The awaiting coroutine turns
 * that text into a WorkspaceError.
 */
#include "web/FetchNetwork.h"

#include "base/Errors.h"
#include "platform/TrustedRoots.h"
#include "web/PublicAddress.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>

namespace {

struct Resolution {
    QStringList addresses;
    QString error;  // empty on success
};

Resolution resolveNow(const QByteArray& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list each address once per type; asking for stream
    // sockets avoids those repeats.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = 0;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &list) != 0 || !list) {
        if (list)
            freeaddrinfo(list);
        return {{}, QStringLiteral("无法解析网页域名。")};
    }
    Resolution result;
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        const std::optional<QString> text = publicaddress::numeric(entry->ai_addr);
        if (!text) {
            // One entry that cannot be rendered discards the addresses gathered so far, so a
            // caller never works from a partial list.
            result = {{}, QStringLiteral("无法确认网页地址。")};
            break;
        }
        result.addresses.append(*text);
    }
    freeaddrinfo(list);
    return result;
}

Resolution interfacesNow()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {{}, QStringLiteral("无法核对本机网络地址。")};
    Resolution result;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs may list an interface without an address, and its pointer is then null.
        if (!entry->ifa_addr)
            continue;
        // Unlike in resolveNow(), entries that numeric() cannot render are skipped, since the list
        // also holds non-IP entries such as link-layer ones.
        if (const std::optional<QString> text = publicaddress::numeric(entry->ifa_addr))
            result.addresses.append(*text);
    }
    freeifaddrs(list);
    return result;
}

}  // namespace

QCoro::Task<QStringList> FetchNetwork::resolve(QString host)
{
    const QByteArray name = host.toUtf8();
    // The worker gets its own copy of the name, so it does not depend on the coroutine's frame.
    const Resolution result = co_await QtConcurrent::run([name] { return resolveNow(name); });
    if (!result.error.isEmpty())
        throw WorkspaceError(result.error);
    co_return result.addresses;
}

QCoro::Task<QSet<QString>> FetchNetwork::ownAddresses()
{
    const Resolution result = co_await QtConcurrent::run([] { return interfacesNow(); });
    if (!result.error.isEmpty())
        throw WorkspaceError(result.error);
    co_return QSet<QString>(result.addresses.begin(), result.addresses.end());
}

bool FetchNetwork::admits(const QString& address) const
{
    return publicaddress::isPublic(address) == true;
}

QSslConfiguration FetchNetwork::tls() const
{
    QSslConfiguration configuration = trustedroots::configuration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

FetchNetwork& FetchNetwork::system()
{
    static FetchNetwork network;
    return network;
}

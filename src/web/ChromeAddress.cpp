/*
 * Judges whether an address, or the network addresses a browser has already connected to, belong
 * to this machine or a private network. Before a visit, local completes the text through opened,
 * passes it to publicaddress::check, then resolves the host and tests the results against the
 * FetchNetwork. After a visit, reachedLocal applies the same tests to the addresses actually used,
 * leaving out those of the given proxies. Nothing is kept between calls, and a name that cannot be
 * resolved counts as local.
 */
#include "web/ChromeAddress.h"

#include "base/Errors.h"
#include "base/IcuRegex.h"
#include "platform/SystemProxySettings.h"
#include "web/FetchNetwork.h"
#include "web/PublicAddress.h"

#include <QSet>
#include <QUrl>

namespace chromeaddress {

QString opened(const QString& text)
{
    static const IcuRegex withScheme(QStringLiteral(R"(^[a-z][a-z0-9+.\-]*://)"), IcuRegex::CaseInsensitive);
    static const IcuRegex otherScheme(
        QStringLiteral(R"(^(javascript|vbscript|data|about|blob|view-source|mailto|file|filesystem|chrome|chrome-extension):)"),
        IcuRegex::CaseInsensitive);
    static const IcuRegex plainHttp(QStringLiteral(R"(^(localhost|127\.|\[::1\]))"), IcuRegex::CaseInsensitive);
    const QString address = text.trimmed();
    if (address.isEmpty() || withScheme.contains(address) || otherScheme.contains(address))
        return address;
    return (plainHttp.contains(address) ? QStringLiteral("http://") : QStringLiteral("https://")) + address;
}

QCoro::Task<bool> local(QString text, FetchNetwork& network)
{
    QUrl url;
    try {
        url = publicaddress::check(opened(text));
    } catch (const WorkspaceError&) {
        co_return true;
    }
    QString name = publicaddress::bareHost(url).toLower();
    // No value means a name, not an address literal. The final dot makes it fully qualified, so
    // the resolver adds no search domain: "printer" is looked up as "printer.".
    const std::optional<bool> literal = publicaddress::isPublic(name);
    if (!literal.has_value() && !name.endsWith(u'.'))
        name += u'.';
    QStringList addresses;
    QSet<QString> own;
    try {
        addresses = co_await network.resolve(name);
        own = co_await network.ownAddresses();
    } catch (const WorkspaceError&) {
        // Not resolvable here, a name may still lead somewhere private (a proxy, a VPN's own DNS).
        co_return !literal.value_or(false);
    }
    if (addresses.isEmpty())
        co_return true;
    // One refused address is enough, because the browser may pick any of them.
    for (const QString& address : addresses) {
        if (!network.admits(address) || own.contains(address))
            co_return true;
    }
    co_return false;
}

QCoro::Task<bool> reachedLocal(QStringList ips, FetchNetwork& network, QStringList proxies)
{
    QStringList candidates;
    for (QString ip : ips) {
        if (ip.startsWith(u'[') && ip.endsWith(u']'))
            ip = ip.mid(1, ip.size() - 2);
        if (!network.admits(ip))
            candidates.append(ip.toLower());
    }
    QSet<QString> own;
    try {
        own = co_await network.ownAddresses();
    } catch (const WorkspaceError&) {
        // Unknown here: only what the fetch would refuse counts.
    }
    for (const QString& ip : ips)
        if (own.contains(ip))
            candidates.append(ip.toLower());
    // Returning here spares ordinary pages the proxy lookups below.
    if (candidates.isEmpty())
        co_return false;
    // A proxy on this machine or the private network is what the browser reaches for every page.
    QSet<QString> proxied;
    for (QString proxy : proxies) {
        proxy = proxy.toLower();
        if (proxy.startsWith(u'[') && proxy.endsWith(u']'))
            proxy = proxy.mid(1, proxy.size() - 2);
        proxied.insert(proxy);
        // A literal is compared as it stands; a proxy's name must be resolved first, as candidates
        // are numeric.
        if (publicaddress::isPublic(proxy).has_value())
            continue;
        try {
            for (const QString& address : co_await network.resolve(proxy.endsWith(u'.') ? proxy : proxy + u'.'))
                proxied.insert(address.toLower());
        } catch (const WorkspaceError&) {
        }
    }
    for (const QString& ip : candidates)
        if (!proxied.contains(ip))
            co_return true;
    co_return false;
}

QStringList desktopProxies()
{
    const QVariantMap settings = systemproxy::current();
    QStringList hosts;
    for (const QString& kind : {QStringLiteral("HTTPS"), QStringLiteral("HTTP"), QStringLiteral("SOCKS")})
        if (settings.value(kind + QStringLiteral("Enable")).toInt() == 1)
            hosts.append(settings.value(kind + QStringLiteral("Proxy")).toString());
    return hosts;
}

}  // namespace chromeaddress

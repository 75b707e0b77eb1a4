/*
 * Decides from the text of an address whether it may be fetched as a public page. check first
 * refuses control characters, bad form, other schemes, credentials, unusual host characters and
 * port 0, and then asks whether the bare host is an IP literal or a name. Literals are judged by
 * the IPv4 and IPv6 range tests, names by localName, and no name is resolved on the way. numeric
 * goes from a socket address to its text, also without a lookup.
 */
#include "web/PublicAddress.h"

#include "base/Errors.h"
#include "base/IcuRegex.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

WorkspaceError incomplete()
{
    return WorkspaceError(QStringLiteral("请提供完整的公网 HTTP(S) 网址。"));
}

WorkspaceError local()
{
    return WorkspaceError(QStringLiteral("不能读取内网或本机地址。"));
}

bool hasControl(const QString& text)
{
    for (QChar c : text) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

// A null b means that a alone is stripped, so a null character in the text is not taken for a
// match.
QString trimmedOf(QString text, QChar a, QChar b = QChar())
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto strip = [&](QChar c) { return c == a || (!b.isNull() && c == b); };
    while (start < end && strip(text[start]))
        ++start;
    while (end > start && strip(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool publicIPv4(quint32 a)
{
    const quint32 first = a >> 24;
    const quint32 second = (a >> 16) & 0xff;
    const quint32 third = (a >> 8) & 0xff;
    if (first == 0 || first == 10 || first == 127 || first >= 224)
        return false;
    // The mask keeps the top two bits, so second octets 64 to 127 match: 100 & 0xc0 is 64 and is
    // refused, while 128 & 0xc0 is 128 and passes.
    if (first == 100 && (second & 0xc0) == 64)
        return false;
    if (first == 169 && second == 254)
        return false;
    if (first == 172 && (second & 0xf0) == 16)
        return false;
    if (first == 192 && (second == 0 || second == 168))
        return false;
    if (first == 192 && second == 88 && third == 99)
        return false;
    if (first == 198 && (second & 0xfe) == 18)
        return false;
    if (first == 198 && second == 51 && third == 100)
        return false;
    if (first == 203 && second == 0 && third == 113)
        return false;
    return true;
}

bool publicIPv6(const unsigned char* b)
{
    // Nothing outside 2000::/3 counts as public. Loopback ::1, link-local fe80::, unique local
    // fc00:: and IPv4-mapped addresses end here, so the tests below just cut blocks out of that
    // one range.
    if ((b[0] & 0xe0) != 0x20)
        return false;
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] <= 1)
        return false;
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8)
        return false;
    if (b[0] == 0x20 && b[1] == 0x02)
        return false;
    if (b[0] == 0x3f && b[1] == 0xff && b[2] < 0x10)
        return false;
    return true;
}

}  // namespace

namespace publicaddress {

QString bareHost(const QUrl& url)
{
    return trimmedOf(url.host(QUrl::FullyDecoded), u'[', u']');
}

std::optional<bool> isPublic(const QString& host)
{
    const QByteArray text = host.toUtf8();
    in_addr v4{};
    if (inet_aton(text.constData(), &v4) != 0)
        return publicIPv4(ntohl(v4.s_addr));
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return publicIPv6(v6.s6_addr);
    return std::nullopt;
}

std::optional<QString> numeric(const sockaddr* address)
{
    if (!address)
        return std::nullopt;
    socklen_t length = 0;
    if (address->sa_family == AF_INET)
        length = sizeof(sockaddr_in);
    else if (address->sa_family == AF_INET6)
        length = sizeof(sockaddr_in6);
    else
        return std::nullopt;
    char buffer[1025] = {};
    if (getnameinfo(address, length, buffer, sizeof(buffer), nullptr, 0, NI_NUMERICHOST) != 0)
        return std::nullopt;
    const QString text = QString::fromUtf8(buffer);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QUrl check(const QString& address)
{
    static const IcuRegex hostCharacters(QStringLiteral(R"(\A[a-z0-9.:\[\]-]+\z)"));
    if (hasControl(address))
        throw incomplete();
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw incomplete();
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        throw incomplete();
    // The authority is searched for @ as well, because an empty user name and password read the
    // same as none.
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.authority(QUrl::FullyEncoded).contains(u'@'))
        throw incomplete();
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty() || !hostCharacters.contains(host))
        throw incomplete();
    const int port = url.port();
    // port() is -1 when the URL names no port, and that passes.
    if (port == 0 || port > 65535)
        throw incomplete();
    const QString bare = trimmedOf(trimmedOf(host, u'[', u']'), u'.');
    if (const std::optional<bool> ip = isPublic(bare)) {
        if (!*ip)
            throw local();
        return url;
    }
    if (localName(bare))
        throw local();
    return url;
}

bool localName(const QString& bare)
{
    static const IcuRegex nameCharacters(QStringLiteral(R"(^[a-z0-9.-]+$)"));
    static const char* const localSuffixes[] = {".localhost", ".local", ".internal", ".home.arpa", ".localdomain"};
    // Catches plain localhost, which the suffixes with their leading dots would not match.
    if (!bare.contains(u'.'))
        return true;
    for (const char* suffix : localSuffixes) {
        if (bare.endsWith(QLatin1String(suffix)))
            return true;
    }
    return !nameCharacters.contains(bare) || bare.endsWith(QStringLiteral(".lan"));
}

}  // namespace publicaddress

#pragma once

#include <QString>
#include <QUrl>
#include <optional>

struct sockaddr;

// The address rules of the public page fetch: which texts name a complete
// public http(s) address, and which IP literals are public.
namespace publicaddress {

// The checked URL of address; throws WorkspaceError "请提供完整的公网 HTTP(S) 网址。"
// for a malformed address and "不能读取内网或本机地址。" for a local one.
QUrl check(const QString& address);

// true: a public IP literal; false: an IP literal that is not public; none: not an IP literal.
// IPv4 is read with the classic permissive parser (shorthand, octal, hexadecimal, one number).
std::optional<bool> isPublic(const QString& host);

// The numeric text of an IPv4 or IPv6 socket address; none for other families.
std::optional<QString> numeric(const sockaddr* address);

// Whether a host name (not an IP literal; lower case, without brackets and
// end dots) names this machine or a private network: no dot, localhost, or a
// local suffix such as .local, .internal or .lan.
bool localName(const QString& bare);

// The URL's host without "[" and "]" at either end.
QString bareHost(const QUrl& url);

}  // namespace publicaddress

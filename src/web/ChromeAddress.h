#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

class FetchNetwork;

// Where an address given to chrome_navigate leads, judged by the page
// fetch's own rules, so that the user's logged-in browser is not sent to
// this machine or its private network without a card.
namespace chromeaddress {

// The address as the extension opens it: trimmed; a bare host gets
// "http://" when it starts with localhost, 127. or [::1], else "https://".
QString opened(const QString& text);

// Whether opening text may reach this machine or a private network: the
// page fetch refuses the address (a loopback, link-local or private literal,
// a local name, or one it cannot read safely), or its name resolves to an
// address the fetch would not connect to or to one of this machine's own,
// or does not resolve here at all.
QCoro::Task<bool> local(QString text, FetchNetwork& network);

// Whether the browser reached this machine or a private network: one of ips,
// the network addresses it connected to, is one the fetch would not connect
// to or one of this machine's own. An address of proxies (the hosts of the
// desktop's proxies, which a browser going through one reaches for every page)
// says nothing about where the page is, and is passed over.
QCoro::Task<bool> reachedLocal(QStringList ips, FetchNetwork& network, QStringList proxies);

// The hosts of the desktop's proxies that are switched on.
QStringList desktopProxies();

}  // namespace chromeaddress

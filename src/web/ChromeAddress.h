#pragma once

#include <QCoroTask>
#include <QString>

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

}  // namespace chromeaddress

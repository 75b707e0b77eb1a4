#pragma once

#include "base/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

class FetchNetwork;

// The direct exchange of the page fetch: one TCP (TLS for https) connection
// to the pinned address, never through a proxy and never resolving the name
// again, with the URL's host as TLS server name. The request head is sent
// once and the raw response read to the end of the stream, at most
// 1,500,000 bytes ("网页内容过大。"). Network failures are NetworkError;
// cancellation aborts the connection and throws Cancelled.
namespace pinnedpage {

QCoro::Task<QByteArray> fetch(QUrl url, QString address, FetchNetwork& network, CancellationToken cancellation);

}  // namespace pinnedpage

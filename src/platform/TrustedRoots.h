#pragma once

#include "base/CancellationToken.h"

#include <QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <functional>

// The certificate authorities TLS connections trust: the system's, and those
// named by SSL_CERT_FILE and SSL_CERT_DIR, which OpenSSL's own tools, curl and
// Python honour (a company gateway's private authority, for one).
namespace trustedroots {

// SSL_CERT_FILE: a PEM bundle; SSL_CERT_DIR: folders, separated by ':', of PEM
// files (as `openssl rehash` lays them out). Unset, unreadable or empty: none.
QList<QSslCertificate> fromEnvironment();
// The default TLS configuration with the environment's authorities: the
// installed default once it is, else read now. Only the environment's
// authorities that the system's store does not hold are named and parsed;
// the system's stay looked up by name as a connection needs one, as without
// either variable.
QSslConfiguration configuration();
// Makes the default TLS configuration every network request and TLS socket
// starts from that configuration, before returning. Without either variable
// the default stays as it is.
void install();
// Starts reading the stores on a pool thread, to be installed by load:
// from the first moments of the process, before the application object
// exists (main thread). Without either variable nothing is read.
void readAhead();
// As install, with the stores read on a thread of their own (the one
// readAhead started, if any); the default configuration gets them on the
// main thread once they are read. Without either variable nothing is read.
// Main thread only; once is enough.
void load();
// Returns once the default configuration holds the environment's
// authorities (at once without either variable), loading them first when
// load has not run yet. Every TLS connection of the app awaits it before it
// starts. A cancelled token ends the wait with Cancelled while the read goes
// on. Main thread only.
QCoro::Task<> ready(CancellationToken cancellation = CancellationToken::none());
// Whether load's read is still going (a quit need not wait for it).
bool reading();
// Tests: what load and install call instead of reading the stores.
void setReaderForTesting(std::function<QList<QSslCertificate>()> reader);

}  // namespace trustedroots

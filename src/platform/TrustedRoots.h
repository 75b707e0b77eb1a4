#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

// The certificate authorities TLS connections trust: the system's, and those
// named by SSL_CERT_FILE and SSL_CERT_DIR, which OpenSSL's own tools, curl and
// Python honour (a company gateway's private authority, for one).
namespace trustedroots {

// SSL_CERT_FILE: a PEM bundle; SSL_CERT_DIR: folders, separated by ':', of PEM
// files (as `openssl rehash` lays them out). Unset, unreadable or empty: none.
QList<QSslCertificate> fromEnvironment();
// The system's authorities and the environment's.
QList<QSslCertificate> all();
// Adds the environment's authorities to the default TLS configuration every
// network request and TLS socket starts from. Called once at start, after the
// application object and before any connection; without either variable the
// default stays as it is.
void install();

}  // namespace trustedroots

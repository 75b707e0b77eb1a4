#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace testsupport {

// A one-day self-signed certificate and its key, made by openssl for the names
// in altNames ("IP:127.0.0.1,DNS:localhost"). Its files go once read: a shared
// one lives to the test run's end, which skips the destructors.
struct SelfSignedCertificate {
    QSslCertificate certificate;
    QSslKey key;
    bool made = false;

    SelfSignedCertificate(const QString& commonName, const QString& altNames);
};

}  // namespace testsupport

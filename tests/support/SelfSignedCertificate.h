#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A one-day self-signed certificate and its key, made by openssl in a folder of
// its own, for the names in altNames ("IP:127.0.0.1,DNS:localhost").
struct SelfSignedCertificate {
    QTemporaryDir folder;
    QSslCertificate certificate;
    QSslKey key;
    bool made = false;

    SelfSignedCertificate(const QString& commonName, const QString& altNames);
    QString certificatePath() const { return folder.filePath(QStringLiteral("cert.pem")); }
};

}  // namespace testsupport

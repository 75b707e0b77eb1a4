/*
 * Runs the openssl command line tool once in a temporary folder and loads the certificate and key
 * it writes into the object. Any step that fails returns early and leaves made false, so made is
 * what tells whether the other two fields can be used.
 */
#include "support/SelfSignedCertificate.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace testsupport {

SelfSignedCertificate::SelfSignedCertificate(const QString& commonName, const QString& altNames)
{
    QTemporaryDir folder;
    QProcess openssl;
    openssl.setWorkingDirectory(folder.path());
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "1",
                   "-subj", QStringLiteral("/CN=") + commonName, "-addext", QStringLiteral("subjectAltName=") + altNames});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(folder.filePath(QStringLiteral("cert.pem")));
    QFile keyFile(folder.filePath(QStringLiteral("key.pem")));
    if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return;
    certificate = certificates.first();
    key = QSslKey(keyFile.readAll(), QSsl::Rsa);
    // Text that does not parse as an RSA key gives a null key, so made stays false although
    // certificate is already set.
    made = !key.isNull();
}

}  // namespace testsupport

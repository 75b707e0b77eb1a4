#include "platform/TrustedRoots.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSslConfiguration>

namespace trustedroots {

QList<QSslCertificate> fromEnvironment()
{
    QList<QSslCertificate> found;
    QSet<QByteArray> seen;
    const auto add = [&](const QList<QSslCertificate>& certificates) {
        for (const QSslCertificate& certificate : certificates) {
            const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
            if (!certificate.isNull() && !seen.contains(digest)) {
                seen.insert(digest);
                found.append(certificate);
            }
        }
    };
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (!file.isEmpty() && QFileInfo(file).isFile())
        add(QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString));
    for (const QString& folder : qEnvironmentVariable("SSL_CERT_DIR").split(u':', Qt::SkipEmptyParts)) {
        const QDir dir(folder);
        // Sorted, so the same folder gives the same list; a hashed link and its file count once.
        for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name))
            add(QSslCertificate::fromPath(entry.filePath(), QSsl::Pem, QSslCertificate::PatternSyntax::FixedString));
    }
    return found;
}

QList<QSslCertificate> all()
{
    return QSslConfiguration::systemCaCertificates() + fromEnvironment();
}

void install()
{
    const QList<QSslCertificate> extra = fromEnvironment();
    if (extra.isEmpty())
        return;
    // Naming authorities ends the loading of the system's on demand, so they are named too.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

}  // namespace trustedroots

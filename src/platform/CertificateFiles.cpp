#include "platform/CertificateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// A bundle of every public authority is about 200 KB.
constexpr qint64 kMostBytes = qint64(32) << 20;

constexpr QByteArrayView kBegin = "-----BEGIN CERTIFICATE-----";
constexpr QByteArrayView kEnd = "-----END CERTIFICATE-----";

}  // namespace

QList<QSslCertificate> CertificateFiles::read(const QString& path)
{
    // Checked before it is opened: opening a pipe would wait for a writer.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || ::fstat(file.handle(), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size > kMostBytes)
        return {};
    if (m_files.contains({status.st_dev, status.st_ino}))
        return {};
    m_files.insert({status.st_dev, status.st_ino});
    const QByteArray bytes = file.read(kMostBytes);
    QList<QSslCertificate> found;
    for (qsizetype at = bytes.indexOf(kBegin); at >= 0; at = bytes.indexOf(kBegin, at)) {
        const qsizetype end = bytes.indexOf(kEnd, at + kBegin.size());
        if (end < 0)
            break;
        const qsizetype after = end + kEnd.size();
        // The same certificate in another file has the same text, but for its line ends.
        QByteArray key = bytes.mid(at + kBegin.size(), end - at - kBegin.size());
        key.removeIf([](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; });
        auto parsed = m_parsed.constFind(key);
        if (parsed == m_parsed.constEnd()) {
            const auto der = QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
            parsed = m_parsed.insert(key, der ? QSslCertificate(*der, QSsl::Der) : QSslCertificate());
        }
        if (!parsed->isNull())
            found.append(*parsed);
        at = after;
    }
    return found;
}

QList<QSslCertificate> CertificateFiles::readFolder(const QString& folder, const QStringList& nameFilters)
{
    QList<QSslCertificate> found;
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(nameFilters, QDir::Files | QDir::Readable, QDir::Name))
        found += read(entry.filePath());
    return found;
}

QList<QSslCertificate> CertificateFiles::readSystem()
{
    QList<QSslCertificate> found;
    for (const char* folder : {"/etc/ssl/certs/", "/usr/lib/ssl/certs/", "/usr/share/ssl/", "/usr/local/ssl/", "/var/ssl/certs/",
                               "/usr/local/ssl/certs/", "/etc/openssl/certs/", "/opt/openssl/certs/", "/etc/ssl/"})
        found += readFolder(QString::fromLatin1(folder), {QStringLiteral("*.pem"), QStringLiteral("*.crt")});
    return found;
}

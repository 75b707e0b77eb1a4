#include "platform/CertificateFiles.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <utility>

namespace {

// A bundle of every public authority is about 200 KB.
constexpr qint64 kMostBytes = qint64(32) << 20;

constexpr QByteArrayView kBegin = "-----BEGIN CERTIFICATE-----";
constexpr QByteArrayView kEnd = "-----END CERTIFICATE-----";

// Where the toolkit reads the system's authorities and looks them up.
constexpr const char* kSystemFolders[] = {"/etc/ssl/certs/", "/usr/lib/ssl/certs/", "/usr/share/ssl/",
                                          "/usr/local/ssl/", "/var/ssl/certs/", "/usr/local/ssl/certs/",
                                          "/etc/openssl/certs/", "/opt/openssl/certs/", "/etc/ssl/"};

// The names OpenSSL looks authorities up by: eight hexadecimal digits in
// lower case, a dot and a number.
bool hashedName(const char* name)
{
    for (int at = 0; at < 8; ++at)
        if (!((name[at] >= '0' && name[at] <= '9') || (name[at] >= 'a' && name[at] <= 'f')))
            return false;
    if (name[8] != '.' || name[9] == '\0')
        return false;
    for (const char* digit = name + 9; *digit; ++digit)
        if (*digit < '0' || *digit > '9')
            return false;
    return true;
}

}  // namespace

QList<QByteArray> CertificateFiles::blocks(const QString& path)
{
    // Checked before it is opened: opening a pipe would wait for a writer.
    // A file read before, under another name, is not opened again.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)
        || m_files.contains({status.st_dev, status.st_ino}))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || ::fstat(file.handle(), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size > kMostBytes)
        return {};
    if (m_files.contains({status.st_dev, status.st_ino}))
        return {};
    m_files.insert({status.st_dev, status.st_ino});
    const QByteArray bytes = file.read(kMostBytes);
    QList<QByteArray> found;
    for (qsizetype at = bytes.indexOf(kBegin); at >= 0; at = bytes.indexOf(kBegin, at)) {
        const qsizetype end = bytes.indexOf(kEnd, at + kBegin.size());
        if (end < 0)
            break;
        // The same certificate in another file has the same text, but for its line ends.
        QByteArray block = bytes.mid(at + kBegin.size(), end - at - kBegin.size());
        block.removeIf([](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; });
        found.append(block);
        at = end + kEnd.size();
    }
    return found;
}

QList<QByteArray> CertificateFiles::folderBlocks(const QString& folder, const QStringList& nameFilters)
{
    // Names only: blocks looks at each file it reads, and a folder of
    // hashed links holds hundreds of names for the files it has.
    QStringList names;
    if (DIR* dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            // Hidden entries stay out, as a listing leaves them out.
            if (!name.startsWith(u'.') && (nameFilters.isEmpty() || QDir::match(nameFilters, name)))
                names.append(name);
        }
        ::closedir(dir);
    }
    names.sort();
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    QList<QByteArray> found;
    for (const QString& name : std::as_const(names))
        found += blocks(prefix + name);
    return found;
}

QSslCertificate CertificateFiles::parse(const QByteArray& block)
{
    auto parsed = m_parsed.constFind(block);
    if (parsed == m_parsed.constEnd()) {
        const auto der = QByteArray::fromBase64Encoding(block, QByteArray::AbortOnBase64DecodingErrors);
        parsed = m_parsed.insert(block, der ? QSslCertificate(*der, QSsl::Der) : QSslCertificate());
    }
    return *parsed;
}

QList<QSslCertificate> CertificateFiles::parsed(const QList<QByteArray>& blocks)
{
    QList<QSslCertificate> found;
    for (const QByteArray& block : blocks)
        if (const QSslCertificate certificate = parse(block); !certificate.isNull())
            found.append(certificate);
    return found;
}

QList<QSslCertificate> CertificateFiles::read(const QString& path)
{
    return parsed(blocks(path));
}

QList<QSslCertificate> CertificateFiles::readFolder(const QString& folder, const QStringList& nameFilters)
{
    return parsed(folderBlocks(folder, nameFilters));
}

QList<QSslCertificate> CertificateFiles::readSystem()
{
    QList<QSslCertificate> found;
    for (const char* folder : kSystemFolders)
        found += readFolder(QString::fromLatin1(folder), {QStringLiteral("*.pem"), QStringLiteral("*.crt")});
    return found;
}

QSet<QByteArray> CertificateFiles::systemLookedUp()
{
    // Names only, no look at each entry (blocks checks the files it reads):
    // the system's folder holds hundreds of links.
    QSet<QByteArray> found;
    for (const char* folder : kSystemFolders) {
        DIR* dir = ::opendir(folder);
        if (!dir)
            continue;
        while (const dirent* entry = ::readdir(dir))
            if (hashedName(entry->d_name))
                for (const QByteArray& block : blocks(QString::fromLatin1(folder) + QString::fromLatin1(entry->d_name)))
                    found.insert(block);
        ::closedir(dir);
    }
    return found;
}

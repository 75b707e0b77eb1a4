#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSslCertificate>
#include <QString>

#include <sys/types.h>

// Reads PEM certificate files, parsing each certificate once however many
// files hold it (a bundle and the folder of its authorities, a hashed link
// and its file): parsing is what reading a store costs.
class CertificateFiles {
public:
    // The certificate blocks of the regular file at path (links followed),
    // in file order, each as its base64 text without white space; none for
    // a file read before, one that is no regular file or larger than any
    // store. Nothing is parsed.
    QList<QByteArray> blocks(const QString& path);
    // Those of the files in folder whose names match nameFilters (all when
    // empty), in name order.
    QList<QByteArray> folderBlocks(const QString& folder, const QStringList& nameFilters = {});
    // The certificate of a block; null when it holds none.
    QSslCertificate parse(const QByteArray& block);
    // The certificates of the file at path, as blocks gives them, parsed.
    QList<QSslCertificate> read(const QString& path);
    QList<QSslCertificate> readFolder(const QString& folder, const QStringList& nameFilters = {});
    // The system's authorities, from the folders and names the toolkit
    // reads them from (QSslConfiguration::systemCaCertificates).
    QList<QSslCertificate> readSystem();
    // The blocks of the files TLS connections look the system's authorities
    // up in by name as they need one (OpenSSL's hashed names, in the
    // toolkit's folders), unparsed.
    QSet<QByteArray> systemLookedUp();

private:
    QList<QSslCertificate> parsed(const QList<QByteArray>& blocks);

    QSet<std::pair<dev_t, ino_t>> m_files;
    QHash<QByteArray, QSslCertificate> m_parsed;  // by the block's text
};

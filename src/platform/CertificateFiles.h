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
    // The certificates of the regular file at path (links followed), in
    // file order; none for a file read before, one that is no regular file
    // or larger than any store.
    QList<QSslCertificate> read(const QString& path);
    // Those of the files in folder whose names match nameFilters (all
    // when empty), in name order.
    QList<QSslCertificate> readFolder(const QString& folder, const QStringList& nameFilters = {});
    // The system's authorities, from the folders and names the toolkit
    // reads them from (QSslConfiguration::systemCaCertificates).
    QList<QSslCertificate> readSystem();

private:
    QSet<std::pair<dev_t, ino_t>> m_files;
    QHash<QByteArray, QSslCertificate> m_parsed;  // by the block's text
};

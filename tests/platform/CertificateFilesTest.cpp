// The certificate files read for the trusted stores: the system's read and
// its hashed names give the toolkit's own list, the same authority in several files comes back
// from each of them, and what is no regular file is never opened.
#include "platform/CertificateFiles.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QSet<QSslCertificate> asSet(const QList<QSslCertificate>& list)
{
    return QSet<QSslCertificate>(list.cbegin(), list.cend());
}

TEST(CertificateFiles, TheSystemsReadGivesTheToolkitsAuthorities)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    CertificateFiles files;
    EXPECT_EQ(asSet(files.readSystem()), asSet(QSslConfiguration::systemCaCertificates()));
}

// What connections look up by name in the system's folders is the toolkit's
// list of the system's authorities, read without parsing.
TEST(CertificateFiles, TheLookedUpBlocksAreTheSystemsAuthorities)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    CertificateFiles files;
    const QSet<QByteArray> blocks = files.systemLookedUp();
    if (blocks.isEmpty())
        GTEST_SKIP() << "the system's folders have no hashed names";
    QSet<QSslCertificate> parsed;
    for (const QByteArray& block : blocks)
        parsed.insert(files.parse(block));
    EXPECT_EQ(parsed, asSet(QSslConfiguration::systemCaCertificates()));
}

TEST(CertificateFiles, AnAuthorityInSeveralFilesComesFromEachAndOtherEntriesGiveNone)
{
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    if (!QSslSocket::supportsSsl() || system.size() < 2)
        GTEST_SKIP() << "no TLS backend or system authorities";
    QTemporaryDir folder;
    const QString bundle = folder.filePath(QStringLiteral("bundle.pem"));
    const QString one = folder.filePath(QStringLiteral("one.pem"));
    QFile out(bundle);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(system.at(0).toPem() + "not a certificate\n" + system.at(1).toPem());
    out.close();
    QFile single(one);
    ASSERT_TRUE(single.open(QIODevice::WriteOnly));
    single.write(system.at(1).toPem().replace('\n', "\r\n"));
    single.close();
    ASSERT_TRUE(QFile::link(bundle, folder.filePath(QStringLiteral("link.pem"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.pem"))).constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("inner.pem")));
    // A hidden entry is no part of a folder's store.
    ASSERT_TRUE(QFile::copy(bundle, folder.filePath(QStringLiteral(".hidden.pem"))));

    struct Row {
        const char* name;
        QString path;
        QList<QSslCertificate> expected;
    };
    const QList<Row> rows = {
        {"bundle", bundle, {system.at(0), system.at(1)}},
        {"sameAuthorityOtherLineEnds", one, {system.at(1)}},
        {"linkToAFileRead", folder.filePath(QStringLiteral("link.pem")), {}},
        {"pipe", folder.filePath(QStringLiteral("pipe.pem")), {}},
        {"folder", folder.filePath(QStringLiteral("inner.pem")), {}},
        {"missing", folder.filePath(QStringLiteral("absent.pem")), {}},
    };
    CertificateFiles files;
    for (const Row& row : rows)
        EXPECT_EQ(files.read(row.path), row.expected) << row.name;
    // A fresh read of the folder: each file once, in name order.
    CertificateFiles again;
    EXPECT_EQ(again.readFolder(folder.path()), (QList<QSslCertificate>{system.at(0), system.at(1), system.at(1)}));
}

}  // namespace

// A kept connection is handed out again only while nothing came from the
// server since its last answer: not with bytes the socket already read and
// no one took, nor, over TLS, with bytes of a record not yet decrypted.
#include "provider/IdleConnections.h"
#include "support/EventPump.h"
#include "support/SelfSignedCertificate.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>
#include <sys/socket.h>

namespace {

const QString origin = QStringLiteral("http://127.0.0.1");

// A connected pair on 127.0.0.1: the client, and the server's end of it.
struct Pair {
    std::unique_ptr<QTcpServer> server;
    QTcpSocket* client = nullptr;
    QTcpSocket* accepted = nullptr;
};

Pair connectPair(std::unique_ptr<QTcpServer> server, QTcpSocket* client, bool tls)
{
    Pair pair{std::move(server), client, nullptr};
    if (!pair.server->listen(QHostAddress::LocalHost, 0))
        return pair;
    if (tls)
        static_cast<QSslSocket*>(client)->connectToHostEncrypted(QStringLiteral("127.0.0.1"), pair.server->serverPort());
    else
        client->connectToHost(QHostAddress::LocalHost, pair.server->serverPort());
    pumpUntil([&] {
        if (!pair.accepted)
            pair.accepted = pair.server->nextPendingConnection();
        const bool connected = client->state() == QAbstractSocket::ConnectedState;
        return pair.accepted && connected && (!tls || static_cast<QSslSocket*>(client)->isEncrypted());
    });
    return pair;
}

TEST(IdleConnections, AConnectionWithBytesReadButNotTakenIsNotHandedOut)
{
    IdleConnections idle;
    auto* client = new QTcpSocket;
    Pair pair = connectPair(std::make_unique<QTcpServer>(), client, false);
    ASSERT_TRUE(pair.accepted);
    // The server's next bytes, read by the socket before it is kept: nothing in the kernel, one byte in its buffer.
    pair.accepted->write("H");
    ASSERT_TRUE(pumpUntil([&] { return client->bytesAvailable() == 1; }));
    char byte;
    ASSERT_LT(::recv(int(client->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT), 0);
    idle.keep(origin, std::nullopt, client);
    EXPECT_EQ(idle.take(origin, std::nullopt), nullptr);
    EXPECT_EQ(idle.size(), 0);
}

TEST(IdleConnections, AQuietConnectionIsHandedOut)
{
    IdleConnections idle;
    auto* client = new QTcpSocket;
    Pair pair = connectPair(std::make_unique<QTcpServer>(), client, false);
    ASSERT_TRUE(pair.accepted);
    idle.keep(origin, std::nullopt, client);
    QAbstractSocket* taken = idle.take(origin, std::nullopt);
    EXPECT_EQ(taken, client);
    delete taken;
}

// Over TLS: the start of a record arrives while the connection is kept; the
// socket takes it from the kernel but has nothing to decrypt yet.
TEST(IdleConnections, ASecureConnectionWithAnUnfinishedRecordIsNotHandedOut)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    testsupport::SelfSignedCertificate certificate(QStringLiteral("127.0.0.1"), QStringLiteral("IP:127.0.0.1"));
    if (!certificate.made)
        GTEST_SKIP() << "openssl could not make a certificate";
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration serving = QSslConfiguration::defaultConfiguration();
    serving.setLocalCertificate(certificate.certificate);
    serving.setPrivateKey(certificate.key);
    server->setSslConfiguration(serving);
    auto* client = new QSslSocket;
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.setCaCertificates({certificate.certificate});
    client->setSslConfiguration(trusting);
    Pair pair = connectPair(std::move(server), client, true);
    ASSERT_TRUE(pair.accepted && client->isEncrypted());
    pumpUntil([] { return false; }, 100);  // what the handshake left behind (tickets) is read
    IdleConnections idle;
    const std::optional<QSslConfiguration> tls = client->sslConfiguration();
    idle.keep(QStringLiteral("https://127.0.0.1"), tls, client);
    // An application-data record's header and a few of its 64 bytes, written under the server's TLS.
    const QByteArray start("\x17\x03\x03\x00\x40" "abcdefgh", 13);
    ASSERT_EQ(::send(int(pair.accepted->socketDescriptor()), start.constData(), size_t(start.size()), 0), start.size());
    char byte;
    ASSERT_TRUE(pumpUntil([&] {
        return idle.size() == 0 || ::recv(int(client->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0;
    }));
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(idle.take(QStringLiteral("https://127.0.0.1"), tls), nullptr);
}

}  // namespace

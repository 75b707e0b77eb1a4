/*
 * Makes a one-day certificate authority and a leaf certificate with the openssl program, and
 * answers HTTPS requests with that leaf. The two halves meet only through files in a folder:
 * makePrivateAuthority must have succeeded with the same folder and prefix before a PrivateServer
 * is constructed, since the constructor reads the leaf's key and certificate at once. The server
 * answers from socket signals, so its thread needs a running event loop.
 */
#include "support/PrivateAuthority.h"
#include "support/HttpRequestFraming.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include <memory>

namespace {

// True only when openssl starts, ends normally within 60 seconds and exits with 0. It runs inside
// folder, so the bare file names in arguments are found and written there.
bool openssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

// Each step needs the files of the one before: the authority, then the leaf's key and request,
// then the signing. The first failure ends the chain and leaves the files already written. With
// prefix "b-" the results are b-ca.pem and b-leaf.pem, while leaf.cnf has no prefix and is
// rewritten by each call.
bool makePrivateAuthority(const QString& folder, const QString& prefix)
{
    QFile extensions(folder + QStringLiteral("/leaf.cnf"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    // Clients match an IP address against subjectAltName. The request does not carry it, so the
    // signing step adds it through -extfile.
    extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    const QString ca = prefix + QStringLiteral("ca");
    const QString leaf = prefix + QStringLiteral("leaf");
    return openssl(folder, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca + ".key", "-out", ca + ".pem",
                            "-days", "1", "-subj", "/CN=Tamsel " + prefix + "Private Authority", "-addext",
                            "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"})
           && openssl(folder, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", leaf + ".key", "-out", leaf + ".csr",
                               "-subj", "/CN=127.0.0.1"})
           && openssl(folder, {"x509", "-req", "-in", leaf + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                               "-CAcreateserial", "-out", leaf + ".pem", "-days", "1", "-extfile", "leaf.cnf"});
}

bool hashPrivateFolder(const QString& folder)
{
    return openssl(folder, {"rehash", "."});
}

PrivateServer::PrivateServer(const QString& folder, const QString& prefix)
{
    QFile key(folder + u'/' + prefix + QStringLiteral("leaf.key"));
    // Without a readable key the server never listens, which listening() shows.
    if (!key.open(QIODevice::ReadOnly))
        return;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(QSslCertificate::fromPath(folder + u'/' + prefix + QStringLiteral("leaf.pem")));
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    m_server.setSslConfiguration(tls);
    // This signal comes once a connection is queued, which QSslServer does after the handshake;
    // newConnection would be too early.
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
        while (auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection())) {
            // A request may arrive over several reads, so its bytes gather here for as long as the
            // socket's handler lives.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QSslSocket::readyRead, socket, [socket, buffer] {
                *buffer += socket->readAll();
                if (!httprequestframing::complete(*buffer))
                    return;
                buffer->clear();
                const QByteArray body = "data: {}\n\n";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    });
    m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
}

QString PrivateServer::url() const
{
    return QStringLiteral("https://127.0.0.1:%1/v1/chat/completions").arg(m_server.serverPort());
}

/*
 * Gives tests a real TLS endpoint without touching the system's certificate store. The constructor
 * has the openssl tool make a self-signed certificate, hands it to the server and adds it to the
 * process-wide default TLS configuration, so clients that start from those defaults accept it.
 * Requests are then served from the event loop, which the test has to keep running.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <memory>

// An HTTPS server on 127.0.0.1 with a certificate the process's default TLS
// settings trust; answers every request with one body and records the heads.
class TlsFake : public QObject {
public:
    QTemporaryDir folder;
    QSslServer server;
    QList<QByteArray> heads;
    QByteArray body = "from user content";
    // Turns true only if the certificate was made and the server listens. The constructor reports
    // failure in no other way, so check this before using url().
    bool ready = false;

    TlsFake()
    {
        QFile ext(folder.filePath(QStringLiteral("ext.cnf")));
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1\n");
        ext.close();
        QProcess openssl;
        openssl.setWorkingDirectory(folder.path());
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "1",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return;
        QFile keyFile(folder.filePath(QStringLiteral("key.pem")));
        keyFile.open(QIODevice::ReadOnly);
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(folder.filePath(QStringLiteral("cert.pem")));
        if (certs.isEmpty())
            return;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certs.first());
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        server.setSslConfiguration(config);
        QSslConfiguration client = QSslConfiguration::defaultConfiguration();
        client.addCaCertificates(certs);
        // Changes the defaults of the whole process and isn't undone on destruction. Sockets that
        // took their configuration earlier don't see it, so create this object before the client
        // connects.
        QSslConfiguration::setDefaultConfiguration(client);
        connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    // A request head can arrive in several reads; the buffer, one per connection,
                    // collects them until the blank line is there.
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    heads.append(buffer->left(buffer->indexOf("\r\n\r\n")));
                    // The body is read when the request arrives, so a test may change it between
                    // requests.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system pick a free one, which url() reads back.
        ready = server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    }
    QString url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(server.serverPort()).arg(path); }
};

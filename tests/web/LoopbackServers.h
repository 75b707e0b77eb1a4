/*
 * Gives network tests what they need to run real servers: a free port, a child process, a check
 * that a port answers, a polling wait and a certificate authority made with openssl. A test can
 * take a number from freePort(), start a program on it with Child and poll accepts() through
 * waitUntil() until the server is up. TestAuthority does its work in its constructor, so made must
 * be checked before its files are used.
 */
#pragma once

#include "base/Async.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

// Real servers for the network tests, started as children and killed with
// the object: python's http.server and a TLS server with a test CA, and
// tinyproxy. Every one listens on a loopback address only.
namespace loopback {

// Only the pauses count towards ms, not the time spent in ready(). The default allows 160 pauses
// of 50 ms, so a check that takes 200 ms each time can stretch 8 seconds to about 40. Events are
// handled during the pauses.
inline bool waitUntil(const std::function<bool()>& ready, int ms = 8000)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (ready())
            return true;
        QTest::qWait(50);
    }
    // One last look, for a condition met during the final pause. With ms at 0 this is the only
    // check.
    return ready();
}

inline bool accepts(const QString& address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    const bool up = socket.waitForConnected(200);
    socket.abort();
    return up;
}

inline quint16 freePort(const QString& address)
{
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes on return, which frees the number for the
    // server but does not reserve it, so start the server soon. If listening fails the result is
    // 0.
    probe.listen(QHostAddress(address), 0);
    return probe.serverPort();
}

inline bool run(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // The exit status and code mean something only once the process has ended, so the wait comes
    // first. A program that cannot start, crashes or needs more than 30 seconds gives false.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class Child {
public:
    ~Child() { stop(); }
    void start(const QString& program, const QStringList& arguments)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
        // A failed start is not reported here; running() tells.
        m_process.waitForStarted(5000);
    }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            // Waiting after the kill makes sure the process is gone, and its port with it, before
            // a test goes on.
            m_process.waitForFinished(5000);
        }
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Takes what has arrived so far, both output channels mixed, and the next call returns only
    // newer output.
    QByteArray output() { return m_process.readAll(); }

private:
    QProcess m_process;
};

// A CA and a certificate for site.test signed by it.
struct TestAuthority {
    QTemporaryDir folder;
    bool made = false;

    TestAuthority()
    {
        const QString dir = folder.path();
        QFile ext(dir + QStringLiteral("/ext.cnf"));
        ext.open(QIODevice::WriteOnly);
        // Clients match the host against these names, so the certificate serves both site.test and
        // 127.0.0.2.
        ext.write("subjectAltName=DNS:site.test,IP:127.0.0.2\nbasicConstraints=CA:FALSE\n");
        // Closing writes out the buffered text before openssl reads the file.
        ext.close();
        // Each step needs the files of the one before: the authority's key and certificate, then
        // the site's key and request, then the signed certificate. The first failure stops the
        // chain and leaves made false.
        made = run(QStringLiteral("openssl"),
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                    QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Loopback Test CA")},
                   dir) &&
            run(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), QStringLiteral("site.key"), QStringLiteral("-out"), QStringLiteral("site.csr"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=site.test")},
                dir) &&
            run(QStringLiteral("openssl"),
                {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("site.csr"),
                 QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("site.pem"), QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("ext.cnf")},
                dir);
    }
    QString file(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    QList<QSslCertificate> certificates() const { return QSslCertificate::fromPath(file("ca.pem")); }
};

}  // namespace loopback

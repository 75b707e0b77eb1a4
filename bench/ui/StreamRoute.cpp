#include "StreamRoute.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

const char* routeName(Route route)
{
    switch (route) {
    case Route::plain: return "HTTP";
    case Route::secure: return "HTTPS";
    case Route::proxiedSecure: return "HTTPS through an HTTP proxy";
    }
    return "?";
}

std::optional<QSslConfiguration> benchServerTls()
{
    static const std::optional<QSslConfiguration> made = [] () -> std::optional<QSslConfiguration> {
        QTemporaryDir folder;
        QProcess openssl;
        openssl.setWorkingDirectory(folder.path());
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "1",
                       "-subj", "/CN=tamsel bench", "-addext", QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:%1").arg(LocalProxy::host())});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return std::nullopt;
        const QList<QSslCertificate> certificate = QSslCertificate::fromPath(folder.filePath(QStringLiteral("cert.pem")));
        QFile key(folder.filePath(QStringLiteral("key.pem")));
        if (certificate.isEmpty() || !key.open(QIODevice::ReadOnly))
            return std::nullopt;
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificates(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        QSslConfiguration server = QSslConfiguration::defaultConfiguration();
        server.setLocalCertificate(certificate.first());
        server.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        return server;
    }();
    return made;
}

LocalProxy::LocalProxy() : m_previousHttp(qgetenv("http_proxy")), m_previousHttps(qgetenv("https_proxy"))
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QFile config(m_folder.filePath(QStringLiteral("tinyproxy.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write("Port " + QByteArray::number(port) + "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 600\nMaxClients 20\n"
                 "LogLevel Info\nLogFile \"" + m_folder.filePath(QStringLiteral("log")).toUtf8() +
                 "\"\nPidFile \"" + m_folder.filePath(QStringLiteral("pid")).toUtf8() + "\"\nDisableViaHeader Yes\n");
    config.close();
    QFile hosts(m_folder.filePath(QStringLiteral("hosts")));
    if (!hosts.open(QIODevice::WriteOnly))
        return;
    hosts.write("127.0.0.1 localhost\n127.0.0.1 " + host().toLatin1() + "\n");
    hosts.close();
    m_process.start(QStringLiteral("bwrap"), {QStringLiteral("--dev-bind"), QStringLiteral("/"), QStringLiteral("/"),
                                              QStringLiteral("--bind"), hosts.fileName(), QStringLiteral("/etc/hosts"),
                                              QStringLiteral("tinyproxy"), QStringLiteral("-d"), QStringLiteral("-c"),
                                              config.fileName()});
    if (!m_process.waitForStarted(5000))
        return;
    for (int i = 0; i < 100 && !m_running && m_process.state() == QProcess::Running; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        m_running = socket.waitForConnected(100);
        if (!m_running)
            QThread::msleep(20);
    }
    const QByteArray address = "http://127.0.0.1:" + QByteArray::number(port);
    qputenv("http_proxy", address);
    qputenv("https_proxy", address);
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
}

LocalProxy::~LocalProxy()
{
    qputenv("http_proxy", m_previousHttp);
    qputenv("https_proxy", m_previousHttps);
    if (m_previousHttp.isEmpty())
        qunsetenv("http_proxy");
    if (m_previousHttps.isEmpty())
        qunsetenv("https_proxy");
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(3000);
}

int LocalProxy::connections() const
{
    QFile log(m_folder.filePath(QStringLiteral("log")));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    // Less the one that saw it had started.
    return int(log.readAll().count("]: Connect (file descriptor")) - 1;
}

/*
 * Writes a configuration and a hosts file into a temporary folder, starts tinyproxy on them inside
 * bwrap, and waits until its port accepts a connection. If a step fails the constructor returns
 * with running() false. The counts are not kept here: connections() and tunnels() search the
 * proxy's log for its own phrases, so they depend on the LogLevel set in the configuration.
 */
#include "support/TinyProxy.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

TinyProxy::TinyProxy(const QByteArray& user, const QByteArray& password)
{
    {
        // Listening on port 0 has the system pick a free port; the probe closes at the end of this
        // block, so that tinyproxy can listen there itself.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
    }
    QFile config(m_folder.filePath(QStringLiteral("tinyproxy.conf")));
    QFile hosts(m_folder.filePath(QStringLiteral("hosts")));
    if (!config.open(QIODevice::WriteOnly) || !hosts.open(QIODevice::WriteOnly))
        return;
    config.write("Port " + QByteArray::number(m_port) + "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 600\nMaxClients 20\n" +
                 "LogLevel Info\nLogFile \"" + m_folder.filePath(QStringLiteral("log")).toUtf8() + "\"\nPidFile \"" +
                 m_folder.filePath(QStringLiteral("pid")).toUtf8() + "\"\nDisableViaHeader Yes\n");
    if (!user.isEmpty())
        config.write("BasicAuth " + user + ' ' + password + '\n');
    // Closed before the start, so that the buffered text is on disk when bwrap and tinyproxy read
    // it.
    config.close();
    hosts.write("127.0.0.1 localhost\n127.0.0.1 " + host().toLatin1() + '\n');
    hosts.close();
    // The proxy ends with bwrap, which the destructor ends.
    m_process.start(QStringLiteral("bwrap"), {QStringLiteral("--die-with-parent"), QStringLiteral("--dev-bind"),
                                              QStringLiteral("/"), QStringLiteral("/"),
                                              QStringLiteral("--bind"), hosts.fileName(), QStringLiteral("/etc/hosts"),
                                              QStringLiteral("tinyproxy"), QStringLiteral("-d"), QStringLiteral("-c"),
                                              config.fileName()});
    if (!m_process.waitForStarted(5000))
        return;
    // At most 100 tries of up to 100 ms and a 20 ms pause, about 12 s in all; it ends early when
    // the process has already exited.
    for (int i = 0; i < 100 && !m_running && m_process.state() == QProcess::Running; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        m_running = socket.waitForConnected(100);
        if (!m_running)
            QThread::msleep(20);
    }
}

TinyProxy::~TinyProxy()
{
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(3000);
}

QByteArray TinyProxy::url(const QByteArray& user, const QByteArray& password) const
{
    const QByteArray login = user.isEmpty() ? QByteArray() : user + ':' + password + '@';
    return "http://" + login + "127.0.0.1:" + QByteArray::number(m_port);
}

QByteArray TinyProxy::log() const
{
    // Read afresh on each call, so a count covers what the proxy has written by then.
    QFile file(m_folder.filePath(QStringLiteral("log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int TinyProxy::connections() const
{
    // Less the one that saw it had started.
    return int(log().count("]: Connect (file descriptor")) - 1;
}

int TinyProxy::tunnels() const
{
    return int(log().count("): CONNECT "));
}

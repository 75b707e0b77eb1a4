#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// tinyproxy on 127.0.0.1 while it lives. The network stack sends nothing for
// a loopback address through a proxy, so servers on 127.0.0.1 are asked for
// by the name host(), which only the proxy knows: it runs through bubblewrap
// with a hosts file of its own. With a login it asks for Basic credentials.
class TinyProxy {
public:
    static QString host() { return QStringLiteral("stream.proxied.test"); }

    explicit TinyProxy(const QByteArray& user = {}, const QByteArray& password = {});
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    bool running() const { return m_running; }
    quint16 port() const { return m_port; }
    // "http://[user:password@]127.0.0.1:<port>"
    QByteArray url(const QByteArray& user = {}, const QByteArray& password = {}) const;
    // Connections it took from clients so far.
    int connections() const;
    // Tunnels it was asked to open so far.
    int tunnels() const;

private:
    QByteArray log() const;

    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_running = false;
};
